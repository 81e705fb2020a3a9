/*
 * Backs the fake environment with real files. Each drive letter added is mapped with MapHostDrive
 * to its own subfolder of one private temporary folder, and every Windows path is turned into its
 * host file by HostPath before std::filesystem touches it. Drive properties come from a per-letter
 * table, in which unknown letters read as not ready, not fixed and not writable. Versions,
 * shortcuts and carried resources are looked up in public maps the test fills. One counter names
 * both temporary folders and temporary files.
 */
#include "support/FakeAppEnvironment.h"

#include "base/SampledDigest.h"
#include "base/Text.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeFileSystem.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Resolves a Windows path to its host file through the letter mappings registered by AddDrive.
fs::path Host(const std::string& path) { return fs::path(TTempFolder::ToU8(HostPath(path))); }

// Upper-cases a lowercase ASCII first character, e.g. "d:\\x" gives 'D'. An empty path gives ' ',
// which matches no drive.
char Letter(const std::string& path)
{
    const char c = path.empty() ? ' ' : path[0];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// Every environment starts with C: having 10 GiB (10 << 30 bytes) available.
TFakeAppEnvironment::TFakeAppEnvironment() { AddDrive("C:\\", TDrive{.Available = 10ull << 30}); }

TFakeAppEnvironment::~TFakeAppEnvironment()
{
    // Mapping each letter to an empty folder removes it, so later environments do not see stale
    // drives.
    for (const auto& [letter, drive] : drives_)
        MapHostDrive(letter, "");
}

// Each letter gets a subfolder named after it. Adding a letter again overwrites its properties,
// but its root is appended to order_ a second time.
void TFakeAppEnvironment::AddDrive(const std::string& root, TDrive drive)
{
    const char letter = Letter(root);
    const std::string folder = host_.Path(std::string(1, letter));
    fs::create_directories(fs::path(TTempFolder::ToU8(folder)));
    MapHostDrive(letter, folder);
    drives_[letter] = drive;
    order_.push_back(std::string(1, letter) + ":\\");
}

void TFakeAppEnvironment::Put(const std::string& path, const std::string& bytes)
{
    // Missing parent folders are created first, so tests can place a file anywhere.
    fs::create_directories(Host(path).parent_path());
    std::ofstream(Host(path), std::ios::binary | std::ios::trunc) << bytes;
}

// A missing or unreadable file comes back as an empty string, just like an empty file.
std::string TFakeAppEnvironment::Get(const std::string& path)
{
    std::string bytes;
    ReadFile(path, bytes);
    return bytes;
}

// Removes write permission for owner, group and others; IsReadOnly looks only at the owner bit.
void TFakeAppEnvironment::MakeReadOnly(const std::string& path)
{
    fs::permissions(Host(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

bool TFakeAppEnvironment::IsReadOnly(const std::string& path)
{
    return (fs::status(Host(path)).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Looks up the Versions map case-insensitively. A version is returned only while the file really
// exists.
std::string TFakeAppEnvironment::FileVersion(const std::string& file)
{
    for (const auto& [name, version] : Versions) {
        if (SameText(name, file))
            return FileExists(file) ? version : std::string();
    }
    return {};
}

bool TFakeAppEnvironment::CreateFolder(const std::string& folder)
{
    std::error_code error;
    // create_directory returns false for a folder that already exists. CreateTempFolder relies on
    // this to skip names already taken.
    return fs::create_directory(Host(folder), error) && !error;
}

// Succeeds whenever the folder exists afterwards, including when it already did.
bool TFakeAppEnvironment::ForceFolder(const std::string& folder)
{
    std::error_code error;
    fs::create_directories(Host(folder), error);
    return fs::is_directory(Host(folder), error);
}

bool TFakeAppEnvironment::RemoveFile(const std::string& file)
{
    std::error_code error;
    // Only regular files are removed; a folder path yields false.
    return fs::is_regular_file(Host(file), error) && fs::remove(Host(file), error);
}

bool TFakeAppEnvironment::CopyFileOver(const std::string& source, const std::string& destination)
{
    std::error_code error;
    return fs::copy_file(Host(source), Host(destination), fs::copy_options::overwrite_existing, error) && !error;
}

bool TFakeAppEnvironment::ReadFile(const std::string& file, std::string& bytes)
{
    std::ifstream in(Host(file), std::ios::binary);
    if (!in)
        return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    bytes = buffer.str();
    return true;
}

bool TFakeAppEnvironment::WriteFile(const std::string& file, const std::string& bytes)
{
    // A read-only drive takes no writes.
    const auto drive = drives_.find(Letter(file));
    if (drive != drives_.end() && !drive->second.Writable)
        return false;
    std::error_code error;
    // Write permission is restored on an existing file first, so files made read-only by
    // MakeReadOnly are still overwritten. Only the drive's Writable flag refuses a write.
    if (fs::exists(Host(file), error))
        fs::permissions(Host(file), fs::perms::owner_write, fs::perm_options::add, error);
    std::ofstream out(Host(file), std::ios::binary | std::ios::trunc);
    out << bytes;
    out.flush();
    // The stream state after the flush is false if opening or writing failed.
    return static_cast<bool>(out);
}

// Hashes the host file directly through HostPath.
std::string TFakeAppEnvironment::FileHash(const std::string& file) { return SampledFileDigest(HostPath(file)); }

// Tries C:\Temp\vlt1, vlt2 and so on until a folder is newly created, and returns it with a
// trailing backslash.
std::string TFakeAppEnvironment::CreateTempFolder()
{
    for (;;) {
        const std::string folder = "C:\\Temp\\vlt" + std::to_string(++temps_);
        ForceFolder("C:\\Temp");
        if (CreateFolder(folder))
            return folder + "\\";
    }
}

std::string TFakeAppEnvironment::TempFileName()
{
    // As the system names them: a hexadecimal number and ".tmp"; the file is not kept.
    char name[16];
    // E.g. with the counter moving to 10 the name is "A.tmp", giving C:\Temp\A.tmp.
    std::snprintf(name, sizeof name, "%X.tmp", static_cast<unsigned>(++temps_));
    return std::string("C:\\Temp\\") + name;
}

void TFakeAppEnvironment::DeleteTree(const std::string& folder)
{
    std::error_code error;
    fs::remove_all(Host(folder), error);
}

// Case-insensitive lookup in Shortcuts; an unknown link gives an empty target.
std::string TFakeAppEnvironment::ShortcutTarget(const std::string& linkFile)
{
    for (const auto& [link, target] : Shortcuts) {
        if (SameText(link, linkFile))
            return target;
    }
    return {};
}

bool TFakeAppEnvironment::FileExists(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(Host(path), error);
}

bool TFakeAppEnvironment::DirectoryExists(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(Host(path), error);
}

// Appends to entries without clearing them, keeping names that match the mask under WildcardMatch.
// A folder that cannot be opened gives false.
bool TFakeAppEnvironment::ListDirectory(const std::string& folder, const std::string& mask,
                                        std::vector<TDirEntry>& entries)
{
    std::error_code error;
    fs::directory_iterator it(Host(folder), error);
    if (error)
        return false;
    for (const auto& entry : it) {
        const auto name8 = entry.path().filename().u8string();
        const std::string name(name8.begin(), name8.end());
        if (WildcardMatch(mask, name))
            entries.push_back(TDirEntry{name, entry.is_directory()});
    }
    return true;
}

TFakeAppEnvironment::TDrive TFakeAppEnvironment::DriveOf(const std::string& path)
{
    const auto it = drives_.find(Letter(path));
    // Letters never added read as not ready, not fixed and not writable, with nothing available.
    return it == drives_.end() ? TDrive{.Ready = false, .Fixed = false, .Writable = false} : it->second;
}

bool TFakeAppEnvironment::DriveReady(const std::string& drive) { return DriveOf(drive).Ready; }

bool TFakeAppEnvironment::IsFixed(const std::string& drive) { return DriveOf(drive).Fixed; }

bool TFakeAppEnvironment::FreeSpace(const std::string& drive, std::uint64_t& available, std::uint64_t& total,
                                    std::uint64_t& totalFree)
{
    // All three figures are the drive's single Available value. They are set even when the drive
    // is not ready and false is returned.
    available = total = totalFree = DriveOf(drive).Available;
    return DriveOf(drive).Ready;
}

bool TFakeAppEnvironment::IsWritable(const std::string& folder)
{
    // Writable only when the drive allows writes and the folder already exists.
    return DriveOf(folder).Writable && DirectoryExists(folder);
}

// Goes through WriteFile, so a read-only drive refuses the extraction. An unknown resource gives
// false.
bool TFakeAppEnvironment::Extract(const std::string& name, const std::string& file)
{
    const auto it = Carried.find(name);
    return it != Carried.end() && WriteFile(file, it->second);
}
