/*
 * Checks the INI helpers on real files in a temporary folder. Section and key names ignore case,
 * and a missing file or key gives the caller's default. Writes create missing folders, clear a
 * read-only flag and keep the rest of the file, including a leading byte order mark. Each test
 * uses its own file.
 */
#include "core/Ini.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A file counts as read-only when its owner lacks write permission. The path passes through
// TTempFolder::ToU8 first, as in every filesystem call here.
bool IsReadOnly(const std::string& file)
{
    const auto perms = fs::status(fs::path(TTempFolder::ToU8(file))).permissions();
    return (perms & fs::perms::owner_write) == fs::perms::none;
}

// Removes write permission for owner, group and others, so the helpers under test must restore it.
void MakeReadOnly(const std::string& file)
{
    fs::permissions(fs::path(TTempFolder::ToU8(file)), fs::perms::owner_write | fs::perms::group_write |
                                                           fs::perms::others_write,
                    fs::perm_options::remove);
}

// The same cases run natively and, under wine, against the system's profile functions.

TEST(Ini, MissingFileGivesDefaultsAndNothingExists)
{
    TTempFolder temp;
    const std::string file = temp.Path("absent.ini");
    EXPECT_EQ(ReadSetting(file, "Config", "Version", std::string("none")), "none");
    EXPECT_EQ(ReadSetting(file, "Config", "WinPEVer", 7), 7);
    EXPECT_TRUE(ReadSetting(file, "Config", "General", true));
    EXPECT_FALSE(SectionExists(file, "Config"));
    EXPECT_FALSE(KeyExists(file, "Config", "Version"));
    EXPECT_FALSE(EraseSection(file, "Config"));
    EXPECT_FALSE(DeleteKey(file, "Config", "Version"));
    // Reads and failed deletions leave no file behind.
    EXPECT_FALSE(fs::exists(fs::path(TTempFolder::ToU8(file))));
}

TEST(Ini, WritingCreatesMissingFoldersAndReadsBackEveryKind)
{
    TTempFolder temp;
    // Neither Data nor Sub exists yet, so the first write must create both.
    const std::string file = temp.Path("Data/Sub/Config");
    const TDateTime when{2024, 2, 29, 23, 59, 58};
    // One value of each kind the helpers accept: text, integers up to 64 bits, floating point,
    // boolean and the three date-time forms.
    ASSERT_TRUE(WriteSetting(file, "Config", "Text", std::string("中文 值")));
    ASSERT_TRUE(WriteSetting(file, "Config", "Literal", "plain"));
    ASSERT_TRUE(WriteSetting(file, "Config", "Integer", -42));
    ASSERT_TRUE(WriteSetting(file, "Config", "Big", std::int64_t(5000000000)));
    ASSERT_TRUE(WriteSetting(file, "Config", "Float", 2.5));
    ASSERT_TRUE(WriteSetting(file, "Config", "General", true));
    ASSERT_TRUE(WriteSetting(file, "Times", "Stamp", when, TSettingKind::DateTime));
    ASSERT_TRUE(WriteSetting(file, "Times", "Day", when, TSettingKind::Date));
    ASSERT_TRUE(WriteSetting(file, "Times", "Clock", when, TSettingKind::Time));

    EXPECT_EQ(ReadSetting(file, "Config", "Text", std::string()), "中文 值");
    EXPECT_EQ(ReadSetting(file, "Config", "Literal", std::string()), "plain");
    EXPECT_EQ(ReadSetting(file, "Config", "Integer", 0), -42);
    EXPECT_EQ(ReadSetting(file, "Config", "Big", std::int64_t(0)), 5000000000);
    EXPECT_EQ(ReadSetting(file, "Config", "Float", 0.0), 2.5);
    EXPECT_TRUE(ReadSetting(file, "Config", "General", false));
    EXPECT_EQ(ReadSetting(file, "Times", "Stamp", TDateTime{}, TSettingKind::DateTime), when);
    // Date keeps only the calendar part and Time only the clock part, with the other fields zero.
    EXPECT_EQ(ReadSetting(file, "Times", "Day", TDateTime{}, TSettingKind::Date), (TDateTime{2024, 2, 29}));
    EXPECT_EQ(ReadSetting(file, "Times", "Clock", TDateTime{}, TSettingKind::Time),
              (TDateTime{0, 0, 0, 23, 59, 58}));
}

TEST(Ini, ReadsAsTheProfileFunctionsDo)
{
    TTempFolder temp;
    const std::string file = temp.Path("Config");
    temp.Write("Config", "[Config]\r\n"
                         "  General = 1  \r\n"
                         "Quoted=\"  spaced  \"\r\n"
                         "Empty=\r\n"
                         "Hex=$1F\r\n"
                         "Word=abc\r\n"
                         "BadDate=2023-02-29 00:00:00\r\n"
                         "[other]\r\n"
                         "General=0\r\n");
    // Spaces around keys and values are trimmed, double quotes are removed while the spaces inside
    // them are kept, and names compare without case.
    EXPECT_TRUE(ReadSetting(file, "config", "GENERAL", false));
    EXPECT_FALSE(ReadSetting(file, "Other", "general", true));
    EXPECT_EQ(ReadSetting(file, "Config", "Quoted", std::string()), "  spaced  ");
    EXPECT_TRUE(KeyExists(file, "Config", "Empty"));
    // An empty value reads as an empty string but gives the default when read as a number.
    EXPECT_EQ(ReadSetting(file, "Config", "Empty", std::string("default")), "");
    EXPECT_EQ(ReadSetting(file, "Config", "Empty", 5), 5);
    // A $ prefix means hexadecimal, so $1F gives 31, while text that is not a number gives the
    // default.
    EXPECT_EQ(ReadSetting(file, "Config", "Hex", 0), 31);
    EXPECT_EQ(ReadSetting(file, "Config", "Word", 9), 9);
    const TDateTime fallback{2000, 1, 1, 0, 0, 0};
    // 2023 is not a leap year, so this date fails to parse and the fallback comes back.
    EXPECT_EQ(ReadSetting(file, "Config", "BadDate", fallback, TSettingKind::DateTime), fallback);
    EXPECT_TRUE(SectionExists(file, "OTHER"));
    EXPECT_FALSE(KeyExists(file, "Config", "Missing"));
}

TEST(Ini, ReplacingAKeyKeepsTheRestOfTheFile)
{
    TTempFolder temp;
    const std::string file = temp.Path("Config");
    temp.Write("Config", "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    // Writing X to section a replaces x=1 in place. w is added to A and section C is appended,
    // while y and section B stay as they were.
    ASSERT_TRUE(WriteSetting(file, "a", "X", 10));
    ASSERT_TRUE(WriteSetting(file, "A", "w", 4));
    ASSERT_TRUE(WriteSetting(file, "C", "v", 5));
    EXPECT_EQ(ReadSetting(file, "A", "x", 0), 10);
    EXPECT_EQ(ReadSetting(file, "A", "y", 0), 2);
    EXPECT_EQ(ReadSetting(file, "A", "w", 0), 4);
    EXPECT_EQ(ReadSetting(file, "B", "z", 0), 3);
    EXPECT_EQ(ReadSetting(file, "C", "v", 0), 5);
}

TEST(Ini, WritingKeepsTheByteOrderMark)
{
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        const char* label;
        std::string text;
        bool hidden; // whether a section named Hidden is seen
    } cases[] = {
        {"one mark", mark + "[Hidden]\r\nA=1\r\n", true},
        // The second mark is text of the first line: no section starts there, before or after a write.
        {"a mark after the mark", mark + mark + "[Hidden]\r\nA=1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TTempFolder temp;
        const std::string file = temp.Path("Config");
        temp.Write("Config", c.text);
        // Each case writes a new section, then checks that the file's first line, byte order mark
        // included, is unchanged.
        ASSERT_TRUE(WriteSetting(file, "Config", "UpdateServer", std::string("update.veltra.example")));
        EXPECT_EQ(ReadSetting(file, "Config", "UpdateServer", std::string()), "update.veltra.example");
        EXPECT_EQ(SectionExists(file, "Hidden"), c.hidden);
        // With two marks, the first line begins with the second mark, so [Hidden] never starts a
        // section and its key reads as the default.
        EXPECT_EQ(ReadSetting(file, "Hidden", "A", 0), c.hidden ? 1 : 0);
        std::ifstream in(fs::path(TTempFolder::ToU8(file)), std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string firstLine = c.text.substr(0, c.text.find('\r'));
        EXPECT_EQ(written.substr(0, firstLine.size()), firstLine);
    }
}

TEST(Ini, ReadOnlyFilesAreMadeWritable)
{
    TTempFolder temp;
    const std::string file = temp.Path("Config");
    temp.Write("Config", "[Config]\r\nVersion=1.0.0.0\r\nChannel=7\r\n[Gone]\r\nk=v\r\n");
    MakeReadOnly(file);
    ASSERT_TRUE(IsReadOnly(file));
    // The write succeeds on a read-only file and leaves the file writable.
    EXPECT_TRUE(WriteSetting(file, "Config", "Version", std::string("1.0.0.1")));
    EXPECT_FALSE(IsReadOnly(file));
    EXPECT_EQ(ReadSetting(file, "Config", "Version", std::string()), "1.0.0.1");

    // The flag is set again before each change, since every change clears it.
    MakeReadOnly(file);
    EXPECT_TRUE(DeleteKey(file, "Config", "Channel"));
    EXPECT_FALSE(KeyExists(file, "Config", "Channel"));
    MakeReadOnly(file);
    EXPECT_TRUE(EraseSection(file, "Gone"));
    EXPECT_FALSE(SectionExists(file, "Gone"));
}

TEST(Ini, EraseAndDeleteReportWhetherSomethingWentAway)
{
    TTempFolder temp;
    const std::string file = temp.Path("Config");
    temp.Write("Config", "[Config]\r\nA=1\r\nB=2\r\n[Extra]\r\nC=3\r\n");
    // DeleteKey and EraseSection return true only when something was removed, so the second call
    // of each returns false.
    EXPECT_TRUE(DeleteKey(file, "config", "a"));
    EXPECT_FALSE(DeleteKey(file, "Config", "A"));
    EXPECT_EQ(ReadSetting(file, "Config", "B", 0), 2);
    EXPECT_TRUE(EraseSection(file, "EXTRA"));
    EXPECT_FALSE(EraseSection(file, "Extra"));
    EXPECT_FALSE(KeyExists(file, "Extra", "C"));
    EXPECT_TRUE(KeyExists(file, "Config", "B"));
}

TEST(Ini, PathsWithParentStepsAreRead)
{
    TTempFolder temp;
    temp.Write("Config", "[Config]\r\nChannel=42ab\r\n");
    fs::create_directory(fs::path(TTempFolder::ToU8(temp.Path("Sub"))));
    // A path with a .. step must reach the same file as the direct path.
    const std::string file = temp.Path("Sub/../Config");
    EXPECT_EQ(ReadSetting(file, "Config", "Channel", std::string()), "42ab");
    EXPECT_TRUE(KeyExists(file, "Config", "Channel"));
    EXPECT_TRUE(SectionExists(file, "Config"));
}

} // namespace
