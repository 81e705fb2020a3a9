#pragma once

#include <cstdint>
#include <string>

// The component fingerprint: MD5 over at most eight 64 KiB blocks spread
// evenly from the start to about the end of the file, as 32 upper-case hex
// digits. Files up to 64 KiB are hashed whole, so verifying a multi-gigabyte
// image costs no more than verifying a small tool. Empty when the file cannot
// be opened. The file is opened with read and write sharing, so a file that
// another program has open still verifies.
std::string SampledFileDigest(const std::string& fileName);

// The block layout for a file of the given size: count of blocks and the gap between them.
struct TSampleLayout {
    std::uint64_t blocks = 1;
    std::uint64_t gap = 0;
};
TSampleLayout SampleLayout(std::uint64_t size);

inline constexpr std::uint64_t kSampleBlock = 65536;
