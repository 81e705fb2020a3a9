/*
 * Hex-encodes 16 random bytes and lower-cases them; an empty result means RandomBytes failed.
 */
#include "net/UsageCode.h"

#include "base/Text.h"
#include "platform/Random.h"

std::string NewCode()
{
    unsigned char bytes[16];
    if (!RandomBytes(bytes, sizeof bytes))
        return {};
    return AsciiLowerCase(HexUpper(bytes, sizeof bytes));
}
