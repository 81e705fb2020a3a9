/*
 * Tests TSevenZipClass on real archives built by TArchiveFixture, whose Stage, Pack and Rename
 * create and alter them and whose Host maps Windows paths to a host folder. Cases check full
 * extraction, with bytes and paths kept, through both the class and its IArchiveExtractor
 * interface. They also check selection of named items ignoring case and separator, and
 * wrong-password messages that leave no checked file behind. An archive with any item path leaving
 * the destination is refused as a whole, and a non-7z archive or a changed library is refused
 * before the destination is touched. The UD and image operations verify their archive against the
 * recorded hash first, and IsContainedArchivePath's rules are checked case by case.
 */
#include "tools/SevenZipClass.h"

#include "ArchiveFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// Every file and folder below a Windows folder, relative, with '/'.
std::set<std::string> Tree(const std::string& hostFolder)
{
    // The error_code overload yields an empty set for a missing folder instead of throwing;
    // generic_string gives '/' separators on any host.
    std::set<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(hostFolder, error))
        found.insert(fs::relative(entry.path(), hostFolder).generic_string());
    return found;
}

class SevenZipClassTest : public ::testing::Test, public TArchiveFixture {
protected:
    SevenZipClassTest()
    {
        // A CRLF file checks that bytes are not translated, a file of 300003 bytes checks larger
        // data, and nested plus top-level items check paths.
        Stage("tool", {{"Tool/run.txt", "run\r\n"},
                       {"Tool/sub/big.bin", std::string(300000, 'x') + "end"},
                       {"Tool/sub/Menu.lst", "title x\n"},
                       {"top.txt", "top"}});
        Pack("tool", archive);
    }

    std::string archive = "C:\\Tools\\Data\\File\\Tool.7z";
    std::string target = "C:\\Out\\";
    TSevenZipClass sevenZip{*config, env};
};

TEST_F(SevenZipClassTest, ExtractsEveryItemWithItsBytesAndPaths)
{
    std::string error = "stale";
    // The preset error must be cleared on success; an empty name list extracts every item.
    ASSERT_TRUE(sevenZip.Extract(archive, target, {}, kPassword, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(env.Get(target + "Tool\\run.txt"), "run\r\n");
    EXPECT_EQ(env.Get(target + "Tool\\sub\\big.bin"), std::string(300000, 'x') + "end");
    EXPECT_EQ(env.Get(target + "top.txt"), "top");
    // The same through the extractor interface the tools use.
    std::string again;
    // The folder here has no trailing backslash, yet the resulting tree must equal the first
    // extraction's.
    ASSERT_TRUE(static_cast<IArchiveExtractor&>(sevenZip).ExtractAll(archive, "C:\\Again", kPassword, again));
    EXPECT_EQ(Tree(Host("C:\\Again")), Tree(Host(target)));
}

TEST_F(SevenZipClassTest, NamedItemsOnlyWithEitherSeparatorAndAnyCase)
{
    std::string error;
    // A name that is not in the archive is ignored; the others still come out.
    ASSERT_TRUE(sevenZip.Extract(archive, target, {"tool/SUB/menu.LST", "missing.txt", "Tool\\run.txt"},
                                 kPassword, error))
        << error;
    // Parent folders of the chosen items are created too, but nothing else.
    EXPECT_EQ(Tree(Host(target)),
              (std::set<std::string>{"Tool", "Tool/run.txt", "Tool/sub", "Tool/sub/Menu.lst"}));
    EXPECT_EQ(env.Get(target + "Tool\\sub\\Menu.lst"), "title x\n");

    // Nothing named is in the archive: nothing to do, and the destination stays untouched.
    ASSERT_TRUE(sevenZip.Extract(archive, "C:\\None\\", {"nope"}, kPassword, error)) << error;
    EXPECT_FALSE(env.DirectoryExists("C:\\None"));
}

TEST_F(SevenZipClassTest, WrongPasswordGivesTheLibrarysMessage)
{
    // -mhe=on encrypts the item names as well as the data.
    Pack("tool", "C:\\Tools\\Data\\File\\Hidden.7z", kPassword, "-mhe=on");
    const struct {
        const char* label;
        std::string archive;
        const char* message;
    } cases[] = {
        // Encrypted names: the archive does not even open.
        {"encrypted headers", "C:\\Tools\\Data\\File\\Hidden.7z", "Wrong password"},
        // Plain names: the data does not check out.
        {"encrypted data", archive, "in encrypted file. Wrong password?"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(sevenZip.Extract(c.archive, "C:\\Wrong\\", {}, "not-it", error)) << c.label;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
        // A file that failed its check is not left behind as if it were the real one.
        for (const std::string& file : Tree(Host("C:\\Wrong")))
            EXPECT_TRUE(fs::is_directory(Host("C:\\Wrong\\") + file)) << c.label << ": " << file;
    }
}

TEST_F(SevenZipClassTest, ItemThatLeavesTheDestinationRefusesTheWholeArchive)
{
    const struct {
        const char* label;
        const char* renamed;
    } cases[] = {
        {"parent", "../escape.txt"},  {"deeper parent", "Tool/../../escape.txt"},
        {"root", "/tmp/escape.txt"},  {"drive", "C:escape.txt"},
        {"stream", "top.txt:stream"},
    };
    for (const auto& c : cases) {
        const std::string bad = "C:\\Tools\\Data\\File\\Bad.7z";
        env.RemoveFile(bad);
        // The archive is rebuilt each time so that only one item is renamed per case.
        Pack("tool", bad);
        Rename(bad, "top.txt", c.renamed);
        std::string error;
        EXPECT_FALSE(sevenZip.Extract(bad, "C:\\Deep\\Out\\", {}, kPassword, error)) << c.label;
        // The path check runs before anything is written, so even the destination's parent is
        // absent.
        EXPECT_NE(error.find("Unsafe item path"), std::string::npos) << c.label << ": " << error;
        // Nothing anywhere: not the destination, not its parent, not the safe items.
        EXPECT_FALSE(env.DirectoryExists("C:\\Deep")) << c.label;
        EXPECT_FALSE(fs::exists(Host("C:\\escape.txt"))) << c.label;
        // Named items that are safe do not get the archive past the check either.
        EXPECT_FALSE(sevenZip.Extract(bad, "C:\\Deep\\Out\\", {"Tool\\run.txt"}, kPassword, error))
            << c.label;
        EXPECT_FALSE(env.DirectoryExists("C:\\Deep")) << c.label;
    }
}

TEST_F(SevenZipClassTest, RefusalsBeforeTheLibraryLeaveTheDestinationAlone)
{
    // Begins with a zip signature, so it is no 7z archive.
    env.Put("C:\\Tools\\Data\\File\\Not.7z", "PK\x03\x04 not a 7z archive");
    std::string error;
    EXPECT_FALSE(sevenZip.Extract("C:\\Tools\\Data\\File\\Not.7z", target, {}, kPassword, error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(env.DirectoryExists(target));

    // A library that changed since it was recorded is never loaded.
    fs::remove(Host(config->BinDir + "7za.dll"));
    env.Put(config->BinDir + "7za.dll", "changed");
    EXPECT_FALSE(sevenZip.Extract(archive, target, {}, kPassword, error));
    EXPECT_EQ(error, "File verify error");
    EXPECT_FALSE(env.DirectoryExists(target));
}

TEST_F(SevenZipClassTest, NamedOperationsVerifyTheirArchiveFirst)
{
    Stage("ud", {{"IVLT/IVLT/IMGS/SUPPORT.IMG1", "one"},
                 {"IVLT/IVLT/IMGS/SUPPORT.IMG2", "two"},
                 {"IVLT/IVLT/GRUB/MENU.LST", "menu"}});
    const std::string ud = config->FileDir + "UD.7z";
    Pack("ud", ud);
    // Not yet in the manifest.
    EXPECT_FALSE(sevenZip.ExtractUD());
    EXPECT_EQ(sevenZip.LastError, "File verify error");
    EXPECT_FALSE(env.FileExists(config->TempDir + "IVLT\\IVLT\\GRUB\\MENU.LST"));

    config->RecordFileHash(ud);
    // An empty selection succeeds with nothing to do; a lowercase name still matches SUPPORT.IMG2.
    EXPECT_TRUE(sevenZip.ExtractSelectedImages({}));
    ASSERT_TRUE(sevenZip.ExtractSelectedImages({"support.img2"})) << sevenZip.LastError;
    EXPECT_TRUE(env.FileExists(config->TempDir + "IVLT\\IVLT\\IMGS\\SUPPORT.IMG2"));
    EXPECT_FALSE(env.FileExists(config->TempDir + "IVLT\\IVLT\\IMGS\\SUPPORT.IMG1"));
    // Extracts the whole UD tree, including the image left out before.
    ASSERT_TRUE(sevenZip.ExtractUD()) << sevenZip.LastError;
    EXPECT_EQ(env.Get(config->TempDir + "IVLT\\IVLT\\IMGS\\SUPPORT.IMG1"), "one");
}

// ".." is refused only as a whole segment ("a..b" passes); empty, rooted, drive-qualified, UNC and
// colon stream paths are refused.
TEST(ArchiveItemPath, StaysInsideTheTarget)
{
    const struct {
        const wchar_t* path;
        bool contained;
    } cases[] = {
        {L"Tool\\run.txt", true},
        {L"Tool/sub/big.bin", true},
        {L"a..b\\..c", true},
        {L"", false},
        {L"..", false},
        {L"..\\escape.txt", false},
        {L"Tool\\..\\..\\escape.txt", false},
        {L"Tool/../x", false},
        {L"Tool\\..", false},
        {L"\\Windows\\x.dll", false},
        {L"/etc/x", false},
        {L"C:\\Windows\\x.dll", false},
        {L"C:x.dll", false},
        {L"\\\\server\\share\\x", false},
        {L"run.txt:stream", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsContainedArchivePath(c.path), c.contained) << static_cast<int>(&c - cases);
}

} // namespace
