/*
 * Digests one piece of text through a short-lived TDigest.
 */
#include "platform/Digest.h"

std::string DigestHex(TDigestKind kind, std::string_view data)
{
    TDigest digest(kind);
    digest.Update(data);
    return digest.HexUpper();
}
