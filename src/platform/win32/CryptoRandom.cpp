#include "platform/Random.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

bool RandomBytes(void* buffer, std::size_t size)
{
    // A verify-only context needs no key container, so it works for any user.
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return false;
    auto* bytes = static_cast<BYTE*>(buffer);
    bool ok = true;
    while (ok && size > 0) {
        const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        ok = CryptGenRandom(provider, piece, bytes) != FALSE;
        bytes += piece;
        size -= piece;
    }
    CryptReleaseContext(provider, 0);
    return ok;
}
