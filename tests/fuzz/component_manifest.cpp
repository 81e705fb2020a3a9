// The component manifest file (Data\Hash) through TComponentManifest: what
// Serialize writes parses back to the same manifest, and the update manifest
// kept in its Branch line comes back whole.
#include "FuzzCheck.h"
#include "core/ComponentManifest.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = Bytes(data, size);

    TComponentManifest read;
    read.Parse(text);
    const std::string written = read.Serialize();
    TComponentManifest again;
    again.Parse(written);
    Require(again.Serialize() == written, "a written manifest writes the same text again");
    Require(again.Names() == read.Names(), "a written manifest keeps its entries in order");
    // Each lookup walks the list: the first entries are enough.
    const std::vector<std::string> names = read.Names();
    for (std::size_t i = 0; i < names.size() && i < 32; ++i)
        Require(again.Has(names[i]) && again.Value(names[i]) == read.Value(names[i]),
                "a written manifest keeps the values");

    // The input as the text of the last good update manifest: its line breaks become blanks.
    read.Set(TComponentManifest::kBranch, text);
    TComponentManifest withBranch;
    withBranch.Parse(read.Serialize());
    std::string expected(text);
    std::replace_if(
        expected.begin(), expected.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    Require(withBranch.Value(TComponentManifest::kBranch) == expected, "the Branch line reads back whole");
    return 0;
}
