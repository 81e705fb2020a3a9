#pragma once

#include <string>

// Natively the program's logic still speaks Windows paths ("C:\Data\Config").
// Tests give drive letters a folder on the host; the native implementations
// of the seams open files through this mapping.

// folder: host folder that stands for the drive's root ("" removes the mapping).
void MapHostDrive(char letter, const std::string& folder);
// A Windows path on a mapped drive as a host path; other paths unchanged.
std::string HostPath(const std::string& path);
