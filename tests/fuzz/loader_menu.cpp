// The menu at the end of a loader file, as TGrubInstClass edits it. Input: the
// first byte picks the entry number, the rest is the file.
#include "FuzzCheck.h"
#include "base/Text.h"
#include "tools/GrubInstClass.h"

#include <algorithm>

namespace {

// Counts the menu entries: the lines that, once trimmed and lower-cased, start with "title ".
std::size_t Titles(const std::vector<std::string>& lines)
{
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return AsciiLowerCase(TrimView(line)).starts_with("title ");
    }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Every byte value is tried, but the deletion checks below apply only when n is 1 or more.
    const std::uint8_t n = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t start = 0;
    std::vector<std::string> lines;
    // A refused file may not contain the marker anywhere.
    if (!SplitLoaderMenu(text, start, lines)) {
        Require(text.find("timeout 0") == std::string::npos, "a file with the marker has a menu");
        return 0;
    }
    Require(text.compare(start, 9, "timeout 0") == 0, "the menu starts at the marker");
    Require(text.find("timeout 0", start + 1) == std::string::npos, "the marker is the last one");
    std::string menu = text.substr(start);
    // The menu is never empty here because it starts with the marker. Joining ends every line with
    // LF, so a file without a final LF gains one.
    if (menu.back() != '\n')
        menu += '\n';
    Require(JoinMenuLines(lines) == menu, "split and joined, the menu is unchanged but for a final LF");

    std::vector<std::string> deleted = lines;
    DeleteMenuBlock(deleted, n);
    Require(deleted.size() <= lines.size(), "a deletion never adds lines");
    if (n >= 1) {
        Require(!deleted.empty() && deleted[0] == lines[0], "the marker line stays");
        // Suppose the menu has 3 titles. If n is 2, exactly one title goes. If n is 5, no title
        // goes.
        Require(Titles(lines) - Titles(deleted) == (Titles(lines) >= n ? 1u : 0u),
                "one entry goes, if there");
    }

    std::vector<std::string> protectedMenu = lines;
    InsertPasswordLines(protectedMenu, "password --md5 $1$salt$hash", n);
    // The menu-wide password line always goes right after the marker. A second line is added only
    // when entry n exists.
    const std::size_t added = protectedMenu.size() - lines.size();
    Require(added == 1 || added == 2, "one line for the menu, one for the entry if there");
    Require(protectedMenu[0] == lines[0] && protectedMenu[1] == "password --md5 $1$salt$hash",
            "the menu's line follows the marker");
    Require(Titles(protectedMenu) == Titles(lines), "no entry is added");
    return 0;
}
