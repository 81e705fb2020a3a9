#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads length bytes at offset of a regular file opened for reading (others
// may keep reading and writing it). out size: the file's size. False when the
// file cannot be opened or sized, or the bytes are not all there.
bool ReadFileAt(const std::string& path, std::uint64_t offset, std::size_t length, std::string& bytes,
                std::uint64_t& size);
