/*
 * Drives TSevenZipExtractor with the 7za.dll library and prebuilt archives that sit beside the
 * test executable, unpacking into temporary folders. One archive has encrypted headers and one has
 * plain headers, so the password is tested on both paths. Other tests cover a wrong password, an
 * item that climbs out of the target, failures before extraction starts, and the path check
 * IsContainedArchivePath on its own. ExtractAll returns false and fills its error text with the
 * reason.
 */
#include "base/PathText.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/SevenZipExtractor.h"
#include "platform/win32/WinText.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string BesideExecutable(const char* name)
{
    return ExtractFileDir(ExecutablePath()) + "\\" + name;
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Builds a filesystem path from the UTF-8 text, so folder names with non-ASCII characters survive.
fs::path U8(const std::string& text) { return fs::path(TTempFolder::ToU8(text)); }

// The payload the build packs into the extract-*.7z archives.
std::string BigPayload()
{
    // 20000 lines of 17 bytes each, 340000 bytes in all, compared whole against the extracted
    // big.bin.
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "0123456789abcdef\n";
    return big;
}

constexpr const char* kPassword = "Pa55-word";

TEST(SevenZipExtractor, ExtractsEveryItemWithItsBytes)
{
    // Encrypted headers ask for the password while opening, plain ones only while extracting.
    for (const char* archive : {"extract-hidden.7z", "extract-plain.7z"}) {
        SCOPED_TRACE(archive);
        TTempFolder temp;
        TSevenZipExtractor extractor{BesideExecutable("7za.dll")};
        // Seeded with text so the empty result shows that success clears the error.
        std::string error = "stale";
        // The target folder itself need not exist yet.
        ASSERT_TRUE(extractor.ExtractAll(BesideExecutable(archive), temp.Path("out"), kPassword, error)) << error;
        EXPECT_EQ(error, "");
        const fs::path out = U8(temp.Path("out"));
        EXPECT_EQ(ReadAll(out / "Tool" / "run.txt"), "run\r\n");
        EXPECT_EQ(ReadAll(out / "Tool" / "sub" / "big.bin"), BigPayload());
        EXPECT_TRUE(fs::is_directory(out / "Tool" / "empty"));

        // Extracting again over the same files replaces them.
        std::ofstream(out / "Tool" / "run.txt", std::ios::binary) << "changed";
        // run.txt was just changed, so only a real overwrite restores the archived "run\r\n".
        ASSERT_TRUE(extractor.ExtractAll(BesideExecutable(archive), temp.Path("out"), kPassword, error)) << error;
        EXPECT_EQ(ReadAll(out / "Tool" / "run.txt"), "run\r\n");
    }
}

TEST(SevenZipExtractor, WrongPasswordFailsWithTheLibrarysReason)
{
    for (const char* archive : {"extract-hidden.7z", "extract-plain.7z"}) {
        SCOPED_TRACE(archive);
        TTempFolder temp;
        TSevenZipExtractor extractor{BesideExecutable("7za.dll")};
        std::string error;
        EXPECT_FALSE(extractor.ExtractAll(BesideExecutable(archive), temp.Path("out"), "wrong", error));
        // The reason comes from the library's own message text.
        EXPECT_NE(error.find("Wrong password"), std::string::npos) << error;
        // No item is left behind as if it had been extracted.
        EXPECT_FALSE(fs::exists(U8(temp.Path("out/Tool/run.txt"))));
        EXPECT_FALSE(fs::exists(U8(temp.Path("out/Tool/sub/big.bin"))));
    }
}

TEST(SevenZipExtractor, RefusesAnArchiveWhoseItemClimbsOut)
{
    TTempFolder temp;
    TSevenZipExtractor extractor{BesideExecutable("7za.dll")};
    std::string error;
    EXPECT_FALSE(extractor.ExtractAll(BesideExecutable("extract-climb.7z"), temp.Path("deep/out"), kPassword, error));
    // The refusal names the offending item, and nothing lands beside the target folder.
    EXPECT_NE(error.find("..\\escape.txt"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(U8(temp.Path("deep/escape.txt"))));
    // The target folder may exist, but it must be empty.
    EXPECT_FALSE(fs::exists(U8(temp.Path("deep/out"))) && !fs::is_empty(U8(temp.Path("deep/out"))));
}

TEST(SevenZipExtractor, FailuresBeforeExtractingNameTheirCause)
{
    TTempFolder temp;
    // Plain text under a .7z name: the file opens, but the library cannot read it as an archive.
    const std::string notArchive = temp.Write("not.7z", "plain text, no archive");
    struct TCase {
        std::string library, archive, reason;
    } cases[] = {
        {temp.Path("no-such.dll"), BesideExecutable("extract-plain.7z"), "no-such.dll"},
        {BesideExecutable("7za.dll"), temp.Path("missing.7z"), "missing.7z"},
        {BesideExecutable("7za.dll"), notArchive, "Can not open the file as archive"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.archive);
        TSevenZipExtractor extractor{c.library};
        std::string error;
        EXPECT_FALSE(extractor.ExtractAll(c.archive, temp.Path("out"), kPassword, error));
        // Each error must contain its cause: the missing library's name, the missing archive's
        // name, or the library's own message.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(SevenZipExtractor, ItemPathsMustStayInsideTheTarget)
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
    // Relative names pass, including dots inside names as in "a..b\..c". Empty paths, any ".."
    // part, rooted paths, drive-qualified paths (even "C:x.dll"), UNC paths and names with a colon
    // stream part are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(IsContainedArchivePath(c.path), c.contained) << Narrow(c.path);
}

} // namespace
