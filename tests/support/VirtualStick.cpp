/*
 * Keeps a model of disks, partitions, drive-letter devices and injected faults in a line-based
 * state.txt inside one folder, with a "volumeN" folder for each volume. Load parses the file into
 * a TStickState. Save writes the model back by rename and brings the volume folders in line with
 * it. Update runs Load, a change and Save in turn. TStickState's lookups find partitions by volume
 * number, letter or device path, and Stick, FixedDisk, AddMbr and AddGpt build disks and
 * partitions whose numbers, serials and ids are derived from their position and from the model.
 */
#include "support/VirtualStick.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::string& utf8)
{
    // Building from u8string makes the bytes count as UTF-8 rather than as the narrow locale
    // encoding.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Flag(bool value)
{
    return value ? "1" : "0";
}

std::uint64_t Number(const std::string& text)
{
    try {
        // Base 0 accepts decimal, 0x hex and leading-0 octal, so "0x1A" gives 26; text that does
        // not parse gives 0 instead of throwing.
        return std::stoull(text, nullptr, 0);
    } catch (...) {
        return 0;
    }
}

std::string StyleText(std::uint32_t style)
{
    // Style 0 is written as mbr, 1 as gpt, and anything else as raw; StyleOf maps these back and
    // reads any unknown word as 2.
    return style == 0 ? "mbr" : style == 1 ? "gpt" : "raw";
}

std::uint32_t StyleOf(const std::string& text)
{
    return text == "mbr" ? 0 : text == "gpt" ? 1 : 2;
}

// The head's bytes as hex pairs, so any byte survives the line-based file.
std::string HexBytes(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // High nibble first, so byte 0xA5 becomes "a5".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string BytesOfHex(const std::string& hex)
{
    std::string bytes;
    // Digits are read two at a time, so an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

void SetDiskKey(TStickDisk& disk, const std::string& key, const std::string& value)
{
    // Unknown keys are ignored, and a flag is true only for the exact value "1".
    if (key == "vendor")
        disk.Vendor = value;
    else if (key == "product")
        disk.Product = value;
    else if (key == "revision")
        disk.Revision = value;
    else if (key == "bus")
        disk.BusType = static_cast<std::uint32_t>(Number(value));
    else if (key == "removable")
        disk.Removable = value == "1";
    else if (key == "size")
        disk.Size = Number(value);
    else if (key == "responds")
        disk.Responds = value == "1";
    else if (key == "inuse")
        disk.InUse = value == "1";
    else if (key == "hextext")
        disk.HexText = value == "1";
    else if (key == "style")
        disk.Style = StyleOf(value);
    else if (key == "signature")
        disk.Signature = static_cast<std::uint32_t>(Number(value));
    else if (key == "diskid")
        disk.DiskId = value;
    else if (key == "head")
        disk.Head = BytesOfHex(value);
    else if (key == "prevhead")
        disk.PreviousHead = BytesOfHex(value);
    else if (key == "boot")
        disk.BootArea.Present = value == "1";
    else if (key == "boot.primary")
        disk.BootArea.PrimarySectors = Number(value);
    else if (key == "boot.extended")
        disk.BootArea.ExtendedSectors = Number(value);
    else if (key == "boot.corrupted")
        disk.BootArea.Corrupted = value == "1";
    else if (key == "boot.file") {
        // "p|e,<bytes>,<name>"; the name may hold commas.
        const auto first = value.find(',');
        const auto second = first == std::string::npos ? first : value.find(',', first + 1);
        // Both commas must be present or the entry is dropped; "e,512,a,b.bin" gives an
        // extended-area file of 512 bytes named "a,b.bin".
        if (second != std::string::npos)
            disk.BootArea.Files.push_back({value.substr(0, first) == "e",
                                           Number(value.substr(first + 1, second - first - 1)),
                                           value.substr(second + 1)});
    }
}

void SetPartitionKey(TStickPartition& p, const std::string& key, const std::string& value)
{
    // As with disk keys, unknown keys are ignored and a value that does not parse becomes 0.
    if (key == "offset")
        p.Offset = static_cast<std::int64_t>(Number(value));
    else if (key == "length")
        p.Length = static_cast<std::int64_t>(Number(value));
    else if (key == "number")
        p.Number = static_cast<std::uint32_t>(Number(value));
    else if (key == "type")
        p.MbrType = static_cast<std::uint8_t>(Number(value));
    else if (key == "active")
        p.Active = value == "1";
    else if (key == "gpttype")
        p.GptType = value;
    else if (key == "gptid")
        p.GptId = value;
    else if (key == "name")
        p.Name = value;
    else if (key == "attributes")
        p.Attributes = Number(value);
    else if (key == "volume")
        p.Volume = static_cast<std::uint32_t>(Number(value));
    else if (key == "fs")
        p.FileSystem = value;
    else if (key == "label")
        p.Label = value;
    else if (key == "serial")
        p.Serial = static_cast<std::uint32_t>(Number(value));
    else if (key == "free")
        p.Free = Number(value);
    else if (key == "letter")
        p.Letter = value;
    else if (key == "held")
        p.Held = value == "1";
    else if (key == "bootsector")
        p.BootSector = value;
}

std::string UpperLetter(const std::string& letter)
{
    // Keeps at most two characters and uppercases the first, so "e:\\" and "E:" both give "E:".
    std::string text = letter.substr(0, 2);
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// A volume number unused by the model and by the disk being built (which may
// not be in the model yet).
std::uint32_t NextVolume(const TStickState& state, const TStickDisk& disk)
{
    // Starts one above the model's highest volume, then moves past any volume already given on
    // this disk, so two partitions added before the disk is stored never share a number.
    std::uint32_t next = state.NewVolumeNumber();
    for (const auto& p : disk.Partitions)
        next = std::max(next, p.Volume + 1);
    return next;
}

} // namespace

TStickDisk* TStickState::Disk(std::uint32_t number)
{
    // Returns the first disk with this number, or null.
    for (auto& disk : Disks) {
        if (disk.Number == number)
            return &disk;
    }
    return nullptr;
}

TStickPartition* TStickState::Volume(std::uint32_t n, TStickDisk** owner)
{
    for (auto& disk : Disks) {
        for (auto& p : disk.Partitions) {
            // Volume 0 marks a partition without a volume, so a lookup of 0 never matches.
            if (n != 0 && p.Volume == n) {
                if (owner)
                    *owner = &disk;
                return &p;
            }
        }
    }
    return nullptr;
}

TStickPartition* TStickState::ByLetter(const std::string& letter, TStickDisk** owner)
{
    const std::string wanted = UpperLetter(letter);
    // Anything shorter than two characters cannot name a drive.
    if (wanted.size() != 2)
        return nullptr;
    for (auto& disk : Disks) {
        for (auto& p : disk.Partitions) {
            // A partition without a volume is skipped even when it has a letter.
            if (p.Volume != 0 && UpperLetter(p.Letter) == wanted) {
                if (owner)
                    *owner = &disk;
                return &p;
            }
        }
    }
    return nullptr;
}

TStickPartition* TStickState::AtDevice(const std::string& device, TStickDisk** owner)
{
    const std::string marker = "HarddiskVolume";
    // In names like "\\Device\\HarddiskVolume12", strtoul reads the digits after the marker and
    // stops at the first non-digit, giving 12.
    if (const auto at = device.find(marker); at != std::string::npos)
        return Volume(
            static_cast<std::uint32_t>(std::strtoul(device.c_str() + at + marker.size(), nullptr, 10)),
            owner);
    if (device.rfind("\\\\?\\Volume{", 0) == 0) {
        for (auto& d : Disks) {
            for (auto& p : d.Partitions) {
                // The device only has to be a prefix of the full GUID path, so the form without
                // the trailing backslash matches too.
                if (p.Volume != 0 && StickVolumeGuidPath(p.Volume).rfind(device, 0) == 0) {
                    if (owner)
                        *owner = &d;
                    return &p;
                }
            }
        }
        return nullptr;
    }
    unsigned diskNumber = 0;
    unsigned partition = 0;
    // Partition 0 is rejected, so MBR containers, whose Number is 0, cannot be reached through
    // this form.
    if (std::sscanf(device.c_str(), "\\Device\\Harddisk%u\\Partition%u", &diskNumber, &partition) != 2 ||
        partition == 0)
        return nullptr;
    TStickDisk* d = Disk(diskNumber);
    if (!d)
        return nullptr;
    for (auto& p : d->Partitions) {
        if (p.Number == partition) {
            if (owner)
                *owner = d;
            return &p;
        }
    }
    return nullptr;
}

TStickPartition* TStickState::AtLetter(const std::string& letter, TStickDisk** owner)
{
    const std::string drive = UpperLetter(letter);
    // Only a letter followed by ':' counts.
    if (drive.size() != 2 || drive[1] != ':')
        return nullptr;
    // A volume's own letter wins; otherwise a letter listed in Devices is followed to its device
    // path and resolved by AtDevice.
    if (TStickPartition* p = ByLetter(drive, owner))
        return p;
    const auto it = Devices.find(drive);
    return it == Devices.end() ? nullptr : AtDevice(it->second, owner);
}

std::uint32_t TStickState::NewVolumeNumber() const
{
    // One above the highest volume in use: volumes 1 and 4 give 5, and gaps are never reused.
    std::uint32_t highest = 0;
    for (const auto& disk : Disks) {
        for (const auto& p : disk.Partitions)
            highest = std::max(highest, p.Volume);
    }
    return highest + 1;
}

void TStickState::Renumber(TStickDisk& disk)
{
    // Numbers run 1, 2, ... in list order, not by offset; on an MBR disk a container gets 0 and
    // uses no number, so primary, extended, logical become 1, 0, 2.
    std::uint32_t next = 1;
    for (auto& p : disk.Partitions)
        p.Number = p.IsContainer() && disk.Style == 0 ? 0 : next++;
}

bool TStickState::Fail(const std::string& operation)
{
    // Faults holds how many more times an operation fails. Each failing call uses one, and the
    // entry is erased when it reaches zero; a missing or non-positive count never fails.
    const auto it = Faults.find(operation);
    if (it == Faults.end() || it->second <= 0)
        return false;
    if (--it->second == 0)
        Faults.erase(it);
    return true;
}

std::string StickVolumeGuidPath(std::uint32_t n)
{
    char text[64];
    // The volume number fills the last twelve digits, zero-padded, so each volume gets its own
    // GUID path ending in a backslash.
    std::snprintf(text, sizeof text, "\\\\?\\Volume{5E1C0000-0000-4000-8000-%012u}\\", n);
    return text;
}

TVirtualStick::TVirtualStick(std::string folder) : folder_(std::move(folder))
{
    std::error_code error;
    // Errors are ignored; the folder may already exist.
    fs::create_directories(PathOf(folder_), error);
}

TStickState TVirtualStick::Load() const
{
    TStickState state;
    // A missing file yields no lines, so Load then returns an empty model with default settings.
    std::ifstream in(PathOf(folder_) / "state.txt", std::ios::binary);
    std::string line;
    enum { None, Disk, Partition, Devices, Faults, Settings } section = None;
    while (std::getline(in, line)) {
        // Files written with CRLF line ends read the same as LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const std::string name = line.substr(1, line.find(']') - 1);
            if (name.rfind("disk ", 0) == 0) {
                state.Disks.emplace_back();
                // "[disk 3]" starts a disk numbered 3; keys that follow go to this disk until the
                // next section.
                state.Disks.back().Number = static_cast<std::uint32_t>(Number(name.substr(5)));
                section = Disk;
            } else if (name == "partition" && !state.Disks.empty()) {
                state.Disks.back().Partitions.emplace_back();
                section = Partition;
            } else {
                section = name == "devices"    ? Devices
                          : name == "faults"   ? Faults
                          : name == "settings" ? Settings
                                               : None;
            }
            continue;
        }
        // Lines without '=' are skipped; the key ends at the first '=', so a value may itself
        // contain '='.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        switch (section) {
        case Disk:
            SetDiskKey(state.Disks.back(), key, value);
            break;
        case Partition:
            SetPartitionKey(state.Disks.back().Partitions.back(), key, value);
            break;
        case Devices:
            // Device letters are normalised as lookups expect, so "e:" and "E:" share one entry.
            state.Devices[UpperLetter(key)] = value;
            break;
        case Faults:
            state.Faults[key] = static_cast<int>(Number(value));
            break;
        case Settings:
            if (key == "checklib")
                state.CheckLibrary = value == "1";
            break;
        case None:
            break;
        }
    }
    return state;
}

bool TVirtualStick::Save(const TStickState& state) const
{
    // The whole text is built in memory first, so nothing is written until it is complete.
    std::ostringstream out;
    out << "# virtual disks\n";
    // Collects the volume numbers in use, which decide the volume folders to create and keep.
    std::set<std::uint32_t> volumes;
    for (const auto& d : state.Disks) {
        out << "[disk " << d.Number << "]\n"
            << "vendor=" << d.Vendor << "\nproduct=" << d.Product << "\nrevision=" << d.Revision
            << "\nbus=" << d.BusType << "\nremovable=" << Flag(d.Removable) << "\nsize=" << d.Size
            << "\nresponds=" << Flag(d.Responds) << "\ninuse=" << Flag(d.InUse)
            << "\nhextext=" << Flag(d.HexText) << "\nstyle=" << StyleText(d.Style)
            << "\nsignature=" << d.Signature << "\ndiskid=" << d.DiskId << "\nhead=" << HexBytes(d.Head)
            << "\nprevhead=" << HexBytes(d.PreviousHead) << "\nboot=" << Flag(d.BootArea.Present)
            << "\nboot.primary=" << d.BootArea.PrimarySectors
            << "\nboot.extended=" << d.BootArea.ExtendedSectors
            << "\nboot.corrupted=" << Flag(d.BootArea.Corrupted) << "\n";
        for (const auto& f : d.BootArea.Files)
            out << "boot.file=" << (f.Extended ? "e" : "p") << "," << f.Bytes << "," << f.Name << "\n";
        for (const auto& p : d.Partitions) {
            out << "[partition]\noffset=" << p.Offset << "\nlength=" << p.Length << "\nnumber=" << p.Number
                << "\ntype=" << static_cast<unsigned>(p.MbrType) << "\nactive=" << Flag(p.Active)
                << "\ngpttype=" << p.GptType << "\ngptid=" << p.GptId << "\nname=" << p.Name
                << "\nattributes=" << p.Attributes << "\nvolume=" << p.Volume << "\nfs=" << p.FileSystem
                << "\nlabel=" << p.Label << "\nserial=" << p.Serial << "\nfree=" << p.Free
                << "\nletter=" << p.Letter << "\nheld=" << Flag(p.Held) << "\nbootsector=" << p.BootSector
                << "\n";
            if (p.Volume != 0)
                volumes.insert(p.Volume);
        }
    }
    out << "[devices]\n";
    for (const auto& [letter, target] : state.Devices)
        out << letter << "=" << target << "\n";
    out << "[faults]\n";
    for (const auto& [name, count] : state.Faults)
        out << name << "=" << count << "\n";
    out << "[settings]\nchecklib=" << Flag(state.CheckLibrary) << "\n";

    // Written beside and renamed over, so a reader never sees half a model.
    const fs::path folder = PathOf(folder_);
    {
        // The inner scope closes the file before the rename.
        std::ofstream file(folder / "state.new", std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush())
            return false;
    }
    std::error_code error;
    // std::filesystem::rename replaces an existing state.txt.
    fs::rename(folder / "state.new", folder / "state.txt", error);
    if (error)
        return false;
    for (const auto n : volumes)
        fs::create_directories(PathOf(VolumeFolder(n)), error);
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // A "volumeN" folder whose N is no longer a volume is deleted with its contents; a name
        // without a number parses as 0, which is never in the set, so it goes too.
        if (entry.is_directory() && name.rfind("volume", 0) == 0 &&
            volumes.count(static_cast<std::uint32_t>(Number(name.substr(6)))) == 0)
            fs::remove_all(entry.path(), error);
    }
    return true;
}

bool TVirtualStick::Update(const std::function<bool(TStickState&)>& change) const
{
    // Load, change and Save run in that order without any locking, the state is saved even when
    // change returns false, and the result is change's.
    TStickState state = Load();
    const bool result = change(state);
    Save(state);
    return result;
}

std::string TVirtualStick::VolumeFolder(std::uint32_t n) const
{
    // Gives folder/volumeN with the platform's separator, as UTF-8.
    const auto text = (PathOf(folder_) / ("volume" + std::to_string(n))).make_preferred().u8string();
    return std::string(text.begin(), text.end());
}

void TVirtualStick::ClearVolume(std::uint32_t n) const
{
    std::error_code error;
    const fs::path folder = PathOf(VolumeFolder(n));
    // Empties the volume folder but keeps it; a missing folder leaves nothing to do.
    for (const auto& entry : fs::directory_iterator(folder, error))
        fs::remove_all(entry.path(), error);
}

TStickDisk TVirtualStick::Stick(std::uint32_t number, std::uint64_t size, std::uint32_t style,
                                const std::string& vendor, const std::string& product)
{
    TStickDisk disk;
    disk.Number = number;
    disk.Vendor = vendor;
    disk.Product = product;
    disk.Revision = "1.00";
    disk.BusType = 7;
    disk.Removable = true;
    disk.Size = size;
    disk.Style = style;
    // The signature is a fixed base plus the disk number, so each disk's differs.
    disk.Signature = 0x5A000000u + number;
    if (style == 1)
        disk.DiskId = "{6A1F0000-0000-4000-8000-0000000000" + std::to_string(10 + number) + "}";
    return disk;
}

TStickDisk TVirtualStick::FixedDisk(std::uint32_t number, std::uint64_t size, std::uint32_t style)
{
    // Starts from Stick and overrides the bus and removable flag.
    TStickDisk disk = Stick(number, size, style, "ATA", "Hard Disk");
    disk.BusType = 11; // SATA
    disk.Removable = false;
    return disk;
}

TStickPartition& TVirtualStick::AddMbr(TStickState& state, TStickDisk& disk, std::int64_t offset,
                                       std::int64_t length, std::uint8_t type, const std::string& fs,
                                       const std::string& letter)
{
    TStickPartition p;
    p.Offset = offset;
    p.Length = length;
    p.MbrType = type;
    // A container gets no volume, file system or letter; any other partition takes the next free
    // volume, a serial of 0x1000 plus it (volume 1 gives 0x1001) and half its length as free
    // space.
    if (!p.IsContainer()) {
        p.Volume = NextVolume(state, disk);
        p.FileSystem = fs;
        p.Serial = 0x1000u + p.Volume;
        p.Free = static_cast<std::uint64_t>(length) / 2;
        p.Letter = letter;
    }
    disk.Partitions.push_back(p);
    // Renumbering after each add makes partition numbers follow the order of the adds.
    TStickState::Renumber(disk);
    // The reference points into disk.Partitions and holds only until that vector grows again.
    return disk.Partitions.back();
}

TStickPartition& TVirtualStick::AddGpt(TStickState& state, TStickDisk& disk, std::int64_t offset,
                                       std::int64_t length, const std::string& type, const std::string& fs,
                                       const std::string& letter)
{
    TStickPartition p;
    p.Offset = offset;
    p.Length = length;
    p.GptType = type;
    // The id comes from 1000 plus the partition's index, so the third partition gets
    // "{00001002-...}".
    p.GptId = "{0000" + std::to_string(1000 + disk.Partitions.size()) + "-0000-4000-8000-000000000000}";
    // The reserved partition carries no volume.
    if (type != kGptMsr) {
        p.Volume = NextVolume(state, disk);
        p.FileSystem = fs;
        // GPT serials use a base of 0x2000 plus the volume, so they never match an MBR serial for
        // the same volume.
        p.Serial = 0x2000u + p.Volume;
        p.Free = static_cast<std::uint64_t>(length) / 2;
        p.Letter = letter;
    }
    disk.Partitions.push_back(p);
    TStickState::Renumber(disk);
    return disk.Partitions.back();
}
