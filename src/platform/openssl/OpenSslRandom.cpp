/*
 * Fills a buffer with random bytes from OpenSSL.
 */
#include "platform/Random.h"

#include <openssl/rand.h>

#include <climits>

bool RandomBytes(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // RAND_bytes takes an int length, so larger requests go in pieces of at most INT_MAX; the
        // first failing piece makes the whole call return false.
        const int piece = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(bytes, piece) != 1)
            return false;
        bytes += piece;
        size -= static_cast<std::size_t>(piece);
    }
    return true;
}
