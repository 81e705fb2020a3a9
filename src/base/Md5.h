#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// MD5 in plain C++: the component fingerprint needs no crypto provider, so
// verifying the program's files at start loads none.
class TMd5 {
public:
    TMd5() { Reset(); }

    void Update(const void* data, size_t size);
    // Upper-case hex of everything fed so far; the object starts afresh afterwards.
    std::string HexUpper();

private:
    void Reset();
    void Block(const unsigned char* block);

    std::uint32_t state_[4];
    std::uint64_t length_ = 0;
    unsigned char buffer_[64];
    size_t buffered_ = 0;
};
