/*
 * Keeps a model of virtual disks in a line-based text file, stick.txt, inside a state folder and
 * edits it in memory. Load replaces the folder, the disks and the faults, and Save writes them all
 * back, so a caller loads, changes the state through AddDisk, AddPartition, RemovePartition or
 * FormatPartition, then saves for another process to see it. Each partition's contents live in a
 * host folder named by its Id under volumes, created and removed together with its table entry.
 * Fault counters keyed by "tool kind" are used up by TakeFault. NextId is saved too, so a reloaded
 * state keeps handing out new ids.
 */
#include "StickState.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The bytes are taken as UTF-8 through std::u8string, so non-ASCII folder and label names are not
// read in the narrow code page.
fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Labels may hold blanks; "-" stands for an empty one.
std::string Word(const std::string& text) { return text.empty() ? "-" : text; }
// A label written as "-" therefore reads back as empty.
std::string Unword(const std::string& text) { return text == "-" ? std::string() : text; }

} // namespace

// Clears the old state first and returns true in every case, so a missing or unreadable file gives
// an empty state rather than an error.
bool TStickState::Load(const std::string& folder)
{
    Folder = folder;
    Disks.clear();
    Faults.clear();
    std::ifstream in(U8(folder) / "stick.txt");
    if (!in)
        return true;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "fault") {
            std::string tool, what;
            int runs = -1;
            words >> tool >> what >> runs;
            // For example "fault gdisk write 2" gives the key "gdisk write" with 2 runs left, as
            // Save writes it.
            Faults[tool + " " + what] = runs;
        } else if (kind == "next") {
            words >> NextId;
        } else if (kind == "disk") {
            TStickDisk disk;
            words >> disk.Number >> disk.SizeMiB;
            Disks.push_back(disk);
        } else if (Disks.empty()) {
            continue;
        } else if (kind == "area") {
            TStickArea& area = Disks.back().Area;
            area.Present = true;
            words >> area.PrimarySectors >> area.ExtendedSectors >> area.Corrupted;
        } else if (kind == "areafile") {
            std::string name;
            // The rest of the line, with only its leading blanks skipped, so names may hold
            // blanks.
            std::getline(words >> std::ws, name);
            Disks.back().Area.Files.push_back(name);
        } else if (kind == "menu") {
            std::string menu;
            std::getline(words >> std::ws, menu);
            Disks.back().Area.Menu = menu;
        } else if (kind == "part") {
            TStickPartition p;
            std::string letter, label;
            words >> p.Id >> p.StartMiB >> p.SizeMiB >> p.FileSystem >> p.Hidden >> letter;
            // The label is the rest of the line and may hold blanks; a letter of "-" means none,
            // otherwise its first character is used.
            std::getline(words >> std::ws, label);
            p.Letter = letter == "-" ? 0 : letter[0];
            p.Label = Unword(label);
            Disks.back().Partitions.push_back(p);
        }
    }
    return true;
}

// Writes next first, then each disk followed by its area and partitions, because Load attaches
// those lines to the disk read last. The file is truncated, and the result is the stream's state
// after writing.
bool TStickState::Save() const
{
    std::error_code error;
    fs::create_directories(U8(Folder), error);
    std::ofstream out(U8(Folder) / "stick.txt", std::ios::trunc);
    out << "next " << NextId << "\n";
    for (const auto& disk : Disks) {
        out << "disk " << disk.Number << " " << disk.SizeMiB << "\n";
        if (disk.Area.Present) {
            out << "area " << disk.Area.PrimarySectors << " " << disk.Area.ExtendedSectors << " "
                << disk.Area.Corrupted << "\n";
            for (const auto& name : disk.Area.Files)
                out << "areafile " << name << "\n";
            // An empty menu writes no line, so no menu and an empty menu read back the same.
            if (!disk.Area.Menu.empty())
                out << "menu " << disk.Area.Menu << "\n";
        }
        for (const auto& p : disk.Partitions)
            out << "part " << p.Id << " " << p.StartMiB << " " << p.SizeMiB << " " << p.FileSystem << " " << p.Hidden
                << " " << (p.Letter ? std::string(1, p.Letter) : "-") << " " << Word(p.Label) << "\n";
    }
    for (const auto& [key, runs] : Faults)
        out << "fault " << key << " " << runs << "\n";
    return static_cast<bool>(out);
}

// Returns the first disk with that number, or null. The pointer points into Disks, so a later
// AddDisk may move it.
TStickDisk* TStickState::Disk(int number)
{
    for (auto& disk : Disks)
        if (disk.Number == number)
            return &disk;
    return nullptr;
}

// Duplicate numbers are not checked; Disk would then find the earlier one.
TStickDisk& TStickState::AddDisk(int number, std::uint64_t sizeMiB)
{
    TStickDisk disk;
    disk.Number = number;
    disk.SizeMiB = sizeMiB;
    Disks.push_back(disk);
    return Disks.back();
}

TStickPartition& TStickState::AddPartition(TStickDisk& disk, std::uint64_t startMiB, std::uint64_t sizeMiB,
                                           const std::string& fileSystem, const std::string& label, bool hidden)
{
    TStickPartition p;
    p.Id = NextId++;
    p.StartMiB = startMiB;
    p.SizeMiB = sizeMiB;
    p.FileSystem = fileSystem;
    p.Label = label;
    p.Hidden = hidden;
    // FreeLetter gives 0 once G to Z are all taken, so a visible partition may end up with no
    // letter.
    p.Letter = hidden ? 0 : FreeLetter();
    std::error_code error;
    fs::create_directories(U8(VolumeFolder(p)), error);
    disk.Partitions.push_back(p);
    return disk.Partitions.back();
}

// The index must be valid. The folder is removed before the entry is erased because its path needs
// the partition's Id; later entries move down by one.
void TStickState::RemovePartition(TStickDisk& disk, size_t index)
{
    std::error_code error;
    fs::remove_all(U8(VolumeFolder(disk.Partitions[index])), error);
    disk.Partitions.erase(disk.Partitions.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string TStickState::VolumeFolder(const TStickPartition& partition) const
{
    // For example, Folder "/s" and Id 3 give "/s/volumes/3".
    const auto path = (U8(Folder) / "volumes" / std::to_string(partition.Id)).u8string();
    return std::string(path.begin(), path.end());
}

void TStickState::FormatPartition(TStickPartition& partition, const std::string& fileSystem, const std::string& label)
{
    std::error_code error;
    // Old contents are deleted, and Id, letter and position stay as they were.
    fs::remove_all(U8(VolumeFolder(partition)), error);
    fs::create_directories(U8(VolumeFolder(partition)), error);
    partition.FileSystem = fileSystem;
    partition.Label = label;
}

// Letters are compared without regard to case, and unlettered partitions are skipped, so a letter
// of 0 never matches; owner is set only when a partition is found.
TStickPartition* TStickState::ByLetter(char letter, TStickDisk** owner)
{
    for (auto& disk : Disks)
        for (auto& p : disk.Partitions)
            if (p.Letter && std::toupper(static_cast<unsigned char>(p.Letter)) ==
                                std::toupper(static_cast<unsigned char>(letter))) {
                if (owner)
                    *owner = &disk;
                return &p;
            }
    return nullptr;
}

// Returns 0 when all 20 letters are in use.
char TStickState::FreeLetter() const
{
    // The letters below stand for the host's own drives.
    for (char letter = 'G'; letter <= 'Z'; ++letter) {
        bool used = false;
        for (const auto& disk : Disks)
            for (const auto& p : disk.Partitions)
                used = used || p.Letter == letter;
        if (!used)
            return letter;
    }
    return 0;
}

// The end is the smallest start beyond this partition's start, else the disk size, whatever the
// table order. For example, on a 1000 MiB disk, a partition at 1 of size 100 with the next at 300
// gives 300 − 101 = 199; overlaps give 0.
std::uint64_t TStickState::FreeAfter(const TStickDisk& disk, size_t index) const
{
    const TStickPartition& p = disk.Partitions[index];
    std::uint64_t end = disk.SizeMiB;
    for (const auto& other : disk.Partitions)
        if (other.StartMiB > p.StartMiB)
            end = std::min(end, other.StartMiB);
    const std::uint64_t last = p.StartMiB + p.SizeMiB;
    return end > last ? end - last : 0;
}

std::uint64_t TStickState::FirstUsableMiB(const TStickDisk& disk)
{
    if (!disk.Area.Present)
        return 1;
    // Sectors are 512 bytes, 2048 to a MiB, and the division truncates: 2048 + 4096 gives 3, 3000
    // gives 1.
    return (disk.Area.PrimarySectors + disk.Area.ExtendedSectors) / 2048;
}

// A count of 0 is used up. A positive count is decremented, and a negative one fails every time
// without changing. Only memory changes, so Save is needed for other processes to see it.
bool TStickState::TakeFault(const std::string& tool, const std::string& kind)
{
    auto it = Faults.find(tool + " " + kind);
    if (it == Faults.end() || it->second == 0)
        return false;
    if (it->second > 0)
        --it->second;
    return true;
}

void TStickState::SetFault(const std::string& tool, const std::string& kind, int runs)
{
    Faults[tool + " " + kind] = runs;
}
