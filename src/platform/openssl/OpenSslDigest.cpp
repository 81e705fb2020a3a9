/*
 * Computes MD5 or SHA-1 digests through OpenSSL's EVP interface behind the TDigest pimpl. TImpl
 * owns one EVP context, which it initialises for the chosen algorithm when built. Update feeds
 * bytes into it. Final writes the digest as upper-case hex and re-initialises the context, so the
 * same object can go on to hash the next message.
 */
#include "platform/Digest.h"

#include "base/Text.h"

#include <openssl/evp.h>

#include <stdexcept>

class TDigest::TImpl {
public:
    explicit TImpl(TDigestKind kind) : md_(kind == TDigestKind::Md5 ? EVP_md5() : EVP_sha1())
    {
        // context_ is created by its default member initializer before this body runs, so a failed
        // allocation shows up here as bad_alloc.
        if (!context_)
            throw std::bad_alloc();
        Reset();
    }
    ~TImpl() { EVP_MD_CTX_free(context_); }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    void Reset()
    {
        if (EVP_DigestInit_ex(context_, md_, nullptr) != 1)
            throw std::runtime_error("digest initialisation failed");
    }
    void Update(const void* data, size_t size) { EVP_DigestUpdate(context_, data, size); }
    std::string Final()
    {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, value, &length);
        // Re-initialising right after finishing lets the next Update start a new message without
        // an explicit reset.
        Reset();
        return ::HexUpper(value, length);
    }

private:
    const EVP_MD* md_;
    EVP_MD_CTX* context_ = EVP_MD_CTX_new();
};

TDigest::TDigest(TDigestKind kind) : impl_(std::make_unique<TImpl>(kind)) {}

TDigest::~TDigest() = default;

void TDigest::Update(const void* data, size_t size) { impl_->Update(data, size); }

std::string TDigest::HexUpper() { return impl_->Final(); }
