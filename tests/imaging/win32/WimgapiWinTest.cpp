#include "imaging/WinImagingClass.h"
#include "imaging/win32/WinWimgapi.h"

#include "support/TempFolder.h"
#include "support/win32/ExeFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

// The binding over a stand-in wimgapi.dll in the folder wimgapitest beside the test.

namespace {

std::string Library()
{
    return ExeDir() + "\\wimgapitest\\wimgapi.dll";
}

// A missing file gives an empty string, so Log() before any mount or unmount returns "".
std::string ReadAll(const std::string& path)
{
    std::ifstream in(std::filesystem::path(TTempFolder::ToU8(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WimgapiBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(TTempFolder::ToU8(ExeDir() + "\\wimgapitest\\wimgapi.log"));
        std::ofstream(std::filesystem::path(TTempFolder::ToU8(ExeDir() + "\\wimgapitest\\wimgapi.txt")),
                      std::ios::binary)
            << "C:\\pagefile.sys\nC:\\Windows\\a.txt\nC:\\Recycler2\\b\n";
        std::string header(300, '\0');
        header.replace(0, 5, "MSWIM");
        wim = temp.Write("tools.wim", header);
    }
    void TearDown() override { UnloadWimgapi(); }

    std::string Log() { return ReadAll(ExeDir() + "\\wimgapitest\\wimgapi.log"); }

    TTempFolder temp;
    std::string wim;
};

TEST_F(WimgapiBindingTest, CallsBeforeLoadingFailCleanly)
{
    EXPECT_FALSE(WimgapiLoaded());
    EXPECT_EQ(WimgapiEntry("WIMCreateFile"), nullptr);
    EXPECT_FALSE(Wimgapi().MountImage(temp.Path("mnt"), wim, 1, temp.Path()));
    EXPECT_EQ(Wimgapi().LastError(), static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(Wimgapi().Create(wim, kWimGenericRead, kWimOpenExisting, 0, 0, nullptr), nullptr);
    // Loading a file that does not exist fails and must leave the binding unloaded.
    EXPECT_FALSE(LoadWimgapi(temp.Path("absent.dll")));
    EXPECT_FALSE(WimgapiLoaded());
}

TEST_F(WimgapiBindingTest, LoadsByPathAndLeavesAbsentEntriesEmpty)
{
    ASSERT_TRUE(LoadWimgapi(Library()));
    EXPECT_TRUE(WimgapiLoaded());
    // Once a library is loaded, a second load reports success without using the new path, even a
    // missing one.
    EXPECT_TRUE(LoadWimgapi(temp.Path("absent.dll"))) << "already loaded";
    for (const char* name : {"WIMCreateFile", "WIMCloseHandle", "WIMSetTemporaryPath", "WIMGetImageCount",
                             "WIMGetImageInformation", "WIMRegisterMessageCallback",
                             "WIMUnregisterMessageCallback", "WIMMountImage", "WIMUnmountImage"})
        EXPECT_NE(WimgapiEntry(name), nullptr) << name;
    for (const char* name : {"WIMSplitFile", "WIMApplyImage", "WIMSetFileIOCallbackTemporaryPath"})
        EXPECT_EQ(WimgapiEntry(name), nullptr) << name;

    TWIMContainer container(&Wimgapi(), wim);
    ASSERT_TRUE(container.Open()) << container.LastError;
    EXPECT_EQ(container.ImageCount(), 2u);
    EXPECT_EQ(container.Names(), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(container.Close()) << container.LastError;

    UnloadWimgapi();
    EXPECT_FALSE(WimgapiLoaded());
    EXPECT_EQ(WimgapiEntry("WIMCreateFile"), nullptr);
}

TEST_F(WimgapiBindingTest, ProcessAnswerAndAbortReachTheLibrary)
{
    ASSERT_TRUE(LoadWimgapi(Library()));
    TWinImagingClass imaging(&Wimgapi());
    ASSERT_TRUE(imaging.MountImage(wim, 2, temp.Path("mnt"))) << imaging.LastError();
    // Three, one for each line of the wimgapi.txt that SetUp wrote.
    EXPECT_EQ(imaging.ProcessedFiles, 3u);
    ASSERT_TRUE(imaging.UnmountImage(wim, 2, true, temp.Path("mnt")));
    EXPECT_EQ(Log(), "image 2 keep=0 answer=0\nimage 2 keep=1 answer=0\nimage 2 keep=1 answer=0\n"
                     "unmount commit\n");
    EXPECT_FALSE(imaging.MountImage(wim, 3, temp.Path("mnt")));

    std::filesystem::remove(TTempFolder::ToU8(ExeDir() + "\\wimgapitest\\wimgapi.log"));
    imaging.AbortRequested = true;
    EXPECT_FALSE(imaging.MountImage(wim, 1, temp.Path("mnt")));
    EXPECT_EQ(imaging.LastError(), "Mounting failed with error 1235");
    // The abort came on the first path, so exactly one line was logged and the two later paths
    // were never sent.
    EXPECT_EQ(Log(), "image 1 keep=0 answer=ffffffff\n");
}

} // namespace
