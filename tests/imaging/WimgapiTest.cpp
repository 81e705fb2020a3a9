/*
 * Checks the WIM container and imaging class against a fake Windows imaging API (TFakeWimgapi),
 * using real two-image WIMs that wimlib-imagex builds in a temporary folder. SetUp lays out a
 * source tree that mixes ordinary files with names the exclusion rules target, and MakeWim
 * captures that tree twice, so images 1 and 2 exist. The tests then read the fake's bookkeeping
 * (create calls, open handles, registered callbacks, temporary paths) to check that open and close
 * release everything. They also cover the error text for each failing API step, exclusion
 * matching, mount and commit, the range and mount-folder guards, abort, and message dispatch.
 */
#include "imaging/WinImagingClass.h"

#include "support/FakeWimgapi.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Opening, mounting and the message callback over real WIMs made by wimlib-imagex.

namespace {

// Status starts at -1, so the command counts as failed unless Shell writes a real status.
// ASSERT_EQ in a void helper returns only from this helper, and the caller's test carries on.
void MustRun(const std::string& command)
{
    int status = -1;
    const std::string output = Shell(command, &status);
    ASSERT_EQ(status, 0) << command << "\n" << output;
}

// Reads the whole file in binary mode. A missing file gives an empty string, because the failed
// stream yields an empty iterator range.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fresh temporary folder and a fresh fake API. Tests that inject failures per
// case build their own TFakeWimgapi instead.
class WimgapiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Recycler2 only starts like a recycle-bin name, so it must be kept. pagefile.sys and
        // System Volume Information are the entries the mount test expects to be skipped.
        std::filesystem::create_directories(temp.Path("src/sub"));
        temp.Write("src/a.txt", "a");
        temp.Write("src/sub/b.txt", "b");
        temp.Write("src/pagefile.sys", "page");
        std::filesystem::create_directories(temp.Path("src/Recycler2"));
        temp.Write("src/Recycler2/kept.txt", "kept");
        std::filesystem::create_directories(temp.Path("src/System Volume Information"));
        temp.Write("src/System Volume Information/tracking.log", "x");
    }
    // A two-image WIM; options go to the capture. An empty configuration keeps
    // wimlib's own exclusions out, so the excluded files are in the image.
    std::string MakeWim(const std::string& name, std::string options = "")
    {
        const std::string wim = temp.Path(name);
        // options is taken by value, so appending --config does not change the caller's string.
        // The empty file is rewritten on each call.
        options += " --config=" + ShellQuote(temp.Write("empty.cfg", ""));
        const std::string source = ShellQuote(temp.Path("src"));
        // capture creates the file with image "first", and append adds "second". Every WIM made
        // here therefore has exactly images 1 and 2.
        MustRun("wimlib-imagex capture " + source + " " + ShellQuote(wim) + " first " + options);
        MustRun("wimlib-imagex append " + source + " " + ShellQuote(wim) + " second " + options);
        return wim;
    }

    TTempFolder temp;
    TFakeWimgapi api;
};

// Opening an existing file uses kWimOpenAlways, while a path that does not exist gets
// kWimCreateAlways (checked at the end). A second Open on an open container succeeds without
// another CreateFile. After Close, both handles and callbacks drop to zero and reopening works.
// The reopened container is then left for its destructor to release.
TEST_F(WimgapiTest, OpenListsImagesAndClosesEverything)
{
    const std::string wim = MakeWim("two.wim");
    {
        TWIMContainer container(&api, wim);
        EXPECT_EQ(container.Disposition, kWimOpenAlways);
        ASSERT_TRUE(container.Open()) << container.LastError;
        EXPECT_TRUE(container.Open()); // already open
        EXPECT_EQ(api.CreateCalls.size(), 1u);
        EXPECT_EQ(api.CreateCalls[0].Flags, 0u);
        EXPECT_EQ(container.ImageCount(), 2u);
        EXPECT_EQ(container.Names(), (std::vector<std::string>{"first", "second"}));
        ASSERT_EQ(container.Images().size(), 2u);
        EXPECT_EQ(container.Images()[1]->Number, 2u);
        EXPECT_EQ(container.Xml().rfind("<WIM>", 0), 0u); // byte-order mark skipped
        // Once for the container, once per image.
        EXPECT_EQ(api.TemporaryPaths.size(), 3u);
        // Exactly one message callback stays registered while the container is open, and Close
        // removes it.
        EXPECT_EQ(api.Callbacks(), 1u);
        EXPECT_TRUE(container.Close());
        EXPECT_EQ(api.OpenHandles(), 0u);
        EXPECT_EQ(api.Callbacks(), 0u);
        EXPECT_TRUE(container.Open());
    }
    // The destructor closed it.
    EXPECT_EQ(api.OpenHandles(), 0u);
    EXPECT_EQ(TWIMContainer(&api, temp.Path("new.wim")).Disposition, kWimCreateAlways);
}

TEST_F(WimgapiTest, SolidFlagForEsdAtOnceAndForLzmsWimOnRetry)
{
    const std::string solid = MakeWim("solid.wim", "--solid");
    // The .esd copy has the same bytes, so only the extension differs between the two opens below.
    std::filesystem::copy_file(solid, temp.Path("solid.esd"));

    TWIMContainer esd(&api, temp.Path("solid.esd"));
    ASSERT_TRUE(esd.Open()) << esd.LastError;
    ASSERT_EQ(api.CreateCalls.size(), 1u);
    // For .esd, the very first CreateFile already carries the solid flag.
    EXPECT_EQ(api.CreateCalls[0].Flags, kWimFlagSolid);

    api.CreateCalls.clear();
    TWIMContainer wim(&api, solid);
    ASSERT_TRUE(wim.Open()) << wim.LastError;
    // A solid .wim opens only on a second CreateFile: the first has no flag, the retry adds
    // kWimFlagSolid.
    ASSERT_EQ(api.CreateCalls.size(), 2u);
    EXPECT_EQ(api.CreateCalls[0].Flags, 0u);
    EXPECT_EQ(api.CreateCalls[1].Flags, kWimFlagSolid);
    EXPECT_EQ(wim.ImageCount(), 2u);

    // Compression 3 asks for it from the start.
    api.CreateCalls.clear();
    TWIMContainer lzms(&api, solid);
    lzms.Compression = kWimCompressLzms;
    ASSERT_TRUE(lzms.Open());
    // With LZMS compression set, the flag goes into the first call, so no retry is needed.
    EXPECT_EQ(api.CreateCalls.size(), 1u);
}

// Each case makes one named fake operation fail with a code. Both the container's and the imaging
// class's LastError must then hold the matching text: kWimErrorInvalidData gets a sentence, other
// codes appear as plain numbers. Whatever step fails, Open must leave no handle or callback behind
// and call CreateFile at most twice.
TEST_F(WimgapiTest, OpenFailureTexts)
{
    const std::string wim = MakeWim("two.wim");
    struct {
        const char* Operation;
        std::uint32_t Code;
        const char* Text;
    } const cases[] = {
        {"CreateFile", kWimErrorInvalidData,
         "In Open method, failed to create file with error: The WIM file (or parts of it) is encrypted"},
        {"CreateFile", 5, "In Open method, failed to create file with error: 5"},
        // Bit 29 was tried already: no endless retry.
        {"CreateFile", kWimErrorBadFormat, "In Open method, failed to create file with error: 11"},
        {"RegisterMessageCallback", 8, "Failed to register callback with error 8"},
        {"SetTemporaryPath", 3, "Failed to set the temporary path: 3"},
        {"GetImageInformation", 14, "Failed to get image information with error: 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // A new fake per case keeps one case's injected failure from carrying into the next.
        TFakeWimgapi fake;
        fake.Failing[c.Operation] = c.Code;
        // The container comes from the imaging class, and the test expects the two LastError
        // values to agree.
        TWinImagingClass imaging(&fake);
        TWIMContainer& container = imaging.Container();
        container.FilePath = wim;
        EXPECT_FALSE(container.Open());
        EXPECT_FALSE(container.IsOpen());
        EXPECT_EQ(container.LastError, c.Text);
        EXPECT_EQ(imaging.LastError(), c.Text);
        EXPECT_EQ(fake.OpenHandles(), 0u);
        EXPECT_EQ(fake.Callbacks(), 0u);
        EXPECT_LE(fake.CreateCalls.size(), 2u);
    }
    // A file that is not a WIM never reaches the library.
    TWIMContainer text(&api, temp.Write("not.wim", std::string(300, 'x')));
    EXPECT_FALSE(text.Open());
    EXPECT_TRUE(api.CreateCalls.empty());
}

// A failing unregister or close makes Close return false with its own text. The container still
// counts as closed afterwards.
TEST_F(WimgapiTest, CloseFailuresAreReportedNotThrown)
{
    const std::string wim = MakeWim("two.wim");
    for (const auto& [operation, text] : std::vector<std::pair<std::string, std::string>>{
             {"UnregisterMessageCallback", "Failed to unregister callback with error: 6"},
             {"CloseHandle", "In Close, failed to close the WIM Container with error: 6"}}) {
        TFakeWimgapi fake;
        TWIMContainer container(&fake, wim);
        ASSERT_TRUE(container.Open());
        // The failure is injected only after Open succeeds, so only Close meets it.
        fake.Failing[operation] = 6;
        EXPECT_FALSE(container.Close());
        EXPECT_EQ(container.LastError, text);
        EXPECT_FALSE(container.IsOpen());
        // Cleared before the container and fake go out of scope at the end of the iteration.
        fake.Failing.clear();
    }
    // The temporary folder cannot be made: a file stands in its way.
    TWIMContainer container(&api, wim);
    // A regular file named blocked makes its "sub" child impossible to create as a folder.
    container.TempFolder = temp.Write("blocked", "file") + "/sub";
    EXPECT_FALSE(container.Open());
    EXPECT_EQ(container.LastError, "Failed to set a temporary directory for file: " + wim);
}

// Without a path, Access defaults to kWimGenericWrite and Disposition to kWimOpenExisting.
// Recognised bits are kept as given, including a low bit next to generic write and the solid flag
// alone. Zero, or a value with no recognised bit, falls back to kWimGenericRead.
TEST_F(WimgapiTest, SetAccessKeepsOnlyKnownBits)
{
    TWIMContainer container(&api);
    EXPECT_EQ(container.Access, kWimGenericWrite);
    EXPECT_EQ(container.Disposition, kWimOpenExisting);
    for (const auto& [given, kept] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kWimGenericRead, kWimGenericRead},
                                                              {kWimGenericWrite | 1, kWimGenericWrite | 1},
                                                              {kWimFlagSolid, kWimFlagSolid},
                                                              {0, kWimGenericRead},
                                                              {0x10000000, kWimGenericRead}}) {
        container.SetAccess(given);
        EXPECT_EQ(container.Access, kept) << given;
    }
}

// Exclusion matches whole path components from the drive root and ignores case. Prefix-only names
// (Recycler2, CSCache, pagefile.sys.txt), a pagefile.sys deeper down, the bare Windows folder, a
// path without a drive and the empty string are all kept.
TEST(WimExclusion, WholeComponentsOnTheDriveRoot)
{
    const std::pair<const char*, bool> cases[] = {
        {"C:\\pagefile.sys", true},
        {"C:\\Windows\\CSC\\x", true},
        {"c:\\system volume information\\y", true},
        {"D:\\$RECYCLE.BIN\\S-1-5\\f", true},
        {"C:\\hiberfil.sys", true},
        {"C:\\$Windows.~BT", true},
        {"C:\\Windows\\System32\\pagefile.sys", false},
        {"C:\\Recycler2\\a", false},
        {"C:\\pagefile.sys.txt", false},
        {"C:\\Windows\\CSCache", false},
        {"C:\\Windows", false},
        {"pagefile.sys", false},
        {"", false},
    };
    for (const auto& [path, excluded] : cases)
        EXPECT_EQ(IsExcludedWimPath(path), excluded) << path;
}

TEST_F(WimgapiTest, MountSkipsExcludedFilesAndCommitKeepsAddedFile)
{
    const std::string wim = MakeWim("two.wim");
    TWinImagingClass imaging(&api);
    std::vector<std::string> progress;
    // The handler checks it receives the imaging object itself. It rebuilds the path from
    // LastWParam as a NUL-terminated UTF-16 string, keeping only the low byte, since every path
    // here is ASCII.
    imaging.OnProgress = [&](TWinImagingClass& sender, std::uint32_t message) {
        EXPECT_EQ(&sender, &imaging);
        EXPECT_EQ(message, kWimMsgProcess);
        std::string path;
        for (const char16_t* c = reinterpret_cast<const char16_t*>(sender.LastWParam); *c; ++c)
            path += static_cast<char>(*c);
        progress.push_back(std::to_string(sender.ProcessedFiles) + " " + path);
    };
    const std::string mount = temp.Path("mnt");
    // Mounting must remove this leftover, so the mount folder starts empty.
    temp.Write("mnt/old.txt", "left from before");
    ASSERT_TRUE(imaging.MountImage(wim, 2, mount)) << imaging.LastError();
    EXPECT_EQ(ReadAll(mount + "/sub/b.txt"), "b");
    EXPECT_EQ(ReadAll(mount + "/Recycler2/kept.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(mount + "/pagefile.sys"));
    EXPECT_FALSE(std::filesystem::exists(mount + "/System Volume Information"));
    EXPECT_FALSE(std::filesystem::exists(mount + "/old.txt"));
    // One count per file message: a, pagefile.sys, Recycler2, its file, sub, b.txt, SVI, its file.
    EXPECT_EQ(imaging.TotalFiles, 8u);
    EXPECT_EQ(imaging.ProcessedFiles, 8u);
    // Progress is reported even for entries later left out of the mount, in the order the library
    // sends them. ProcessedFiles already counts the current file when the handler runs.
    EXPECT_EQ(progress, (std::vector<std::string>{"1 C:\\a.txt", "2 C:\\pagefile.sys", "3 C:\\Recycler2",
                                                  "4 C:\\Recycler2\\kept.txt", "5 C:\\sub",
                                                  "6 C:\\sub\\b.txt", "7 C:\\System Volume Information",
                                                  "8 C:\\System Volume Information\\tracking.log"}));
    EXPECT_EQ(api.Callbacks(), 0u);

    temp.Write("mnt/sub/added.txt", "new");
    // Committing writes the new file into image 2 only. The listing of image 1 must not mention
    // it.
    ASSERT_TRUE(imaging.UnmountImage(wim, 2, true, mount));
    const std::string listing = Shell("wimlib-imagex dir " + ShellQuote(wim) + " 2");
    EXPECT_NE(listing.find("/sub/added.txt"), std::string::npos) << listing;
    EXPECT_EQ(Shell("wimlib-imagex dir " + ShellQuote(wim) + " 1").find("added"), std::string::npos);

    // Without commit the image stays as it was.
    ASSERT_TRUE(imaging.MountImage(wim, 1, mount));
    temp.Write("mnt/dropped.txt", "x");
    ASSERT_TRUE(imaging.UnmountImage(wim, 1, false, mount));
    EXPECT_EQ(Shell("wimlib-imagex dir " + ShellQuote(wim) + " 1").find("dropped"), std::string::npos);
}

TEST_F(WimgapiTest, ImageOutOfRangeNeverMounts)
{
    const std::string wim = MakeWim("two.wim");
    TWinImagingClass imaging(&api);
    EXPECT_FALSE(imaging.MountImage(wim, 3, temp.Path("mnt")));
    // Both 3 and 0 fall outside 1..2 for a two-image file.
    EXPECT_FALSE(imaging.MountImage(wim, 0, temp.Path("mnt")));
    // Also when the library will not open the file: the header's count decides.
    api.Failing["CreateFile"] = 5;
    EXPECT_FALSE(imaging.MountImage(wim, 3, temp.Path("mnt")));
    EXPECT_FALSE(imaging.UnmountImage(wim, 3, true, temp.Path("mnt")));
    EXPECT_TRUE(api.Mounts.empty());
    EXPECT_TRUE(api.Unmounts.empty());
    // CreateFile is still set to fail, yet a valid index mounts. The range guard and the mount do
    // not depend on that call.
    EXPECT_TRUE(imaging.MountImage(wim, 2, temp.Path("mnt")));
}

// The working directory moves into the temp folder so any relative path would resolve there. Each
// folder must be refused with its own text: empty, relative, dot, root spellings, and a path
// climbing above the root. keep.txt must survive untouched.
TEST_F(WimgapiTest, MountFolderMustBeFullPathBelowARoot)
{
    const std::string wim = MakeWim("two.wim");
    const std::string kept = temp.Write("keep.txt", "stay");
    TWinImagingClass imaging(&api);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    for (const std::string folder : {"", "relative", ".", "/", "//", "/./", "/.."}) {
        EXPECT_FALSE(imaging.MountImage(wim, 1, folder)) << folder;
        EXPECT_EQ(imaging.LastError(), "Refused to mount into " + folder);
    }
    // The loop uses only EXPECT, so it always reaches this restore and later tests run from the
    // original directory.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(ReadAll(kept), "stay");
    EXPECT_TRUE(api.Mounts.empty());
}

// The handler sets AbortRequested on its second call. The mount must then stop with error 1235,
// extract nothing and unregister its callback.
TEST_F(WimgapiTest, AbortRequestedEndsTheMount)
{
    const std::string wim = MakeWim("two.wim");
    TWinImagingClass imaging(&api);
    int calls = 0;
    imaging.OnProgress = [&](TWinImagingClass& sender, std::uint32_t) {
        if (++calls == 2)
            sender.AbortRequested = true;
    };
    EXPECT_FALSE(imaging.MountImage(wim, 1, temp.Path("mnt")));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(imaging.LastError(), "Mounting failed with error 1235");
    EXPECT_FALSE(std::filesystem::exists(temp.Path("mnt/a.txt")));
    EXPECT_EQ(api.Callbacks(), 0u);
}

TEST_F(WimgapiTest, MessagesReachTheirHandlers)
{
    const std::string wim = MakeWim("two.wim");
    TWinImagingClass imaging(&api);
    // ErrorText supplies the system message for a code. Only code 5 gets real words here.
    imaging.ErrorText = [](std::uint32_t code) { return code == 5 ? "Access is denied." : "?"; };
    std::vector<std::string> debug;
    imaging.OnDebug = [&](const std::string& line) { debug.push_back(line); };
    // The script sends one progress, text, warning and error message ahead of the file messages.
    // The error's path includes a non-ASCII character.
    api.Script = {{kWimMsgProgress, u"", 40},
                  {kWimMsgText, u"hello", 0},
                  {kWimMsgWarning, u"C:\\w", 32},
                  {kWimMsgError, u"C:\\locked \u6587", 5}};
    ASSERT_TRUE(imaging.MountImage(wim, 1, temp.Path("mnt")));
    // The error message becomes LastError: "ERROR: ", the code's text, a blank line, the path
    // converted from UTF-16 to UTF-8, and the code in brackets.
    EXPECT_EQ(imaging.LastError(), "ERROR: Access is denied.\r\n\r\nC:\\locked \xe6\x96\x87 [err = 5]");
    // File messages follow the scripted ones, so the last message seen is a process message.
    EXPECT_EQ(imaging.LastMessage, kWimMsgProcess);
    EXPECT_EQ(debug.at(0), "WIM_MSG_SETRANGE 8");
    EXPECT_EQ(debug.at(1), "TEXT: hello");
    EXPECT_EQ(debug.at(2), "WARNING: C:\\w [err = 32]");
    EXPECT_EQ(debug.at(3), "WIM_MSG_PROCESS FILEINFO: C:\\a.txt");
}

// A default-constructed imaging class has no API, so both mount and open fail.
TEST_F(WimgapiTest, NoLibraryNoMount)
{
    const std::string wim = MakeWim("two.wim");
    TWinImagingClass imaging;
    EXPECT_FALSE(imaging.MountImage(wim, 1, temp.Path("mnt")));
    EXPECT_FALSE(imaging.Container().Open());
}

} // namespace
