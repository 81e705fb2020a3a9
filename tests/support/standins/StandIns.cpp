#include "StandIns.h"

#include "support/VirtualStick.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One mebibyte, 1048576 bytes: the unit for every size in the tools' options and listings.
constexpr std::uint64_t kMiB = 1 << 20;

// Builds the path through std::u8string so the bytes are read as UTF-8 and not in the platform's
// narrow encoding.
fs::path U8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Lowercases byte by byte with std::tolower; the cast to unsigned char keeps the call defined for
// bytes above 127, which UTF-8 text contains.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// rfind anchored at position 0 can only match at the very start, so it never scans the rest of
// text; an empty prefix always matches.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// "/hd:3" with prefix "/hd:" -> 3; false when the rest is not a number.
bool NumberAfter(const std::string& text, const std::string& prefix, long long& value)
{
    // An empty rest is refused, and so is one of more than 18 characters, so stoll below cannot
    // overflow: 18 nines stay under the 19-digit limit of long long.
    if (!StartsWith(text, prefix) || text.size() == prefix.size() || text.size() - prefix.size() > 18)
        return false;
    const std::string rest = text.substr(prefix.size());
    // Only digits pass, so signs, spaces and hex are refused and the value is never negative;
    // value is written only on success.
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoll(rest);
    return true;
}

// Joins words from index from with single spaces; a from past the end gives an empty string. Tools
// compare this text with fixed option strings, so word order matters.
std::string Joined(const std::vector<std::string>& words, size_t from)
{
    std::string text;
    for (size_t i = from; i < words.size(); ++i)
        text += (text.empty() ? "" : " ") + words[i];
    return text;
}

// Truncates to whole MiB, so 1.5 MiB shows as 1MB.
std::string Mib(std::uint64_t bytes)
{
    return std::to_string(bytes / kMiB) + "MB";
}

// The stick as the tools see it: the saved model, its volume folders, and
// the partition-table operations every tool shares.
struct TStage {
    // Owns the host folders that stand for the volumes' contents.
    TVirtualStick& Stick;
    // The loaded model the tools change; RunStandIn saves it after the tool returns.
    TStickState& State;

    // Returns the first of G: to Z: that is neither a key of State.Devices nor, ignoring case, the
    // letter of a partition on any disk; empty when all twenty are taken.
    std::string FreeLetter() const
    {
        // Letters below G stand for the machine's own drives.
        for (char letter = 'G'; letter <= 'Z'; ++letter) {
            const std::string text = std::string(1, letter) + ":";
            bool used = State.Devices.count(text) != 0;
            for (const auto& disk : State.Disks)
                for (const auto& p : disk.Partitions)
                    used = used || SameLetter(p.Letter, text);
            if (!used)
                return text;
        }
        return {};
    }
    // Compares only the first character, ignoring case, so "g:" and "G:\" count as one drive; an
    // empty string never matches.
    static bool SameLetter(const std::string& a, const std::string& b)
    {
        return a.size() >= 1 && b.size() >= 1 &&
               std::toupper(static_cast<unsigned char>(a[0])) ==
                   std::toupper(static_cast<unsigned char>(b[0]));
    }
    // A new primary partition in the next table entry, formatted, with a
    // letter unless hidden.
    TStickPartition& Add(TStickDisk& disk, std::uint64_t offset, std::uint64_t length,
                         const std::string& fileSystem, const std::string& label, bool hidden)
    {
        // Type byte by file system: NTFS gets 0x07, a hidden FAT32 0x1C, a visible one 0x0C.
        // Format applies the same rule, with a missing letter standing for hidden.
        const std::uint8_t type = fileSystem == "NTFS" ? 0x07 : hidden ? 0x1C : 0x0C;
        // A hidden partition gets an empty letter; a visible one may get an empty letter too when
        // FreeLetter finds none.
        TStickPartition& p = TVirtualStick::AddMbr(State, disk, static_cast<std::int64_t>(offset),
                                                   static_cast<std::int64_t>(length), type, fileSystem,
                                                   hidden ? std::string() : FreeLetter());
        p.Label = label;
        // A fresh partition counts its whole length as free space.
        p.Free = length;
        std::error_code error;
        // Creates the host folder for the new volume; a failure lands in the error code instead of
        // throwing, and is not checked.
        fs::create_directories(U8(Stick.VolumeFolder(p.Volume)), error);
        return p;
    }
    // Erases by table index, so index must be below the partition count, then calls Renumber on
    // the disk.
    void Remove(TStickDisk& disk, size_t index)
    {
        disk.Partitions.erase(disk.Partitions.begin() + static_cast<std::ptrdiff_t>(index));
        TStickState::Renumber(disk);
    }
    // Drops every partition and resets Style to 0. The boot area is kept, so callers that want it
    // gone reset it themselves.
    void RemoveAll(TStickDisk& disk)
    {
        disk.Partitions.clear();
        disk.Style = 0;
    }
    // Empties the volume's folder and resets free space to the full length. The type byte is
    // rewritten only when the entry already has a nonzero one.
    void Format(TStickPartition& p, const std::string& fileSystem, const std::string& label)
    {
        Stick.ClearVolume(p.Volume);
        p.FileSystem = fileSystem;
        p.Label = label;
        p.Free = static_cast<std::uint64_t>(p.Length);
        if (p.MbrType != 0)
            p.MbrType = fileSystem == "NTFS" ? 0x07 : p.Letter.empty() ? 0x1C : 0x0C;
    }
    // Where partitions may begin: after the boot area, else at 1 MiB.
    static std::uint64_t FirstUsable(const TStickDisk& disk)
    {
        if (!disk.BootArea.Present)
            return kMiB;
        // Sectors are 512 bytes: an 8 MiB primary part (16384 sectors) with a 4 MiB extended part
        // (8192 sectors) puts the first usable byte at 12 MiB.
        return (disk.BootArea.PrimarySectors + disk.BootArea.ExtendedSectors) * 512;
    }
    // The furthest end of any partition, never below FirstUsable; on a disk with no partitions it
    // is FirstUsable itself.
    static std::uint64_t EndOfLast(const TStickDisk& disk)
    {
        std::uint64_t end = FirstUsable(disk);
        for (const auto& p : disk.Partitions)
            end = std::max(end, static_cast<std::uint64_t>(p.Offset + p.Length));
        return end;
    }
    // Room from p's end to the nearest partition that starts after p, or to the disk's end; 0 when
    // that partition begins at or before p's end. Example: p at 1 MiB and 100 MiB long, next at
    // 201 MiB, gives 100 MiB.
    static std::uint64_t FreeAfter(const TStickDisk& disk, const TStickPartition& p)
    {
        std::uint64_t end = disk.Size;
        for (const auto& other : disk.Partitions)
            if (other.Offset > p.Offset)
                end = std::min(end, static_cast<std::uint64_t>(other.Offset));
        const std::uint64_t last = static_cast<std::uint64_t>(p.Offset + p.Length);
        return end > last ? end - last : 0;
    }
    // The partitions of a disk by position, as listings show them.
    static std::vector<size_t> ByOffset(const TStickDisk& disk)
    {
        // Containers are left out, so positions in this list count real partitions only; std::sort
        // is not stable, so two entries at one offset keep no set order.
        std::vector<size_t> order;
        for (size_t i = 0; i < disk.Partitions.size(); ++i)
            if (!disk.Partitions[i].IsContainer())
                order.push_back(i);
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return disk.Partitions[a].Offset < disk.Partitions[b].Offset; });
        return order;
    }
};

// Copies a file, or a folder with everything under it, into folder and replaces files already
// there. The result reflects the copy step, which resets the error code when it succeeds.
bool CopyInto(const fs::path& source, const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (fs::is_directory(source))
        fs::copy(source, folder / source.filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    else
        fs::copy_file(source, folder / source.filename(), fs::copy_options::overwrite_existing, error);
    return !error;
}

// --- fbinst ---------------------------------------------------------------
// Faults: "fbinst.lock" (can't lock the disk), "fbinst.fail".

int Fbinst(const std::vector<std::string>& args, TStandInRun& run, TStage& st)
{
    // The first word must be "(hdN)": the ')' is cut off so NumberAfter sees "(hdN", and "(hd)" or
    // "(hd-1)" is refused.
    long long number = -1;
    if (args.size() < 2 || !StartsWith(args[0], "(hd") || args[0].back() != ')' ||
        !NumberAfter(args[0].substr(0, args[0].size() - 1), "(hd", number)) {
        run.Output = "Fbinst: error: invalid device\r\n";
        return 1;
    }
    TStickDisk* disk = st.State.Disk(static_cast<std::uint32_t>(number));
    if (!disk) {
        run.Output = "Fbinst: error: can't open device\r\n";
        return 1;
    }
    const std::string& command = args[1];
    // Only info is spared the lock fault; the write fault below hits every command, info included.
    if (command != "info" && st.State.Fail("fbinst.lock")) {
        run.Output = "Fbinst: error: can't lock disk\r\n";
        return 1;
    }
    if (st.State.Fail("fbinst.fail")) {
        run.Output = "Fbinst: error: write failed\r\n";
        return 1;
    }
    TBootArea& area = disk->BootArea;
    // Shared check for commands that need a working area; it sets the error text itself, so
    // callers only return 1.
    const auto needArea = [&] {
        if (area.Present && !area.Corrupted)
            return true;
        run.Output = "Fbinst: error: can't find fb mbr\r\n";
        return false;
    };
    const std::string options = Joined(args, 2);

    // The raw layout: the area is dropped and one FAT32 partition fills the disk from 1 MiB.
    if (command == "format" && options == "--raw --force --fat32 --align") {
        // A plain FAT32 disk without the area.
        area = TBootArea();
        st.RemoveAll(*disk);
        st.Add(*disk, kMiB, disk->Size - kMiB, "FAT32", "", false);
        return 0;
    }
    if (command == "format") {
        // Exactly the order fbinst is given its options in:
        // [--force] --fat32 [--zip] --align --primary 8M [--extended NM] [--chs]
        const auto has = [&](const std::string& word) {
            return std::find(args.begin() + 2, args.end(), word) != args.end();
        };
        long long extended = 0;
        // --extended takes the next word, such as "64M"; the "x" prefix lets NumberAfter read a
        // bare number. A missing value leaves extended at 0, and the rebuilt text below then does
        // not match.
        const auto at = std::find(args.begin() + 2, args.end(), "--extended");
        if (at != args.end() && at + 1 != args.end()) {
            const std::string value = *(at + 1);
            if (value.empty() || value.back() != 'M' ||
                !NumberAfter("x" + value.substr(0, value.size() - 1), "x", extended)) {
                run.Output = "Fbinst: error: invalid size\r\n";
                return 1;
            }
        }
        // Rebuilds the one accepted spelling from the flags found and compares it with the given
        // text, so reordered, repeated or unknown words fail. Example: "--fat32 --align --primary
        // 8M --extended 64M" passes, but swapping --fat32 and --align does not.
        std::string expected = has("--force") ? "--force " : "";
        expected += "--fat32";
        expected += has("--zip") ? " --zip" : "";
        expected += " --align --primary 8M";
        expected += extended > 0 ? " --extended " + std::to_string(extended) + "M" : "";
        expected += has("--chs") ? " --chs" : "";
        if (options != expected) {
            run.Output = "Fbinst: error: invalid option\r\n";
            return 1;
        }
        // Area size in bytes: 8 MiB primary plus the extended MiB, so --extended 64M gives 72 MiB.
        const std::uint64_t areaBytes = (8 + static_cast<std::uint64_t>(extended)) * kMiB;
        if (!has("--force") && !disk->Partitions.empty()) {
            // Without --force the partitions stay: the area takes the room
            // before the first of them, its extended part all of that room.
            std::uint64_t first = disk->Size;
            for (const auto& p : disk->Partitions)
                first = std::min(first, static_cast<std::uint64_t>(p.Offset));
            // The requested extended size only decides whether the area fits here; the stored
            // extended part is set from the room actually there.
            if (first < areaBytes) {
                run.Output = "Fbinst: error: not enough space before the first partition\r\n";
                return 1;
            }
            area = TBootArea();
            area.Present = true;
            // 8 MiB in 512-byte sectors: 8 * 2048 = 16384.
            area.PrimarySectors = 8 * 2048;
            // With the first partition at 40 MiB: (40 - 8) MiB / 512 = 65536 sectors.
            area.ExtendedSectors = (first - 8 * kMiB) / 512;
            return 0;
        }
        // At least 16 MiB must remain after the area for the data partition.
        if (areaBytes + 16 * kMiB > disk->Size) {
            run.Output = "Fbinst: error: disk too small\r\n";
            return 1;
        }
        // With --force, or with no partitions to keep, the disk is rebuilt: area first, then one
        // FAT32 partition from its end to the disk's end.
        st.RemoveAll(*disk);
        area = TBootArea();
        area.Present = true;
        area.PrimarySectors = 8 * 2048;
        area.ExtendedSectors = static_cast<std::uint64_t>(extended) * 2048;
        st.Add(*disk, areaBytes, disk->Size - areaBytes, "FAT32", "", false);
        return 0;
    }
    if (command == "info" && args.size() == 2) {
        // Tested before needArea so a corrupted area is reported as such instead of as a missing
        // one.
        if (area.Present && area.Corrupted) {
            run.Output = "fb mbr corrupted\r\n";
            return 1;
        }
        if (!needArea())
            return 1;
        run.Output = "version: 1.7\r\nprimary data size: " + std::to_string(area.PrimarySectors) +
                     "\r\nextended data size: " + std::to_string(area.ExtendedSectors) +
                     "\r\nfiles: " + std::to_string(area.Files.size()) + "\r\n";
        return 0;
    }
    // Restore only clears the corruption flag; sizes and files in the area stay as they were.
    if (command == "restore" && args.size() == 2) {
        if (!area.Present) {
            run.Output = "Fbinst: error: no backup of fb mbr\r\n";
            return 1;
        }
        area.Corrupted = false;
        return 0;
    }
    if (command == "clear" && args.size() == 2) {
        if (!needArea())
            return 1;
        area.Files.clear();
        return 0;
    }
    // The menu is kept under the fixed name fb.cfg; only the host file's size is read, and an
    // earlier fb.cfg entry is replaced.
    if (command == "add-menu" && args.size() == 4 && args[2] == "fb.cfg") {
        if (!needArea())
            return 1;
        std::error_code error;
        const auto size = fs::file_size(U8(run.HostPath(args[3])), error);
        if (error) {
            run.Output = "Fbinst: error: can't open file\r\n";
            return 1;
        }
        area.Files.erase(std::remove_if(area.Files.begin(), area.Files.end(),
                                        [](const TStickFile& f) { return f.Name == "fb.cfg"; }),
                         area.Files.end());
        area.Files.push_back({false, size, "fb.cfg"});
        return 0;
    }
    // add takes a name inside the area and a host file, optionally followed by --extended; a
    // same-named entry is replaced, so adding a name twice leaves one entry.
    if (command == "add" && (args.size() == 4 || (args.size() == 5 && args[4] == "--extended"))) {
        if (!needArea())
            return 1;
        std::error_code error;
        const auto size = fs::file_size(U8(run.HostPath(args[3])), error);
        // Names inside the area use '/' only.
        if (error || args[2].find('\\') != std::string::npos) {
            run.Output = "Fbinst: error: can't open file\r\n";
            return 1;
        }
        area.Files.erase(std::remove_if(area.Files.begin(), area.Files.end(),
                                        [&](const TStickFile& f) { return f.Name == args[2]; }),
                         area.Files.end());
        // The first field is true only when --extended was given.
        area.Files.push_back({args.size() == 5, size, args[2]});
        // A dot per 64 KiB copied.
        run.Output = std::string(std::max<std::uintmax_t>(1, size / 65536), '.') + "\r\n";
        return 0;
    }
    run.Output = "Fbinst: error: invalid command\r\n";
    return 1;
}

// --- GDisk32 --------------------------------------------------------------
// Faults: "gdisk.fail", "gdisk.keep" (a delete reports success and changes
// nothing).

int GDisk(const std::vector<std::string>& args, TStandInRun& run, TStage& st)
{
    long long number = 0;
    // The first word is the disk number from 1, read through an "x" prefix so NumberAfter accepts
    // a bare number; "/y" must follow.
    if (args.size() < 3 || !NumberAfter("x" + args[0], "x", number) || number < 1 || args[1] != "/y") {
        run.Output = "GDisk 1.0\r\nError: invalid parameters\r\n";
        return 1;
    }
    TStickDisk* disk = st.State.Disk(static_cast<std::uint32_t>(number - 1)); // counts disks from 1
    if (!disk) {
        run.Output = "GDisk 1.0\r\nError: disk " + std::to_string(number) + " not found\r\n";
        return 1;
    }
    if (st.State.Fail("gdisk.fail")) {
        run.Output = "GDisk 1.0\r\nError: operation failed\r\n";
        return 1;
    }
    const std::string options = Joined(args, 2);
    // Wiping also drops the boot area, leaving a disk with nothing on it.
    if (options == "/mbr /wipe /p") {
        disk->BootArea = TBootArea();
        st.RemoveAll(*disk);
        run.Output = "GDisk 1.0\r\nDisk " + std::to_string(number) + ": MBR reinitialised\r\n";
        return 0;
    }
    long long index = 0;
    // /p:N counts from 1 over ByOffset: on a disk whose table lists a partition at 50 MiB before
    // one at 1 MiB, /p:1 deletes the one at 1 MiB.
    if (args.size() == 4 && args[2] == "/del" && NumberAfter(args[3], "/p:", index)) {
        // Partitions are numbered by their position on the disk, not by table entry.
        const std::vector<size_t> order = TStage::ByOffset(*disk);
        if (index < 1 || static_cast<size_t>(index) > order.size()) {
            run.Output = "GDisk 1.0\r\nError: partition not found\r\n";
            return 1;
        }
        // Under the keep fault the success text below is still printed.
        if (!st.State.Fail("gdisk.keep"))
            st.Remove(*disk, order[static_cast<size_t>(index - 1)]);
        run.Output = "GDisk 1.0\r\nPartition deleted\r\n";
        return 0;
    }
    // The first six words are fixed; the options after them come in any order. /sz: is in MiB, and
    // a zero or unreadable size matches nothing else and is refused as an invalid parameter; a
    // later /sz: overrides an earlier one.
    if (StartsWith(options, "/cre /pri /for /q")) {
        long long size = 0;
        bool ntfs = false, atEnd = false;
        std::string label;
        for (size_t i = 6; i < args.size(); ++i) {
            if (NumberAfter(args[i], "/sz:", size) && size > 0)
                continue;
            if (args[i] == "/ntfs")
                ntfs = true;
            else if (StartsWith(args[i], "/v:"))
                label = args[i].substr(3);
            else if (args[i] == "/end")
                atEnd = true;
            else {
                run.Output = "GDisk 1.0\r\nError: invalid parameter " + args[i] + "\r\n";
                return 1;
            }
        }
        // The free stretches between the partitions: a sized partition takes
        // the first that holds it, one without a size the largest.
        std::uint64_t from = TStage::EndOfLast(*disk);
        std::uint64_t free = disk->Size > from ? disk->Size - from : 0;
        std::uint64_t cursor = TStage::FirstUsable(*disk);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
        // Walks partitions by position from FirstUsable, recording each hole before a partition
        // and the tail after the last; an overlap only moves the cursor forward.
        for (const size_t i : TStage::ByOffset(*disk)) {
            const TStickPartition& p = disk->Partitions[i];
            if (static_cast<std::uint64_t>(p.Offset) > cursor)
                gaps.emplace_back(cursor, static_cast<std::uint64_t>(p.Offset) - cursor);
            cursor = std::max(cursor, static_cast<std::uint64_t>(p.Offset + p.Length));
        }
        if (disk->Size > cursor)
            gaps.emplace_back(cursor, disk->Size - cursor);
        if (!atEnd) {
            free = 0;
            for (const auto& [at, length] : gaps) {
                const bool fits =
                    size > 0 ? length >= static_cast<std::uint64_t>(size) * kMiB && free == 0 : length > free;
                if (fits) {
                    from = at;
                    free = length;
                }
            }
        }
        const std::uint64_t wanted = size > 0 ? static_cast<std::uint64_t>(size) * kMiB : free;
        // No room, a size beyond the chosen gap, or a table already holding four entries all give
        // the same error.
        if (wanted == 0 || wanted > free || disk->Partitions.size() >= 4) {
            run.Output = "GDisk 1.0\r\nError: not enough free space\r\n";
            return 1;
        }
        st.Add(*disk, atEnd ? disk->Size - wanted : from, wanted, ntfs ? "NTFS" : "FAT32", label, false);
        // The number printed is the entry count after adding, not the new partition's position.
        run.Output = "GDisk 1.0\r\nPartition " + std::to_string(disk->Partitions.size()) + " *CREATED*\r\n";
        return 0;
    }
    run.Output = "GDisk 1.0\r\nError: invalid parameters\r\n";
    return 1;
}

// --- BOOTICEx86 -------------------------------------------------------------
// Fault: "bootice.fail". Silent; the exit code tells.

int Bootice(const std::vector<std::string>& args, TStandInRun&, TStage& st)
{
    // Exit codes are the only result: 2 for arguments it does not accept, 3 for a missing disk, 4
    // for an index past the table, 5 when no letter can be given.
    if (args.size() != 3 || args[1] != "/partitions" || !StartsWith(args[0], "/device="))
        return 2;
    if (st.State.Fail("bootice.fail"))
        return 1;
    // The text after /device= is "N" for a disk or "N:M" for entry M of its table, both counted
    // from 0.
    const std::string device = args[0].substr(8);
    const size_t colon = device.find(':');
    long long number = 0, index = 0;
    // Without a colon, substr(0, npos) takes the whole text.
    if (!NumberAfter("x" + device.substr(0, colon), "x", number))
        return 2;
    TStickDisk* disk = st.State.Disk(static_cast<std::uint32_t>(number));
    if (!disk)
        return 3;
    // Moves entry index to the front and shifts the ones before it back by one: A B C with
    // /firstpart=2 becomes C A B.
    if (colon == std::string::npos && NumberAfter(args[2], "/firstpart=", index)) {
        if (static_cast<size_t>(index) >= disk->Partitions.size())
            return 4;
        std::rotate(disk->Partitions.begin(), disk->Partitions.begin() + index,
                    disk->Partitions.begin() + index + 1);
        TStickState::Renumber(*disk);
        return 0;
    }
    if (colon != std::string::npos && args[2] == "/assign_letter" &&
        NumberAfter("x" + device.substr(colon + 1), "x", index)) {
        if (static_cast<size_t>(index) >= disk->Partitions.size())
            return 4;
        TStickPartition& p = disk->Partitions[static_cast<size_t>(index)];
        // An entry whose Volume is 0 cannot be given a letter.
        if (p.Volume == 0)
            return 5;
        // A letter already set is kept and counts as success.
        if (p.Letter.empty())
            p.Letter = st.FreeLetter();
        return p.Letter.empty() ? 5 : 0;
    }
    return 2;
}

// --- grubinst ---------------------------------------------------------------
// Writes and removes the loader MBR in the disk's head (the model's first
// bytes). Silent when it worked, like the tool; anything printed is an error.
// Fault: "grubinst.fail" (prints an error and still exits with 0, as the tool
// does for some of its errors).

constexpr std::size_t kGrubHead = 2560;
// Bytes of the old MBR the loader MBR keeps: disk signature and partition table.
constexpr std::size_t kTableStart = 440, kTableEnd = 512;

// out disk: the N of a final "(hdN)".
bool GrubDisk(const std::string& word, long long& disk)
{
    // Needs "(hd", at least one digit and ")": "(hd0)" passes and "(hd)" does not.
    return word.size() >= 5 && StartsWith(word, "(hd") && word.back() == ')' &&
           NumberAfter(word.substr(0, word.size() - 1), "(hd", disk);
}

// Pads or cuts to kGrubHead bytes, so heads compare and write at one length.
std::string Padded(std::string head)
{
    head.resize(kGrubHead, '\0');
    return head;
}

int Grubinst(const std::vector<std::string>& args, TStandInRun& run, TStage& st)
{
    // Every argument error prints the same line and exits with 1.
    const auto usage = [&run] {
        run.Output = "grubinst: invalid option\n";
        return 1;
    };
    long long number = -1;
    std::string bootFile, saveFile, restoreFile, hotKey, keyName;
    long long timeOut = -1;
    bool install = false, restorePrevious = false, floppy = false, prevFirst = false, skipTest = false;
    // Only the first "(hdN)" sets the disk; a second one matches no other branch and is refused.
    for (const auto& word : args) {
        long long value = 0;
        if (GrubDisk(word, value) && number < 0)
            number = value;
        else if (word == "--mbr-disable-floppy")
            floppy = true;
        else if (word == "--boot-prevmbr-first")
            prevFirst = true;
        else if (word == "--skip-mbr-test")
            skipTest = true;
        else if (NumberAfter(word, "--time-out=", value))
            timeOut = value;
        else if (StartsWith(word, "--hot-key="))
            hotKey = word.substr(10);
        else if (StartsWith(word, "--key-name="))
            keyName = word.substr(11);
        else if (StartsWith(word, "--boot-file="))
            bootFile = word.substr(12), install = true;
        else if (StartsWith(word, "--save="))
            saveFile = word.substr(7);
        else if (StartsWith(word, "--restore="))
            restoreFile = word.substr(10);
        else if (word == "--restore-prevmbr")
            restorePrevious = true;
        else
            return usage();
    }
    const bool restore = restorePrevious || !restoreFile.empty();
    // Exactly one of installing and restoring must be asked for, and --restore-prevmbr rules out
    // --restore=.
    if (number < 0 || install == restore || (restorePrevious && !restoreFile.empty()))
        return usage();
    // The adapter always names a key together with its name, and never one without the other.
    if (install && (!floppy || !prevFirst || !skipTest || timeOut < 0 || hotKey.empty() != keyName.empty() ||
                    (!hotKey.empty() && keyName != "<" + hotKey + ">")))
        return usage();
    if (st.State.Fail("grubinst.fail")) {
        run.Output = "grubinst: Error: cannot write the MBR\n";
        return 0;
    }
    TStickDisk* disk = st.State.Disk(static_cast<std::uint32_t>(number));
    // A disk smaller than the head cannot be opened.
    if (!disk || disk->Size < kGrubHead) {
        run.Output = "grubinst: Error: cannot open (hd" + std::to_string(number) + ")\n";
        return 1;
    }
    const std::string head = Padded(disk->Head);
    // A head holding the marker text counts as already installed.
    const bool ours = head.find("Missing MBR-helper.") != std::string::npos;
    if (install) {
        // When already installed, the head kept and saved is the one from before the loader, so
        // reinstalling never stores the loader as the previous MBR.
        const std::string old = ours ? Padded(disk->PreviousHead) : head;
        if (!saveFile.empty()) {
            // The save file gets the full padded head and replaces any earlier file.
            std::ofstream out(U8(run.HostPath(saveFile)), std::ios::binary | std::ios::trunc);
            out.write(old.data(), static_cast<std::streamsize>(old.size()));
        }
        // The loader MBR starts as zeros; the marker text at 0x100 is what later runs detect, and
        // the time-out and hot key are stored as text at 0x400.
        std::string mbr(kGrubHead, '\0');
        const auto put = [&mbr](std::size_t at, const std::string& text) {
            mbr.replace(at, text.size(), text);
        };
        put(0, "\xEB\x5E\x80\x00");
        put(0x100, "Missing MBR-helper.");
        put(0x180, "No " + bootFile);
        // Copies the 72 bytes from 440 up to 512 of the old head into the same place.
        mbr.replace(kTableStart, kTableEnd - kTableStart, old, kTableStart, kTableEnd - kTableStart);
        put(0x400, "time-out=" + std::to_string(timeOut) + " hot-key=" + hotKey);
        // Kept so --restore-prevmbr can put it back later.
        disk->PreviousHead = old;
        disk->Head = mbr;
        return 0;
    }
    // Restoring from a file takes its bytes whatever they hold, padded or cut to head size, and
    // forgets the previous head.
    if (!restoreFile.empty()) {
        std::ifstream in(U8(run.HostPath(restoreFile)), std::ios::binary);
        if (!in) {
            run.Output = "grubinst: Error: cannot read " + restoreFile + "\n";
            return 1;
        }
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        disk->Head = Padded(saved);
        disk->PreviousHead.clear();
        return 0;
    }
    // --restore-prevmbr works only while the loader is installed, and puts the kept head back.
    if (!ours) {
        run.Output = "grubinst: Error: no previous MBR on (hd" + std::to_string(number) + ")\n";
        return 1;
    }
    disk->Head = Padded(disk->PreviousHead);
    disk->PreviousHead.clear();
    return 0;
}

// --- PartAssist -------------------------------------------------------------
// Faults: "partassist.fail" (a failure log, exit code 1), "partassist.nolog"
// (no log at all), "partassist.hang" (runs past any time-out, changes nothing;
// "partassist.copyhang" only when copying into a hidden partition),
// "partassist.init" (the initialisation alone fails), "partassist.lba" (the
// next EFI partition gets the LBA type wherever it ends).
// Partition indexes are table entries; the listing shows them by position.

int PartAssistOperation(const std::vector<std::string>& args, TStandInRun& run, TStage& st,
                        std::vector<std::string>& log)
{
    // Returns 0 on success, 1 when an operation fails and 2 for arguments it does not recognise;
    // failures mostly leave a "Result: Failed" line in log.
    long long number = 0, index = 0;
    const std::string first = args.empty() ? std::string() : args[0];
    // Disk numbers in options count from 0; the log shows them counted from 1.
    const auto diskOf = [&](long long n) -> TStickDisk* {
        TStickDisk* disk = st.State.Disk(static_cast<std::uint32_t>(n));
        if (!disk)
            log.push_back("Result: Failed: hard disk " + std::to_string(n + 1) + " not found");
        return disk;
    };

    // /list:N writes a listing: disk 0 of 1 GiB logs "Hard Disk: 1" and then "Disk 0: 1024MB".
    if (args.size() == 1 && NumberAfter(first, "/list:", number)) {
        TStickDisk* disk = diskOf(number);
        if (!disk)
            return 1;
        log.push_back("Hard Disk: " + std::to_string(number + 1));
        log.push_back("Disk " + std::to_string(number) + ": " + Mib(disk->Size));
        // Partitions and the gaps between them by position; "*" marks a
        // partition without a drive letter.
        std::uint64_t at = TStage::FirstUsable(*disk);
        int line = 1;
        // Line names are the disk number's last digit and a two-digit counter, as "0-01 -" then
        // "0-02 *"; gaps use up a counter value too.
        const auto name = [&](char flag) {
            char text[16];
            std::snprintf(text, sizeof text, "%d-%02d %c", static_cast<int>(number % 10), line++ % 100, flag);
            return std::string(text);
        };
        for (size_t i : TStage::ByOffset(*disk)) {
            const TStickPartition& p = disk->Partitions[i];
            if (static_cast<std::uint64_t>(p.Offset) > at)
                log.push_back(name('-') + ": Unallocated " + Mib(static_cast<std::uint64_t>(p.Offset) - at));
            log.push_back(name(p.Letter.empty() ? '*' : '-') + ": " + p.FileSystem + " " +
                          Mib(static_cast<std::uint64_t>(p.Length)) + " " + p.Label);
            at = static_cast<std::uint64_t>(p.Offset + p.Length);
        }
        // Room after the last partition is listed as a final gap.
        if (disk->Size > at)
            log.push_back(name('-') + ": Unallocated " + Mib(disk->Size - at));
        return 0;
    }
    // Initialising drops the boot area and every partition; under the fault it logs the failure
    // after the two header lines and changes nothing.
    if (args.size() == 1 && NumberAfter(first, "/init:", number)) {
        TStickDisk* disk = diskOf(number);
        if (!disk)
            return 1;
        log.push_back("Hard Disk: " + std::to_string(number + 1));
        log.push_back("Operation: Initialize Disk");
        if (st.State.Fail("partassist.init")) {
            log.push_back("Result: Failed: the disk cannot be initialised");
            return 1;
        }
        disk->BootArea = TBootArea();
        st.RemoveAll(*disk);
        return 0;
    }
    // /fmt:X with one letter formats the partition lettered X; the file system name ignores case
    // and must be fat32 or ntfs.
    if (args.size() == 3 && StartsWith(first, "/fmt:") && first.size() == 6 && StartsWith(args[1], "/fs:") &&
        StartsWith(args[2], "/label:")) {
        const std::string fsName = Lower(args[1].substr(4));
        TStickPartition* p = st.State.ByLetter(first.substr(5) + ":");
        if (!p || (fsName != "fat32" && fsName != "ntfs")) {
            log.push_back("File System: " + std::string(p ? p->FileSystem : "unknown"));
            log.push_back("Result: Failed: cannot format " + first.substr(5));
            return 1;
        }
        // A partition without a file system shows as RAW before formatting.
        const std::string before = p->FileSystem.empty() ? "RAW" : p->FileSystem;
        const std::string after = fsName == "fat32" ? "FAT32" : "NTFS";
        st.Format(*p, after, args[2].substr(7));
        log.push_back("Drive: " + first.substr(5));
        log.push_back("File System: " + before + " => " + after);
        log.push_back("Partition Label: " + p->Label);
        return 0;
    }
    // Every other operation starts with /hd:N and has at least one more word.
    if (args.size() < 2 || !NumberAfter(first, "/hd:", number))
        return 2;
    TStickDisk* disk = diskOf(number);
    if (!disk)
        return 1;
    // Indexes here are table entries from 0, not listing positions.
    const auto partitionAt = [&](long long i) -> TStickPartition* {
        if (i < 0 || static_cast<size_t>(i) >= disk->Partitions.size()) {
            log.push_back("Result: Failed: partition not found");
            return nullptr;
        }
        return &disk->Partitions[static_cast<size_t>(i)];
    };
    // Only this exact text creates the EFI partition: hidden, from the furthest partition's end to
    // the disk's end, needing at least 1 MiB there and a free table entry.
    if (Joined(args, 1) == "/cre /pri /size:auto /end /fs:fat32 /hide /align /label:EFI") {
        const std::uint64_t from = TStage::EndOfLast(*disk);
        log.push_back("Hard Disk: " + std::to_string(number + 1));
        if (from + kMiB > disk->Size || disk->Partitions.size() >= 4) {
            log.push_back("Partition Label: ");
            log.push_back("Result: Failed: no unallocated space at the end of the disk");
            return 1;
        }
        TStickPartition& p = st.Add(*disk, from, disk->Size - from, "FAT32", "EFI", true);
        // A FAT32 partition that ends within the first 1024 cylinders (255
        // heads, 63 sectors) gets the CHS type; one beyond them the LBA type.
        if (static_cast<std::uint64_t>(p.Offset + p.Length) <= 1024ull * 255 * 63 * 512 &&
            !st.State.Fail("partassist.lba"))
            p.MbrType = 0x1B;
        log.push_back("Operation: Create Partition");
        log.push_back("File System: FAT32");
        log.push_back("Size: " + Mib(static_cast<std::uint64_t>(p.Length)));
        log.push_back("Partition Label: EFI");
        return 0;
    }
    if (args.size() == 4 && NumberAfter(args[1], "/resize:", index) && args[3] == "/align") {
        TStickPartition* p = partitionAt(index);
        if (!p)
            return 1;
        const std::uint64_t before = static_cast<std::uint64_t>(p->Length);
        const std::uint64_t free = TStage::FreeAfter(*disk, *p);
        const std::string& how = args[2];
        long long amount = 0;
        bool ok = true;
        // Shrinking takes whole MiB and must leave some length. reduce-left also moves the start
        // right by the same amount, so the end stays: 100 MiB reduced left by 30 starts 30 MiB
        // later and is 70 MiB.
        if (NumberAfter(how, "/reduce-right:", amount) || NumberAfter(how, "/reduce-auto:", amount) ||
            NumberAfter(how, "/reduce-left:", amount)) {
            const std::uint64_t bytes = static_cast<std::uint64_t>(amount) * kMiB;
            ok = amount > 0 && bytes < before;
            if (ok && StartsWith(how, "/reduce-left:"))
                p->Offset += static_cast<std::int64_t>(bytes);
            if (ok)
                p->Length -= static_cast<std::int64_t>(bytes);
        } else if (NumberAfter(how, "/extend:", amount)) {
            const std::uint64_t bytes = static_cast<std::uint64_t>(amount) * kMiB;
            ok = amount > 0 && bytes <= free;
            if (ok)
                p->Length += static_cast<std::int64_t>(bytes);
        } else if (how == "/extend:right" || how == "/extend:auto" || how == "/extend:left") {
            // right, auto and left all take the whole free room after the partition; with none,
            // the length stays and the call fails.
            ok = free > 0;
            p->Length += static_cast<std::int64_t>(free);
        } else {
            return 2;
        }
        log.push_back("Hard Disk: " + std::to_string(number + 1));
        if (!ok) {
            log.push_back("Size: " + Mib(before));
            log.push_back("Result: Failed: the partition cannot be resized");
            return 1;
        }
        log.push_back("Size: " + Mib(before) + " => " + Mib(static_cast<std::uint64_t>(p->Length)));
        return 0;
    }
    // Deletes by table entry, which need not be the listing position.
    if (args.size() == 2 && NumberAfter(args[1], "/del:", index)) {
        if (!partitionAt(index))
            return 1;
        st.Remove(*disk, static_cast<size_t>(index));
        log.push_back("Hard Disk: " + std::to_string(number + 1));
        log.push_back("Operation: Delete Partition");
        return 0;
    }
    // Empties the volume's folder and writes no log; an entry whose Volume is 0 fails.
    if (args.size() == 3 && NumberAfter(args[1], "/whide:", index) && args[2] == "/delfiles") {
        TStickPartition* p = partitionAt(index);
        if (!p || p->Volume == 0)
            return 1;
        st.Stick.ClearVolume(p->Volume);
        return 0;
    }
    // Copies a host file or folder into the volume, under /dest: when given: backslashes become
    // '/' and leading slashes are dropped, so \boot\efi lands in boot/efi.
    if ((args.size() == 3 || args.size() == 4) && NumberAfter(args[1], "/whide:", index) &&
        StartsWith(args[2], "/src:") && (args.size() == 3 || StartsWith(args[3], "/dest:"))) {
        // Checked before the partition is looked up, so under this fault any copy of this form
        // hangs.
        if (st.State.Fail("partassist.copyhang")) {
            run.Hangs = true;
            return 0;
        }
        TStickPartition* p = partitionAt(index);
        if (!p || p->Volume == 0)
            return 1;
        const fs::path source = U8(run.HostPath(args[2].substr(5)));
        if (!fs::exists(source))
            return 1;
        fs::path folder = U8(st.Stick.VolumeFolder(p->Volume));
        if (args.size() == 4) {
            std::string dest = args[3].substr(6);
            std::replace(dest.begin(), dest.end(), '\\', '/');
            while (!dest.empty() && dest.front() == '/')
                dest.erase(0, 1);
            folder /= U8(dest);
        }
        return CopyInto(source, folder) ? 0 : 1;
    }
    return 2;
}

int PartAssist(const std::vector<std::string>& args, TStandInRun& run, TStage& st)
{
    // Checked first, so a hang writes no log and runs no operation.
    if (st.State.Fail("partassist.hang")) {
        run.Hangs = true;
        return 0;
    }
    // Under nolog the operation still runs; only the log file is skipped.
    const bool writeLog = !st.State.Fail("partassist.nolog");
    std::vector<std::string> log;
    int code = 0;
    if (st.State.Fail("partassist.fail")) {
        log.push_back("Result: Failed: operation failed");
        code = 1;
    } else {
        code = PartAssistOperation(args, run, st, log);
    }
    // The log goes to log/PartAssist.log under the tool folder, replaced on each run with CRLF
    // line ends; an empty log leaves any earlier file as it was.
    if (writeLog && !log.empty()) {
        const fs::path folder = U8(run.ToolFolder) / "log";
        std::error_code error;
        fs::create_directories(folder, error);
        std::ofstream out(folder / "PartAssist.log", std::ios::binary | std::ios::trunc);
        for (const auto& line : log)
            out << line << "\r\n";
    }
    return code;
}

} // namespace

// Matches the program's file name, cut at the last slash or backslash and lowercased; an unknown
// name returns -1.
int RunStandIn(const std::string& program, const std::vector<std::string>& arguments, TStandInRun& run)
{
    std::string name = program;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    name = Lower(name);
    if (name == "oscdimg_amd64.exe" || name == "oscdimg_x86.exe" || name == "myqemu.exe")
        return name == "myqemu.exe" ? StandInQemu(arguments, run) : StandInOscdimg(arguments, run);
    if (name == "bcdedit.exe")
        return StandInBcdedit(arguments, run);
    if (name == "osfmount.com")
        return StandInOSFMount(arguments, run);
    if (name == "dism.exe")
        return StandInDism(arguments, run);
    if (name == "diy.exe")
        return StandInDiy(arguments, run);
    if (name == "minitpfw.exe")
        return StandInMiniTPFw(arguments, run);
    using TTool = int (*)(const std::vector<std::string>&, TStandInRun&, TStage&);
    TTool tool = name == "fbinst.exe"       ? Fbinst
                 : name == "gdisk32.exe"    ? GDisk
                 : name == "booticex86.exe" ? Bootice
                 : name == "partassist.exe" ? PartAssist
                 : name == "grubinst.exe"   ? Grubinst
                                            : nullptr;
    if (!tool)
        return -1;
    // State is loaded afresh on every call and saved after the tool, so each run sees what earlier
    // runs left.
    TVirtualStick stick(run.StateFolder);
    TStickState state = stick.Load();
    TStage stage{stick, state};
    const int code = tool(arguments, run, stage);
    if (!run.Hangs) {
        stick.Save(state);
        return code;
    }
    // A hung tool changes nothing on the stick, and may outlive the test that
    // owns the state; the fault that made it hang is used up all the same.
    TStickState now = stick.Load();
    now.Faults = state.Faults;
    stick.Save(now);
    return code;
}

// Splits a command line: blanks end a word outside quotes, a quote toggles quoting and is dropped,
// and backslashes are literal unless a quote follows them. Example: x\"y gives x"y, and "a b"c
// gives a bc.
std::vector<std::string> SplitStandInCommandLine(std::string_view line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        bool quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            // A run of backslashes is read at once, since its length decides what a following
            // quote means.
            if (c == '\\') {
                size_t end = i;
                while (end < line.size() && line[end] == '\\')
                    ++end;
                const size_t slashes = end - i;
                if (end < line.size() && line[end] == '"') {
                    // 2n backslashes and a quote: n backslashes, the quote delimits;
                    // 2n + 1: n backslashes and a literal quote.
                    word.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        word += '"';
                        ++end;
                    }
                } else {
                    word.append(slashes, '\\');
                }
                i = end;
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else
                word += c;
            ++i;
        }
        // A word of only "" is kept as an empty argument.
        words.push_back(word);
    }
    return words;
}
