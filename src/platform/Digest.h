#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// MD5 and SHA-1 from the platform: CryptoAPI on Windows, OpenSSL natively.
enum class TDigestKind { Md5, Sha1 };

class TDigest {
public:
    explicit TDigest(TDigestKind kind);
    ~TDigest();
    TDigest(const TDigest&) = delete;
    TDigest& operator=(const TDigest&) = delete;

    void Update(const void* data, size_t size);
    void Update(std::string_view data) { Update(data.data(), data.size()); }

    // The digest of everything fed so far, as upper-case hex; the object is
    // ready for a new digest afterwards.
    std::string HexUpper();

    class TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

// Upper-case hex of the digest of one piece of text.
std::string DigestHex(TDigestKind kind, std::string_view data);
