/*
 * Tests ISO mounting through TISOClass, which chooses between the system's virtual disks and the
 * OSFMount tool by Windows version and by whether the library loads. An attach error 87 moves it
 * to the tool for good, and other errors fail. TOSFMountClass is also driven on its own: it copies
 * and checks the tool and driver, picks a free letter, and passes on the tool's errors.
 * TFakeVirtDisk records each call and counts open handles, so tests can check call order and that
 * every handle is closed. The fixture builds a configuration that has verified the three tool
 * files.
 */
#include "imaging/ISOClass.h"

#include "StandInLauncher.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeAppEnvironment.h"
#include "support/FakeSystem.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The system's virtual disks as a record of calls: one device, one volume,
// and the error codes a test gives each step.
class TFakeVirtDisk : public IVirtDisk {
public:
    // Loads lets a test make the virtual disk library fail to load.
    bool Load() override { return Loads; }
    // A failing open records the call but hands out no handle and leaves the open count alone.
    std::uint32_t Open(const std::string& path, THandle& handle) override
    {
        Calls.push_back("open " + path);
        if (OpenError)
            return OpenError;
        // Each handle comes from a counter, so handles are distinct and non-null.
        handle = reinterpret_cast<THandle>(++opened_);
        ++Open_;
        return 0;
    }
    std::uint32_t Attach(THandle) override
    {
        Calls.push_back("attach");
        // Codes in AttachErrors are used one per attach in order; once the list is empty, attach
        // succeeds with 0.
        return AttachErrors.empty() ? 0 : Next(AttachErrors);
    }
    std::uint32_t PhysicalPath(THandle, std::string& path) override
    {
        // Every attached image is given the same device path, which VolumeName recognizes.
        path = "\\\\.\\CDROM1";
        return 0;
    }
    std::uint32_t Detach(THandle) override
    {
        Calls.push_back("detach");
        return 0;
    }
    void Close(THandle) override
    {
        Calls.push_back("close");
        --Open_;
    }
    std::string VolumeName(const std::string& device) override
    {
        return device == "\\\\.\\CDROM1" ? Volume : std::string();
    }
    std::string FirstMountPath(const std::string& volume) override
    {
        // A mount path exists only for the configured volume and only when it is not empty, so
        // clearing Volume makes the volume never appear.
        return volume == Volume && !volume.empty() ? "F:\\" : std::string();
    }

    bool Loads = true;
    std::uint32_t OpenError = 0;
    std::vector<std::uint32_t> AttachErrors; // one per attach, then 0
    std::string Volume = "\\\\?\\Volume{5c1e}\\";
    std::vector<std::string> Calls;
    // Goes up on each successful open and down on each close; 0 means no handle is left open.
    int Open_ = 0; // handles open now

private:
    // Removes and returns the first code; callers must make sure the list is not empty, as Attach
    // does.
    static std::uint32_t Next(std::vector<std::uint32_t>& codes)
    {
        const std::uint32_t code = codes.front();
        codes.erase(codes.begin());
        return code;
    }
    std::uintptr_t opened_ = 0;
};

// Puts CD001 at 32769, the sector 16 identifier. When size is below 32769, min makes the position
// equal to size and replace appends, so IsoBytes(30000) gives 30005 bytes ending in CD001, still
// too short to count as ISO.
std::string IsoBytes(std::size_t size = 40000)
{
    std::string bytes(size, '\0');
    bytes.replace(std::min<std::size_t>(size, 32769), 5, "CD001");
    return bytes;
}

// C: with the program and its OSFMount files, D: with an image; E: is the
// first free letter. The tool runs as its stand-in.
class IsoMount : public testing::Test {
protected:
    // Recording the hashes after writing the files makes the three tool files verified for the
    // configuration; a later change to their content fails the check.
    IsoMount()
    {
        env.AddDrive("D:\\", {});
        env.Put(env.Exe, "program");
        config = std::make_unique<TAppConfig>(env);
        for (const char* file : {"OSFMount.com", "OSFMount.sys", "OSFMount64.sys"}) {
            env.Put(Bin(file), std::string("the file ") + file);
            config->RecordFileHash(Bin(file));
        }
        env.Put(kImage, IsoBytes());
    }

    std::string Bin(const std::string& name) const { return "C:\\Tools\\Data\\Bin\\" + name; }
    std::string Temp(const std::string& name) const { return config->TempDir + name; }
    void Fault(const std::string& name)
    {
        TVirtualStick(state.Path("stick")).Update([&](TStickState& s) { return ++s.Faults[name], true; });
    }
    // An ifstream that fails to open yields an empty string, so a drive with nothing mounted reads
    // as "".
    std::string MountedImage(const std::string& drive)
    {
        std::ifstream in(HostPath(drive + "\\image.txt"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The version is set before construction so the new object sees it. A volume wait of 0 keeps a
    // volume that never appears from delaying the test.
    std::unique_ptr<TISOClass> NewIso(TWindowsVersion version)
    {
        system.Version = version;
        auto iso = std::make_unique<TISOClass>(virtDisk, runner, *config, system);
        iso->SetVolumeWaitMs(0);
        return iso;
    }

    const std::string kImage = "D:\\映像\\win 10.iso";
    TTempFolder state;
    TFakeAppEnvironment env;
    std::unique_ptr<TAppConfig> config;
    TStandInLauncher launcher{state.Path("stick")};
    TProcessRunner runner{launcher, env};
    TFakeSystemInfo system;
    TFakeVirtDisk virtDisk;
};

// Three versions: Windows 7 takes the tool, while Windows 8 and 10 try the virtual disk first.
constexpr TWindowsVersion kWin7{.Major = 6, .Minor = 1, .ServicePack = 1, .Build = 7601};
constexpr TWindowsVersion kWin8{.Major = 6, .Minor = 2, .Build = 9200};
constexpr TWindowsVersion kWin10{.Major = 10, .Minor = 0, .Build = 19045};

// Each case gives the version, whether the library loads and one attach error, then expects the
// method before and after mounting, the drive, and whether the tool ran. Error 87 falls back to
// the tool on E:, any other error fails with no drive, and a working virtual disk mounts on F:.
TEST_F(IsoMount, MethodByVersionLibraryAndTheAttachError)
{
    const struct {
        const char* label;
        TWindowsVersion version;
        bool loads;
        std::uint32_t attachError;
        TIsoMountMethod chosen;
        bool mounted;
        const char* drive;
        TIsoMountMethod after;
        bool toolRan;
    } cases[] = {
        {"Windows 7: the tool", kWin7, true, 0, TIsoMountMethod::OSFMount, true,
         "E:", TIsoMountMethod::OSFMount, true},
        {"Windows 8 without the library", kWin8, false, 0, TIsoMountMethod::OSFMount, true,
         "E:", TIsoMountMethod::OSFMount, true},
        {"Windows 8 attaches", kWin8, true, 0, TIsoMountMethod::VirtualDisk, true,
         "F:", TIsoMountMethod::VirtualDisk, false},
        {"error 87 falls back for good", kWin10, true, 87, TIsoMountMethod::VirtualDisk, true,
         "E:", TIsoMountMethod::OSFMount, true},
        {"another error fails", kWin10, true, 5, TIsoMountMethod::VirtualDisk, false, "",
         TIsoMountMethod::VirtualDisk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        virtDisk.Loads = c.loads;
        // A single 0 means the attach succeeds.
        virtDisk.AttachErrors = {c.attachError};
        launcher.CommandLines.clear();
        auto iso = NewIso(c.version);
        EXPECT_EQ(iso->Method(), c.chosen);
        EXPECT_EQ(iso->Mount(kImage), c.mounted);
        EXPECT_EQ(iso->Drive(), c.drive);
        EXPECT_EQ(iso->IsoPath(), c.mounted ? kImage : "");
        EXPECT_EQ(iso->Method(), c.after);
        EXPECT_EQ(!launcher.CommandLines.empty(), c.toolRan);
        if (!c.mounted) {
            // The only failing case uses error 5, so the message names it.
            EXPECT_EQ(iso->LastError(), "Virtual disk error 5");
        }
        if (c.toolRan) {
            // The launched tool records the mounted image in image.txt on the drive, so E: must
            // name kImage.
            EXPECT_EQ(MountedImage("E:"), kImage);
        }
        EXPECT_TRUE(iso->Unmount());
        EXPECT_EQ(iso->Drive(), "");
        iso.reset();
        // Destroying the object must close every handle it opened.
        EXPECT_EQ(virtDisk.Open_, 0);
    }
}

// The second mount first unmounts the image the tool holds. After error 87, no call reaches the
// virtual disk again.
TEST_F(IsoMount, AfterError87TheVirtualDiskIsNeverAskedAgain)
{
    virtDisk.AttachErrors = {87};
    auto iso = NewIso(kWin10);
    ASSERT_TRUE(iso->Mount(kImage));
    virtDisk.Calls.clear();
    ASSERT_TRUE(iso->Mount(kImage)); // the first is unmounted, then the tool mounts again
    EXPECT_TRUE(virtDisk.Calls.empty());
    EXPECT_EQ(iso->Drive(), "E:");
}

// After a failed attach the handle stays open and is reused for the same file. A different file
// makes the old image detach and close before the new one opens.
TEST_F(IsoMount, TheOpenHandleIsReusedForTheSameFileOnly)
{
    env.Put("D:\\other.iso", IsoBytes());
    virtDisk.AttachErrors = {5};
    auto iso = NewIso(kWin8);
    EXPECT_FALSE(iso->Mount(kImage));
    EXPECT_TRUE(iso->Mount(kImage));
    EXPECT_TRUE(iso->Mount("D:\\other.iso"));
    const std::vector<std::string> calls{
        "open " + kImage, "attach", "attach",             // the handle kept after the failed attach
        "detach",         "close",  "open D:\\other.iso", // the first image goes before the next one
        "attach",
    };
    EXPECT_EQ(virtDisk.Calls, calls);
    EXPECT_EQ(iso->IsoPath(), "D:\\other.iso");
}

// With no volume, the mount fails with error 21, and the handle is closed again.
TEST_F(IsoMount, AVolumeThatNeverArrivesFailsAndDetaches)
{
    virtDisk.Volume.clear();
    auto iso = NewIso(kWin8);
    EXPECT_FALSE(iso->Mount(kImage));
    EXPECT_EQ(iso->LastError(), "Virtual disk error 21");
    EXPECT_EQ(virtDisk.Calls.back(), "close");
    EXPECT_EQ(virtDisk.Open_, 0);
}

// An unmount that fails inside the second Mount keeps E: and clears the image path, and no new
// mount is tried. A later Unmount must still remove the drive.
TEST_F(IsoMount, ADriveThatWillNotGoIsKeptAndStopsTheNextMount)
{
    auto iso = NewIso(kWin7);
    ASSERT_TRUE(iso->Mount(kImage));
    Fault("osfmount.fail");
    EXPECT_FALSE(iso->Mount(kImage));
    EXPECT_EQ(iso->LastError(), "Error: the device could not be created");
    EXPECT_EQ(iso->Drive(), "E:");
    EXPECT_EQ(iso->IsoPath(), "");
    EXPECT_TRUE(iso->Unmount());
    EXPECT_EQ(MountedImage("E:"), "");
}

// C: and D: are already taken and E: to Z: are added, so no letter is free and the tool never
// runs.
TEST_F(IsoMount, EveryLetterTakenMountsNothing)
{
    for (char letter = 'E'; letter <= 'Z'; ++letter)
        env.AddDrive(std::string(1, letter) + ":\\", {});
    // The third argument is true where the tool runs as copies in TempDir with the 64-bit driver,
    // and false where it runs from its own folder.
    TOSFMountClass osf(runner, *config, true);
    EXPECT_FALSE(osf.Mount(kImage));
    EXPECT_EQ(osf.LastError, "No free drive letter");
    EXPECT_TRUE(launcher.CommandLines.empty());
}

// IsoBytes(30000) is too short, so the file is refused before any virtual disk call.
TEST_F(IsoMount, OnlyIsoFilesAreMounted)
{
    env.Put("D:\\short.iso", IsoBytes(30000));
    auto iso = NewIso(kWin10);
    EXPECT_FALSE(iso->Mount("D:\\short.iso"));
    EXPECT_EQ(iso->LastError(), "Not an ISO image");
    EXPECT_TRUE(virtDisk.Calls.empty());
}

// On 64-bit Windows, the tool is copied to TempDir and OSFMount64.sys is copied there under the
// name OSFMount.sys. Mount and unmount use -a and -D with the letter, and the image path is
// quoted.
TEST_F(IsoMount, TheToolRunsAsCopiesInTempDirOn64BitWindows)
{
    TOSFMountClass osf(runner, *config, true);
    ASSERT_TRUE(osf.Mount(kImage)) << osf.LastError;
    EXPECT_EQ(osf.ToolInUse, Temp("OSFMount.com"));
    EXPECT_EQ(env.Get(Temp("OSFMount.sys")), env.Get(Bin("OSFMount64.sys")));
    EXPECT_EQ(osf.Drive, "E:");
    ASSERT_TRUE(osf.Unmount()) << osf.LastError;
    EXPECT_EQ(osf.Drive, "");
    const std::vector<std::string> lines{
        "\"" + Temp("OSFMount.com") + "\" -a -t file -f \"" + kImage + "\" -m E:",
        "\"" + Temp("OSFMount.com") + "\" -D -m E:",
    };
    EXPECT_EQ(launcher.CommandLines, lines);
    // With no drive mounted, Unmount succeeds without launching anything.
    EXPECT_TRUE(osf.Unmount()); // nothing mounted: nothing to do
    EXPECT_EQ(launcher.CommandLines.size(), 2u);

    ASSERT_TRUE(osf.Mount(kImage));
    // Release unmounts and deletes both copies in TempDir.
    osf.Release();
    EXPECT_EQ(osf.Drive, "");
    EXPECT_FALSE(env.FileExists(Temp("OSFMount.com")));
    EXPECT_FALSE(env.FileExists(Temp("OSFMount.sys")));
}

// On 32-bit Windows, the driver and the tool are used from the Bin folder, and nothing is copied
// to TempDir.
TEST_F(IsoMount, On32BitWindowsTheToolRunsInItsFolder)
{
    TOSFMountClass osf(runner, *config, false);
    EXPECT_EQ(osf.DriverPath, Bin("OSFMount.sys"));
    ASSERT_TRUE(osf.Mount(kImage)) << osf.LastError;
    EXPECT_EQ(osf.ToolInUse, Bin("OSFMount.com"));
    EXPECT_FALSE(env.FileExists(Temp("OSFMount.com")));
    EXPECT_TRUE(osf.Unmount());
}

TEST_F(IsoMount, TheToolsAnswers)
{
    const struct {
        const char* label;
        const char* fault;
        const char* error;
    } cases[] = {
        {"error line", "osfmount.fail", "Error: the device could not be created"},
        {"silence", "osfmount.silent", "The tool printed nothing"},
    };
    TOSFMountClass osf(runner, *config, true);
    // Faults build up over the loop; each case checks only the message of its own failure, and no
    // drive is left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fault(c.fault);
        EXPECT_FALSE(osf.Mount(kImage));
        EXPECT_EQ(osf.LastError, c.error);
        EXPECT_EQ(osf.Drive, "");
    }
    // A missing image reaches the tool, and the tool's error line is passed on.
    EXPECT_FALSE(osf.Mount("D:\\missing.iso"));
    EXPECT_EQ(osf.LastError, "Error: cannot open D:\\missing.iso");
    // A quote in the path is refused with "Invalid path or label".
    EXPECT_FALSE(osf.Mount("D:\\a\".iso"));
    EXPECT_EQ(osf.LastError, "Invalid path or label");

    // A failed unmount keeps the drive, so it can be tried again.
    ASSERT_TRUE(osf.Mount(kImage));
    Fault("osfmount.fail");
    EXPECT_FALSE(osf.Unmount());
    EXPECT_EQ(osf.Drive, "E:");
    EXPECT_TRUE(osf.Unmount());
}

// Copies in TempDir are compared with the verified originals before each use and rewritten when
// they differ, both before a mount and before an unmount.
TEST_F(IsoMount, ACopyThatDiffersFromTheVerifiedOriginalIsReplacedBeforeEachUse)
{
    TOSFMountClass osf(runner, *config, true);
    env.Put(Temp("OSFMount.sys"), "a driver left by someone else");
    ASSERT_TRUE(osf.Mount(kImage)) << osf.LastError;
    EXPECT_EQ(env.Get(Temp("OSFMount.sys")), env.Get(Bin("OSFMount64.sys")));

    // Changed while mounted: mended before the unmount runs.
    env.Put(Temp("OSFMount.com"), "a tool left by someone else");
    ASSERT_TRUE(osf.Unmount()) << osf.LastError;
    EXPECT_EQ(env.Get(Temp("OSFMount.com")), env.Get(Bin("OSFMount.com")));

    // A copy that cannot be replaced stops the tool before it runs.
    const std::size_t runs = launcher.CommandLines.size();
    env.RemoveFile(Temp("OSFMount.sys"));
    // A folder where the driver copy must go cannot be replaced by a file, so the check fails and
    // the tool does not run.
    std::filesystem::create_directories(HostPath(Temp("OSFMount.sys")));
    EXPECT_FALSE(osf.Mount(kImage));
    EXPECT_EQ(osf.LastError, "File verify error");
    EXPECT_EQ(launcher.CommandLines.size(), runs);
}

// Damaging either verified file makes Mount fail with "File verify error" without running
// anything; the original content is put back after each case.
TEST_F(IsoMount, DamagedComponentsRunNothing)
{
    for (const char* file : {"OSFMount.com", "OSFMount64.sys"}) {
        SCOPED_TRACE(file);
        const std::string kept = env.Get(Bin(file));
        env.Put(Bin(file), "damaged");
        TOSFMountClass osf(runner, *config, true);
        EXPECT_FALSE(osf.Mount(kImage));
        EXPECT_EQ(osf.LastError, "File verify error");
        env.Put(Bin(file), kept);
    }
    EXPECT_TRUE(launcher.CommandLines.empty());
}

// Release closes even the handle kept after a refused attach. For a mount done by the tool after
// error 87, destroying the object unmounts E: and deletes the copies.
TEST_F(IsoMount, ReleaseUnmountsTheVirtualDiskAndRemovesTheCopies)
{
    virtDisk.AttachErrors = {5};
    auto refused = NewIso(kWin8);
    EXPECT_FALSE(refused->Mount(kImage));
    EXPECT_EQ(virtDisk.Open_, 1); // kept for another try
    refused->Release();
    EXPECT_EQ(virtDisk.Open_, 0);

    auto iso = NewIso(kWin8);
    ASSERT_TRUE(iso->Mount(kImage));
    iso->Release();
    EXPECT_EQ(iso->Drive(), "");
    EXPECT_EQ(virtDisk.Calls.back(), "close");
    EXPECT_EQ(virtDisk.Open_, 0);

    virtDisk.AttachErrors = {87};
    auto viaTool = NewIso(kWin10);
    ASSERT_TRUE(viaTool->Mount(kImage));
    viaTool.reset();
    EXPECT_EQ(launcher.CommandLines.back(), "\"" + Temp("OSFMount.com") + "\" -D -m E:");
    EXPECT_FALSE(env.FileExists(Temp("OSFMount.com")));
}

} // namespace
