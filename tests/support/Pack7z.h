#pragma once

#include <string>

// Packs a host folder's contents into a 7-Zip archive with the host's 7z;
// options are added to its command line. false when 7z failed.
bool PackWith7z(const std::string& hostFolder, const std::string& hostArchive, const std::string& password,
                const std::string& options = "");
