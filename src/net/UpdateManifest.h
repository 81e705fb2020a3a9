#pragma once

// The update server's manifest: what exists on the server (the program's
// current version, the component files with their fingerprints and groups, the
// update branches, the catalogue addresses). The reader keeps only what it can
// use: a key of the wrong JSON type counts as absent, an element of a list
// that is no object is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An inner file of an archive entry.
struct TManifestFile {
    std::string Name;
    bool Delete = false;
    std::string Hash; // of the extracted file
    std::optional<std::int64_t> Size;
    std::string Ver;
};

// A component entry of "basic" or of a branch's "file".
struct TManifestEntry {
    int Type = 0;          // 1 single file, 2 archive
    std::uint8_t Tags = 0; // bit n: tag digit n
    std::string Name;
    std::string Dir;                  // archive: the folder receiving its files
    std::vector<TManifestFile> Files; // archive: the inner files
    bool Delete = false;
    std::string Hash;
    std::optional<std::int64_t> Size;
    std::string Ver;
    std::string Url;
    double Time = 0; // days since 1899-12-30, local time
    std::string History;
};

struct TManifestBranch {
    std::string Name;
    std::string Info;
    std::string Type;          // branch type name
    std::uint16_t UDSize = 0;  // MiB
    std::uint16_t EFISize = 0; // MiB
    bool HasFiles = false;     // "file" is a list
    std::vector<TManifestEntry> Files;
    std::string History;
};

// The program itself ("update").
struct TManifestProgram {
    std::string Name;
    std::string Time;
    std::string Ver;
    std::string Url;
    std::string History;
    bool Silent = false;
    std::string FileHash; // of the download
    double FileTime = 0;
    std::string Hash; // of the installed program file
};

struct TUpdateManifest {
    bool Enable = true;
    std::optional<std::int64_t> DefaultMode;
    std::optional<std::string> Os;
    std::optional<bool> EnabledOs;
    std::optional<std::string> Soft;
    std::optional<TManifestProgram> Program;
    bool HasBasic = false;
    std::vector<TManifestEntry> Basic;
    bool HasBranches = false;
    std::vector<TManifestBranch> Branches;
};

// False when the text is no JSON object (out is then left default).
bool ReadUpdateManifest(std::string_view text, TUpdateManifest& out);

// The request-mask bits named by a "tags" text: each digit 0 to 7 sets its
// bit, anything else is ignored.
std::uint8_t TagMask(std::string_view tags);
