#pragma once

#include "base/Text.h"

#include <string>
#include <string_view>

// Text helpers for Windows paths held as UTF-8 with '\' between components.

// The drive part: "C:" for "C:\x", "\\server\share" for a UNC path, else "".
std::string ExtractFileDrive(std::string_view path);
// Everything before the last '\' (or the drive's ':'); "" when there is none.
std::string ExtractFileDir(std::string_view path);
// The name and its folder: what follows and what precedes (delimiter included)
// the last '\', '/' or drive ':'. ExtractFilePath + ExtractFileName is the path.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// The name's extension from its last '.', dot included ("a.tar.gz": ".gz");
// "" when the name has no dot.
std::string ExtractFileExt(std::string_view path);
std::string ExcludeTrailingDelimiter(std::string_view path);
std::string IncludeTrailingDelimiter(std::string_view path);

// Each of \ / : * ? " < > | and each character outside 32..126 in the
// components after the drive becomes "_"; the drive and the delimiters stay.
std::string SanitisePath(std::string_view path);

// 1-based byte position of the last occurrence of sub in text; 0 when none.
size_t LastPos(std::string_view sub, std::string_view text);

// 0..25 for a first character A..Z in either case, -1 otherwise.
int DriveIndex(std::string_view text);

