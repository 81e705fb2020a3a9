#pragma once

#include <string>
#include <vector>

// Component files that ship inside the program, with their fingerprints,
// merged into the manifest at every start. Generated at build time.
struct TBuiltinEntry {
    std::string name; // relative to the program folder, e.g. "Data\\Bin\\7za.dll"
    std::string digest;
};

const std::vector<TBuiltinEntry>& BuiltinManifestEntries();

// The entries of files built after the configuration library: the download
// engine links it, so the engine's fingerprint is compiled into the program
// (veltra_builtin_engine, Windows builds) and handed to TAppConfig there.
const std::vector<TBuiltinEntry>& ProgramBuiltinEntries();
