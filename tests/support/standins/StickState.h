#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A small model of the sticks the partitioning stand-ins work on, kept in a
// state folder so that the same state is shared by the in-process stand-ins
// and their executables: disks with their partition tables in entry order,
// the hidden boot area at a disk's start, volume contents in host folders,
// and the failures the tests ask for. Sizes are MiB.
struct TStickPartition {
    std::uint64_t Id = 0; // names the volume's host folder
    std::uint64_t StartMiB = 0;
    std::uint64_t SizeMiB = 0;
    std::string FileSystem = "RAW"; // "FAT32", "NTFS", "RAW"
    std::string Label;
    bool Hidden = false;
    char Letter = 0; // 0: none
};

struct TStickArea {
    bool Present = false;
    std::uint64_t PrimarySectors = 0;
    std::uint64_t ExtendedSectors = 0;
    bool Corrupted = false; // fbinst's MBR copy is damaged until restored
    std::vector<std::string> Files; // names inside the area
    std::string Menu; // the menu file's content
};

struct TStickDisk {
    int Number = 0;
    std::uint64_t SizeMiB = 0;
    TStickArea Area;
    std::vector<TStickPartition> Partitions; // partition-table order
};

class TStickState {
public:
    // Reads folder/stick.txt; a missing file is an empty state.
    bool Load(const std::string& folder);
    bool Save() const;

    TStickDisk* Disk(int number);
    TStickDisk& AddDisk(int number, std::uint64_t sizeMiB);
    // A new partition with its empty volume folder and, unless hidden, a letter.
    TStickPartition& AddPartition(TStickDisk& disk, std::uint64_t startMiB, std::uint64_t sizeMiB,
                                  const std::string& fileSystem, const std::string& label, bool hidden);
    void RemovePartition(TStickDisk& disk, size_t index);
    // The host folder holding a partition's files.
    std::string VolumeFolder(const TStickPartition& partition) const;
    // Empties the volume and gives it a new file system.
    void FormatPartition(TStickPartition& partition, const std::string& fileSystem, const std::string& label);
    TStickPartition* ByLetter(char letter, TStickDisk** disk = nullptr);
    char FreeLetter() const;
    // Free space after the partition at index (up to the next one or the end).
    std::uint64_t FreeAfter(const TStickDisk& disk, size_t index) const;
    // Where the first partition may start: after the boot area, else 1 MiB.
    static std::uint64_t FirstUsableMiB(const TStickDisk& disk);

    // Failures: tool ("fbinst", "gdisk", "bootice", "partassist") -> kind ->
    // how many more runs fail (negative: all of them).
    bool TakeFault(const std::string& tool, const std::string& kind);
    void SetFault(const std::string& tool, const std::string& kind, int runs = -1);

    std::string Folder;
    std::vector<TStickDisk> Disks;
    std::map<std::string, int> Faults; // "tool kind" -> runs
    std::uint64_t NextId = 1;
};
