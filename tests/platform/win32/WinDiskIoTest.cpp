#include "platform/win32/WinDiskIo.h"
#include "platform/win32/WinText.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

// None of these tests opens a physical disk or a volume for writing; the
// letters they define point at the null device and are removed again.

namespace {

// A letter that is neither a logical drive nor a defined device, "" if none.
std::string FreeLetter(TWinDiskIo& io)
{
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Y'; letter >= 'G'; --letter) {
        const std::string drive = std::string(1, letter) + ":";
        if (!(drives & (1u << (letter - 'A'))) && io.DosDeviceTarget(drive).empty())
            return drive;
    }
    return {};
}

// Takes a test's letter definitions away even when an assertion ends it early.
class TLetterGuard {
public:
    TLetterGuard(TWinDiskIo& io, std::string letter) : io_(io), letter_(std::move(letter)) {}
    ~TLetterGuard()
    {
        for (int i = 0; i < 4 && !io_.DosDeviceTarget(letter_).empty(); ++i)
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, Widen(letter_).c_str(), nullptr);
    }
    TLetterGuard(const TLetterGuard&) = delete;
    TLetterGuard& operator=(const TLetterGuard&) = delete;

private:
    TWinDiskIo& io_;
    std::string letter_;
};

TEST(WinDiskIo, DefinesAndRemovesExactlyItsOwnLetter)
{
    TWinDiskIo io;
    const std::string letter = FreeLetter(io);
    ASSERT_FALSE(letter.empty());
    TLetterGuard guard(io, letter);
    const std::string target = "\\Device\\Null";

    ASSERT_TRUE(io.DefineLetter(letter, target)) << GetLastError();
    EXPECT_EQ(io.DosDeviceTarget(letter), target);
    EXPECT_EQ(io.DosDeviceTarget(letter + "\\"), target);

    // Another target is not this program's mapping: the letter keeps its own.
    EXPECT_FALSE(io.UndefineLetter(letter, "\\Device\\Harddisk9\\Partition9"));
    EXPECT_EQ(io.DosDeviceTarget(letter), target);
    // Without a target nothing would be exact, so nothing is removed.
    EXPECT_FALSE(io.UndefineLetter(letter, ""));
    EXPECT_EQ(io.DosDeviceTarget(letter), target);

    EXPECT_TRUE(io.UndefineLetter(letter, target)) << GetLastError();
    EXPECT_EQ(io.DosDeviceTarget(letter), "");
    EXPECT_FALSE(io.UndefineLetter(letter, target));
}

TEST(WinDiskIo, RefusesTextsThatNameNoLetter)
{
    TWinDiskIo io;
    for (const char* letter : {"", "1:", "Volume", "\\Device\\Null", "C:\\Windows"}) {
        SCOPED_TRACE(letter);
        EXPECT_FALSE(io.DefineLetter(letter, "\\Device\\Null"));
        EXPECT_FALSE(io.UndefineLetter(letter, "\\Device\\Null"));
        EXPECT_EQ(io.DosDeviceTarget(letter), "");
        EXPECT_FALSE(io.DeleteMountPoint(letter));
    }
}

TEST(WinDiskIo, ExtentsOfWhatIsNoVolumeAreEmpty)
{
    TWinDiskIo io;
    TTempFolder temp;
    const std::string file = temp.Write("plain.bin", "not a volume");
    const std::string missing = FreeLetter(io);
    ASSERT_FALSE(missing.empty());
    for (const std::string& path : {file, temp.Path(), temp.Path() + "\\", missing,
                                    std::string("\\\\.\\HarddiskVolume250"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(io.VolumeExtents(path).empty());
        // Volume numbers have gaps: a missing one must not end a search.
        EXPECT_FALSE(io.LastExtentsNoDevice());
    }
}

TEST(WinDiskIo, VolumeInformationOfTheSystemDrive)
{
    TWinDiskIo io;
    TVolumeInformation info;
    ASSERT_TRUE(io.VolumeInformation("C:\\", info));
    EXPECT_FALSE(info.FileSystem.empty());
    TVolumeInformation again;
    ASSERT_TRUE(io.VolumeInformation("C:", again));
    EXPECT_EQ(again.FileSystem, info.FileSystem);
    EXPECT_EQ(again.Serial, info.Serial);
    EXPECT_EQ(again.Label, info.Label);

    const std::string missing = FreeLetter(io);
    ASSERT_FALSE(missing.empty());
    TVolumeInformation none;
    none.FileSystem = "stale";
    EXPECT_FALSE(io.VolumeInformation(missing + "\\", none));
    EXPECT_EQ(none.FileSystem, "");
}

TEST(WinDiskIo, VolumesAreVolumeGuidPaths)
{
    TWinDiskIo io;
    for (const std::string& volume : io.Volumes()) {
        SCOPED_TRACE(volume);
        EXPECT_EQ(volume.rfind("\\\\?\\Volume{", 0), 0u);
        EXPECT_EQ(volume.back(), '\\');
        for (const std::string& root : io.VolumeRoots(volume)) {
            ASSERT_EQ(root.size(), 3u);
            EXPECT_EQ(root.substr(1), ":\\");
        }
    }
}

TEST(WinDiskIo, ADiskNumberWithoutADeviceIsNotPresent)
{
    // A query-only open, as for a pulled stick: no access to any disk.
    TWinDiskIo io;
    EXPECT_FALSE(io.DiskPresent(97));
}

TEST(WinDiskIo, CheckOfAMissingDriveFailsBeforeTheLibrary)
{
    TWinDiskIo io;
    const std::string missing = FreeLetter(io);
    ASSERT_FALSE(missing.empty());
    struct TCase {
        std::string Root, Message;
    };
    const TCase cases[] = {
        {missing + "\\", "Invalid Drive Specification: " + missing + "\\"},
        {"?:\\", "Invalid Drive Specification: ?:\\"},
        {"", "Invalid Drive Specification: "},
        {"C:\\Windows", "Invalid Drive Specification: C:\\Windows"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Root);
        std::string message;
        EXPECT_EQ(io.CheckVolume(c.Root, message), TCheckOutcome::Failed);
        EXPECT_EQ(message, c.Message);
    }
}

} // namespace

TEST(WinDiskIo, SectorSizeAndVolumeStartOfWhatIsThereAndWhatIsNot)
{
    TWinDiskIo io;
    EXPECT_GT(io.BytesPerSector("C:\\"), 0u);
    const std::string missing = FreeLetter(io);
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ(io.BytesPerSector(missing + "\\"), 0u);
    std::vector<std::uint8_t> data{1};
    EXPECT_FALSE(io.ReadVolumeStart(missing, 512, data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(io.ReadVolumeStart("", 512, data));
}
