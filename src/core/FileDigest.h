#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Called after each chunk; setting cancel stops the digest.
using TDigestProgress = std::function<void(bool& cancel, uint64_t done, uint64_t total)>;

// SHA-1 of a file as 40 upper-case hex digits, read in 4 MiB chunks with
// writers kept out; "" when the file cannot be opened or read, or on cancel.
std::string FileSHA1(const std::string& fileName, const TDigestProgress& progress = {});

// SHA-1 of the text in the ANSI code page, as 40 upper-case hex digits.
std::string TextSHA1(std::string_view text);
