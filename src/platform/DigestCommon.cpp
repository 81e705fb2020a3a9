#include "platform/Digest.h"

std::string DigestHex(TDigestKind kind, std::string_view data)
{
    TDigest digest(kind);
    digest.Update(data);
    return digest.HexUpper();
}

std::string HexUpper(const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return out;
}
