/*
 * Checks the path helpers and the size text against tables of cases, each traced by its input so a
 * failure names it; SanitisePath, LastPos, DriveIndex and the Extract functions take plain
 * strings.
 */
#include "base/PathText.h"
#include "base/SizeText.h"

#include <gtest/gtest.h>

namespace {

// The two Chinese characters become two underscores, so each character is replaced, not each byte;
// tilde stays, tab and slash are replaced, and the drive colon and the UNC prefix survive.
TEST(PathText, SanitisePathKeepsDriveAndDelimiters)
{
    const struct {
        const char* path;
        const char* clean;
    } cases[] = {
        {"C:\\Backup\\a:b*c?d", "C:\\Backup\\a_b_c_d"},
        {"D:\\x\"y<z>|/w", "D:\\x_y_z___w"},
        {"E:\\tab\there~", "E:\\tab_here~"},
        {"C:\\用户\\file", "C:\\__\\file"},
        {"\\\\server\\share\\a?b", "\\\\server\\share\\a_b"},
        {"relative\\a:b", "relative\\a_b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SanitisePath(c.path), c.clean);
    }
}

// Positions count from one: "ab" last starts at index 2 of "abab", giving 3; an empty or longer
// needle gives 0.
TEST(PathText, LastPosIsOneBasedAndZeroWhenAbsent)
{
    const struct {
        const char* sub;
        const char* text;
        size_t pos;
    } cases[] = {
        {"\\", "C:\\a\\b", 5}, {"ab", "abab", 3}, {"x", "abc", 0}, {"", "abc", 0}, {"abcd", "abc", 0}, {"a", "a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " in " + c.text);
        EXPECT_EQ(LastPos(c.sub, c.text), c.pos);
    }
}

// Both cases map to the same index; "[" comes just after "Z", so it tests the top of the range.
TEST(PathText, DriveIndexOfTheFirstLetter)
{
    const struct {
        const char* text;
        int index;
    } cases[] = {{"A:", 0}, {"c:\\", 2}, {"Z", 25}, {"z:", 25}, {"", -1}, {"1:", -1}, {"\\\\srv", -1}, {"[", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DriveIndex(c.text), c.index);
    }
}

TEST(PathText, ExtractFileDirKeepsTheRoot)
{
    EXPECT_EQ(ExtractFileDir("C:\\Tools\\a.exe"), "C:\\Tools");
    EXPECT_EQ(ExtractFileDir("C:\\a.exe"), "C:\\");
    EXPECT_EQ(ExtractFileDir("a.exe"), "");
}

TEST(PathText, NameExtensionAndFolderOfAPath)
{
    const struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\Tools\\fbinst.exe", "C:\\Tools\\", "fbinst.exe", ".exe"},
        {"D:\\Boot\\image.tar.gz", "D:\\Boot\\", "image.tar.gz", ".gz"},
        {"C:\\dir.d\\README", "C:\\dir.d\\", "README", ""},
        {"C:\\dir\\", "C:\\dir\\", "", ""},
        {"C:a.txt", "C:", "a.txt", ".txt"},
        {"x/y.z", "x/", "y.z", ".z"},
        {"name.", "", "name.", "."},
        {".hidden", "", ".hidden", ".hidden"},
        {"", "", "", ""},
    };
    // The folder keeps its trailing delimiter, and a colon counts as one ("C:a.txt" gives "C:");
    // the extension comes from the name only, so "dir.d" adds none and ".hidden" is all extension.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path), c.folder);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    }
}

// 1048575 stays in KB as "1,024.0" because the unit is picked from the byte count before rounding
// to one decimal; -1 gives empty text.
TEST(SizeText, FormatSizeThresholds)
{
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {-1, ""},
        {0, "0 bytes"},
        {1023, "1,023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1,024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1,024.0 MB"},
        {1073741824, "1.0 GB"},
        {5LL * 1073741824 + 1073741824 / 4, "5.3 GB"}, // 5.25 rounds away from zero
        {2048LL * 1073741824, "2,048.0 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatSize(c.bytes), c.text);
    }
}

TEST(SizeText, FormatSizeUsesTheGivenSeparators)
{
    // The first member is the thousands separator and the second the decimal mark, as 1.023 and
    // 1,5 show.
    const TNumberFormat german{".", ","};
    EXPECT_EQ(FormatSize(1023, german), "1.023 bytes");
    EXPECT_EQ(FormatSize(1536, german), "1,5 KB");
}

} // namespace
