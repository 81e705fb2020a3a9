#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a ".td.cfg" records about the ".td" beside it: the address the bytes
// came from, the file's whole size and the server's entity tag. A resumed
// download asks for the rest only when all three still match.
struct TTdConfig {
    std::string Url;
    std::int64_t Total = 0; // bytes, above 0
    std::string ETag; // as the server sent it, quotes included

    bool operator==(const TTdConfig&) const = default;
};

// "url=", "total=" and "etag=" lines. False when a value holds a line break or
// NUL (it could not be read back), or the record is incomplete.
bool FormatTdConfig(const TTdConfig& config, std::string& text);
// False unless every line is one of the three keys, each exactly once, with a
// URL, a decimal total above 0 and an entity tag that are not empty.
bool ParseTdConfig(std::string_view text, TTdConfig& config);
