/*
 * Computes MD5 or SHA-1 with CryptoAPI behind the TDigest pimpl. TImpl acquires a verify-only
 * provider context once and holds one hash object in it. Update feeds data in bounded pieces.
 * Final reads the digest as upper-case hex and replaces the hash with a fresh one, so the object
 * can be reused. Failure to acquire the provider or create a hash throws.
 */
#include "platform/Digest.h"

#include "base/Text.h"

#include <windows.h>
#include <wincrypt.h>

#include <stdexcept>

// CryptoAPI: the base provider has MD5 and SHA-1 on every release from XP on.
class TDigest::TImpl {
public:
    explicit TImpl(TDigestKind kind) : algorithm_(kind == TDigestKind::Md5 ? CALG_MD5 : CALG_SHA1)
    {
        if (!CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_FULL,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
            throw std::runtime_error("CryptAcquireContext failed");
        Reset();
    }
    ~TImpl()
    {
        if (hash_)
            CryptDestroyHash(hash_);
        CryptReleaseContext(provider_, 0);
    }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    void Reset()
    {
        if (hash_)
            CryptDestroyHash(hash_);
        // Cleared before creating, so a failed create leaves no stale handle for the destructor to
        // destroy again.
        hash_ = 0;
        if (!CryptCreateHash(provider_, algorithm_, 0, 0, &hash_))
            throw std::runtime_error("CryptCreateHash failed");
    }
    void Update(const void* data, size_t size)
    {
        // CryptHashData takes a DWORD length.
        const auto* bytes = static_cast<const BYTE*>(data);
        while (size > 0) {
            // 0x40000000 is 1 GiB, so a 3 GiB buffer (0xC0000000) is hashed in three pieces.
            const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            CryptHashData(hash_, bytes, piece, 0);
            bytes += piece;
            size -= piece;
        }
    }
    std::string Final()
    {
        // Twenty bytes holds SHA-1's 20-byte value and MD5's 16; length comes back as the actual
        // size.
        BYTE value[20];
        DWORD length = sizeof(value);
        CryptGetHashParam(hash_, HP_HASHVAL, value, &length, 0);
        Reset();
        return ::HexUpper(value, length);
    }

private:
    ALG_ID algorithm_;
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
};

TDigest::TDigest(TDigestKind kind) : impl_(std::make_unique<TImpl>(kind)) {}

TDigest::~TDigest() = default;

void TDigest::Update(const void* data, size_t size) { impl_->Update(data, size); }

std::string TDigest::HexUpper() { return impl_->Final(); }
