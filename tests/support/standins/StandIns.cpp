#include "StandIns.h"

#include "StickState.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// "/hd:3" with prefix "/hd:" -> 3; false when the rest is not a number.
bool NumberAfter(const std::string& text, const std::string& prefix, long long& value)
{
    if (!StartsWith(text, prefix) || text.size() == prefix.size())
        return false;
    const std::string rest = text.substr(prefix.size());
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoll(rest);
    return true;
}

std::string Joined(const std::vector<std::string>& words, size_t from)
{
    std::string text;
    for (size_t i = from; i < words.size(); ++i)
        text += (text.empty() ? "" : " ") + words[i];
    return text;
}

std::string Mib(std::uint64_t size) { return std::to_string(size) + "MB"; }

// The partitions of a disk by start, as listings show them.
std::vector<size_t> ByStart(const TStickDisk& disk)
{
    std::vector<size_t> order(disk.Partitions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return disk.Partitions[a].StartMiB < disk.Partitions[b].StartMiB; });
    return order;
}

std::uint64_t EndOfLast(const TStickDisk& disk)
{
    std::uint64_t end = TStickState::FirstUsableMiB(disk);
    for (const auto& p : disk.Partitions)
        end = std::max(end, p.StartMiB + p.SizeMiB);
    return end;
}

bool CopyInto(const fs::path& source, const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    if (fs::is_directory(source))
        fs::copy(source, folder / source.filename(), options, error);
    else
        fs::copy_file(source, folder / source.filename(), fs::copy_options::overwrite_existing, error);
    return !error;
}

// --- fbinst ---------------------------------------------------------------

constexpr const char* kFbLocked = "Fbinst: error: can't lock disk\r\n";

int Fbinst(const std::vector<std::string>& args, TStandInRun& run, TStickState& state)
{
    long long number = -1;
    if (args.size() < 2 || !StartsWith(args[0], "(hd") || args[0].back() != ')' ||
        !NumberAfter(args[0].substr(0, args[0].size() - 1), "(hd", number)) {
        run.Output = "Fbinst: error: invalid device\r\n";
        return 1;
    }
    TStickDisk* disk = state.Disk(static_cast<int>(number));
    if (!disk) {
        run.Output = "Fbinst: error: can't open device\r\n";
        return 1;
    }
    const std::string& command = args[1];
    if (command != "info" && state.TakeFault("fbinst", "lock")) {
        run.Output = kFbLocked;
        return 1;
    }
    if (state.TakeFault("fbinst", "fail")) {
        run.Output = "Fbinst: error: write failed\r\n";
        return 1;
    }
    TStickArea& area = disk->Area;
    const auto needArea = [&] {
        if (area.Present && !area.Corrupted)
            return true;
        run.Output = "Fbinst: error: can't find fb mbr\r\n";
        return false;
    };
    const std::string options = Joined(args, 2);

    if (command == "format" && options == "--raw --force --fat32 --align") {
        // A plain FAT32 disk without the area.
        area = TStickArea();
        while (!disk->Partitions.empty())
            state.RemovePartition(*disk, 0);
        state.AddPartition(*disk, 1, disk->SizeMiB - 1, "FAT32", "", false);
        return 0;
    }
    if (command == "format") {
        // Exactly the adapter's order: [--force] --fat32 [--zip] --align --primary 8M [--extended NM] [--chs]
        const auto has = [&](const std::string& word) {
            return std::find(args.begin() + 2, args.end(), word) != args.end();
        };
        long long extended = 0;
        const auto at = std::find(args.begin() + 2, args.end(), "--extended");
        if (at != args.end() && at + 1 != args.end()) {
            std::string value = *(at + 1);
            if (value.empty() || value.back() != 'M' || !NumberAfter("x" + value.substr(0, value.size() - 1), "x", extended)) {
                run.Output = "Fbinst: error: invalid size\r\n";
                return 1;
            }
        }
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
        const std::uint64_t areaMiB = 8 + static_cast<std::uint64_t>(extended);
        if (areaMiB + 16 > disk->SizeMiB) {
            run.Output = "Fbinst: error: disk too small\r\n";
            return 1;
        }
        while (!disk->Partitions.empty())
            state.RemovePartition(*disk, 0);
        area = TStickArea();
        area.Present = true;
        area.PrimarySectors = 8 * 2048;
        area.ExtendedSectors = static_cast<std::uint64_t>(extended) * 2048;
        state.AddPartition(*disk, areaMiB, disk->SizeMiB - areaMiB, "FAT32", "", false);
        return 0;
    }
    if (command == "info" && args.size() == 2) {
        if (area.Present && area.Corrupted) {
            run.Output = "fb mbr corrupted\r\n";
            return 1;
        }
        if (!needArea())
            return 1;
        run.Output = "version: 1.7\r\nprimary data size: " + std::to_string(area.PrimarySectors) +
                     "\r\nextended data size: " + std::to_string(area.ExtendedSectors) + "\r\nfiles: " +
                     std::to_string(area.Files.size()) + "\r\n";
        return 0;
    }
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
        area.Menu.clear();
        return 0;
    }
    if (command == "add-menu" && args.size() == 4 && args[2] == "fb.cfg") {
        if (!needArea())
            return 1;
        if (!fs::is_regular_file(U8(run.HostPath(args[3])))) {
            run.Output = "Fbinst: error: can't open file\r\n";
            return 1;
        }
        area.Menu = args[3];
        return 0;
    }
    if (command == "add" && (args.size() == 4 || (args.size() == 5 && args[4] == "--extended"))) {
        if (!needArea())
            return 1;
        const fs::path local = U8(run.HostPath(args[3]));
        std::error_code error;
        const auto size = fs::file_size(local, error);
        if (error || args[2].find('\\') != std::string::npos) {
            run.Output = "Fbinst: error: can't open file\r\n";
            return 1;
        }
        if (std::find(area.Files.begin(), area.Files.end(), args[2]) == area.Files.end())
            area.Files.push_back(args[2]);
        // A dot per 64 KiB copied.
        run.Output = std::string(std::max<std::uintmax_t>(1, size / 65536), '.') + "\r\n";
        return 0;
    }
    run.Output = "Fbinst: error: invalid command\r\n";
    return 1;
}

// --- GDisk32 --------------------------------------------------------------

int GDisk(const std::vector<std::string>& args, TStandInRun& run, TStickState& state)
{
    long long number = 0;
    if (args.size() < 3 || !NumberAfter("x" + args[0], "x", number) || number < 1 || args[1] != "/y") {
        run.Output = "GDisk 1.0\r\nError: invalid parameters\r\n";
        return 1;
    }
    TStickDisk* disk = state.Disk(static_cast<int>(number - 1)); // counts disks from 1
    if (!disk) {
        run.Output = "GDisk 1.0\r\nError: disk " + std::to_string(number) + " not found\r\n";
        return 1;
    }
    if (state.TakeFault("gdisk", "fail")) {
        run.Output = "GDisk 1.0\r\nError: operation failed\r\n";
        return 1;
    }
    const std::string options = Joined(args, 2);
    if (options == "/mbr /wipe /p") {
        disk->Area = TStickArea();
        while (!disk->Partitions.empty())
            state.RemovePartition(*disk, 0);
        run.Output = "GDisk 1.0\r\nDisk " + std::to_string(number) + ": MBR reinitialised\r\n";
        return 0;
    }
    long long index = 0;
    if (args.size() == 4 && args[2] == "/del" && NumberAfter(args[3], "/p:", index)) {
        if (index < 1 || static_cast<size_t>(index) > disk->Partitions.size()) {
            run.Output = "GDisk 1.0\r\nError: partition not found\r\n";
            return 1;
        }
        state.RemovePartition(*disk, static_cast<size_t>(index - 1));
        run.Output = "GDisk 1.0\r\nPartition deleted\r\n";
        return 0;
    }
    if (StartsWith(options, "/cre /pri /for /q")) {
        long long size = 0;
        bool ntfs = false, atEnd = false;
        std::string label;
        for (size_t i = 6; i < args.size(); ++i) {
            if (NumberAfter(args[i], "/sz:", size) && size > 0) {
            } else if (args[i] == "/ntfs") {
                ntfs = true;
            } else if (StartsWith(args[i], "/v:")) {
                label = args[i].substr(3);
            } else if (args[i] == "/end") {
                atEnd = true;
            } else {
                run.Output = "GDisk 1.0\r\nError: invalid parameter " + args[i] + "\r\n";
                return 1;
            }
        }
        const std::uint64_t from = EndOfLast(*disk);
        const std::uint64_t free = disk->SizeMiB > from ? disk->SizeMiB - from : 0;
        const std::uint64_t wanted = size > 0 ? static_cast<std::uint64_t>(size) : free;
        if (wanted == 0 || wanted > free || disk->Partitions.size() >= 4) {
            run.Output = "GDisk 1.0\r\nError: not enough free space\r\n";
            return 1;
        }
        const std::uint64_t start = atEnd ? disk->SizeMiB - wanted : from;
        state.AddPartition(*disk, start, wanted, ntfs ? "NTFS" : "FAT32", label, false);
        run.Output = "GDisk 1.0\r\nPartition " + std::to_string(disk->Partitions.size()) + " *CREATED*\r\n";
        return 0;
    }
    run.Output = "GDisk 1.0\r\nError: invalid parameters\r\n";
    return 1;
}

// --- BOOTICEx86 -------------------------------------------------------------

int Bootice(const std::vector<std::string>& args, TStandInRun&, TStickState& state)
{
    if (args.size() != 3 || args[1] != "/partitions" || !StartsWith(args[0], "/device="))
        return 2;
    if (state.TakeFault("bootice", "fail"))
        return 1;
    const std::string device = args[0].substr(8);
    const size_t colon = device.find(':');
    long long number = 0, index = 0;
    if (!NumberAfter("x" + device.substr(0, colon), "x", number))
        return 2;
    TStickDisk* disk = state.Disk(static_cast<int>(number));
    if (!disk)
        return 3;
    if (colon == std::string::npos && NumberAfter(args[2], "/firstpart=", index)) {
        if (static_cast<size_t>(index) >= disk->Partitions.size())
            return 4;
        std::rotate(disk->Partitions.begin(), disk->Partitions.begin() + index,
                    disk->Partitions.begin() + index + 1);
        return 0;
    }
    if (colon != std::string::npos && args[2] == "/assign_letter" &&
        NumberAfter("x" + device.substr(colon + 1), "x", index)) {
        if (static_cast<size_t>(index) >= disk->Partitions.size())
            return 4;
        TStickPartition& p = disk->Partitions[static_cast<size_t>(index)];
        if (!p.Letter)
            p.Letter = state.FreeLetter();
        return p.Letter ? 0 : 5;
    }
    return 2;
}

// --- PartAssist -------------------------------------------------------------

struct TPaLog {
    std::vector<std::string> Lines;
    void Add(const std::string& line) { Lines.push_back(line); }
};

int PartAssistOperation(const std::vector<std::string>& args, TStandInRun& run, TStickState& state, TPaLog& log)
{
    long long number = 0, index = 0;
    const std::string first = args.empty() ? std::string() : args[0];
    const auto diskOf = [&](long long n) -> TStickDisk* {
        TStickDisk* disk = state.Disk(static_cast<int>(n));
        if (!disk)
            log.Add("Result: Failed: hard disk " + std::to_string(n + 1) + " not found");
        return disk;
    };

    if (args.size() == 1 && NumberAfter(first, "/list:", number)) {
        TStickDisk* disk = diskOf(number);
        if (!disk)
            return 1;
        log.Add("Hard Disk: " + std::to_string(number + 1));
        log.Add("Disk " + std::to_string(number) + ": " + Mib(disk->SizeMiB));
        // Allocated partitions and the gaps between them, by position; "*"
        // marks a partition without a drive letter.
        std::uint64_t at = TStickState::FirstUsableMiB(*disk);
        int line = 1;
        const auto name = [&](char flag) {
            char text[16];
            std::snprintf(text, sizeof text, "%d-%02d %c", static_cast<int>(number % 10), line++ % 100, flag);
            return std::string(text);
        };
        for (size_t i : ByStart(*disk)) {
            const TStickPartition& p = disk->Partitions[i];
            if (p.StartMiB > at)
                log.Add(name('-') + ": Unallocated " + Mib(p.StartMiB - at));
            log.Add(name(p.Letter ? '-' : '*') + ": " + p.FileSystem + " " + Mib(p.SizeMiB) + " " + p.Label);
            at = p.StartMiB + p.SizeMiB;
        }
        if (disk->SizeMiB > at)
            log.Add(name('-') + ": Unallocated " + Mib(disk->SizeMiB - at));
        return 0;
    }
    if (args.size() == 1 && NumberAfter(first, "/init:", number)) {
        TStickDisk* disk = diskOf(number);
        if (!disk)
            return 1;
        disk->Area = TStickArea();
        while (!disk->Partitions.empty())
            state.RemovePartition(*disk, 0);
        log.Add("Hard Disk: " + std::to_string(number + 1));
        log.Add("Operation: Initialize Disk");
        return 0;
    }
    if (!args.empty() && StartsWith(first, "/fmt:") && first.size() == 6 && args.size() == 3 &&
        StartsWith(args[1], "/fs:") && StartsWith(args[2], "/label:")) {
        const std::string fsName = Lower(args[1].substr(4));
        TStickPartition* p = state.ByLetter(first[5]);
        if (!p || (fsName != "fat32" && fsName != "ntfs")) {
            log.Add("File System: " + std::string(p ? p->FileSystem : "unknown"));
            log.Add("Result: Failed: cannot format " + first.substr(5));
            return 1;
        }
        const std::string before = p->FileSystem;
        const std::string after = fsName == "fat32" ? "FAT32" : "NTFS";
        state.FormatPartition(*p, after, args[2].substr(7));
        log.Add("Drive: " + first.substr(5));
        log.Add("File System: " + before + " => " + after);
        log.Add("Partition Label: " + p->Label);
        return 0;
    }
    if (args.size() < 2 || !NumberAfter(first, "/hd:", number))
        return 2;
    TStickDisk* disk = diskOf(number);
    if (!disk)
        return 1;
    const std::string rest = Joined(args, 1);
    if (rest == "/cre /pri /size:auto /end /fs:fat32 /hide /align /label:EFI") {
        const std::uint64_t from = EndOfLast(*disk);
        log.Add("Hard Disk: " + std::to_string(number + 1));
        if (from >= disk->SizeMiB || disk->Partitions.size() >= 4) {
            log.Add("Partition Label: ");
            log.Add("Result: Failed: no unallocated space at the end of the disk");
            return 1;
        }
        TStickPartition& p = state.AddPartition(*disk, from, disk->SizeMiB - from, "FAT32", "EFI", true);
        log.Add("Operation: Create Partition");
        log.Add("File System: FAT32");
        log.Add("Size: " + Mib(p.SizeMiB));
        log.Add("Partition Label: EFI");
        return 0;
    }
    if (args.size() == 4 && NumberAfter(args[1], "/resize:", index) && args[3] == "/align") {
        if (static_cast<size_t>(index) >= disk->Partitions.size()) {
            log.Add("Result: Failed: partition not found");
            return 1;
        }
        TStickPartition& p = disk->Partitions[static_cast<size_t>(index)];
        const std::uint64_t before = p.SizeMiB;
        const std::uint64_t free = state.FreeAfter(*disk, static_cast<size_t>(index));
        long long amount = 0;
        const std::string& how = args[2];
        if (NumberAfter(how, "/reduce-right:", amount) || NumberAfter(how, "/reduce-auto:", amount)) {
            if (amount <= 0 || static_cast<std::uint64_t>(amount) >= p.SizeMiB)
                amount = -1;
            else
                p.SizeMiB -= static_cast<std::uint64_t>(amount);
        } else if (NumberAfter(how, "/reduce-left:", amount)) {
            if (amount <= 0 || static_cast<std::uint64_t>(amount) >= p.SizeMiB)
                amount = -1;
            else {
                p.StartMiB += static_cast<std::uint64_t>(amount);
                p.SizeMiB -= static_cast<std::uint64_t>(amount);
            }
        } else if (NumberAfter(how, "/extend:", amount)) {
            if (amount <= 0 || static_cast<std::uint64_t>(amount) > free)
                amount = -1;
            else
                p.SizeMiB += static_cast<std::uint64_t>(amount);
        } else if (how == "/extend:right" || how == "/extend:auto" || how == "/extend:left") {
            if (free == 0)
                amount = -1;
            else
                p.SizeMiB += free;
        } else {
            return 2;
        }
        log.Add("Hard Disk: " + std::to_string(number + 1));
        if (amount < 0) {
            log.Add("Size: " + Mib(before));
            log.Add("Result: Failed: the partition cannot be resized");
            return 1;
        }
        log.Add("Size: " + Mib(before) + " => " + Mib(p.SizeMiB));
        return 0;
    }
    if (args.size() == 2 && NumberAfter(args[1], "/del:", index)) {
        if (static_cast<size_t>(index) >= disk->Partitions.size()) {
            log.Add("Result: Failed: partition not found");
            return 1;
        }
        state.RemovePartition(*disk, static_cast<size_t>(index));
        log.Add("Hard Disk: " + std::to_string(number + 1));
        log.Add("Operation: Delete Partition");
        return 0;
    }
    if (args.size() == 3 && NumberAfter(args[1], "/whide:", index) && args[2] == "/delfiles") {
        if (static_cast<size_t>(index) >= disk->Partitions.size())
            return 1;
        TStickPartition& p = disk->Partitions[static_cast<size_t>(index)];
        state.FormatPartition(p, p.FileSystem, p.Label);
        return 0;
    }
    if ((args.size() == 3 || args.size() == 4) && NumberAfter(args[1], "/whide:", index) &&
        StartsWith(args[2], "/src:") && (args.size() == 3 || StartsWith(args[3], "/dest:"))) {
        if (static_cast<size_t>(index) >= disk->Partitions.size())
            return 1;
        const fs::path source = U8(run.HostPath(args[2].substr(5)));
        if (!fs::exists(source))
            return 1;
        fs::path folder = U8(state.VolumeFolder(disk->Partitions[static_cast<size_t>(index)]));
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

int PartAssist(const std::vector<std::string>& args, TStandInRun& run, TStickState& state)
{
    if (state.TakeFault("partassist", "hang")) {
        run.Hangs = true;
        return 0;
    }
    const bool writeLog = !state.TakeFault("partassist", "nolog");
    TPaLog log;
    int code = 0;
    if (state.TakeFault("partassist", "fail")) {
        log.Add("Result: Failed: operation failed");
        code = 1;
    } else {
        code = PartAssistOperation(args, run, state, log);
    }
    if (writeLog && !log.Lines.empty()) {
        const fs::path folder = U8(run.ToolFolder) / "log";
        std::error_code error;
        fs::create_directories(folder, error);
        std::ofstream out(folder / "PartAssist.log", std::ios::binary | std::ios::trunc);
        for (const auto& line : log.Lines)
            out << line << "\r\n";
    }
    return code;
}

} // namespace

int RunStandIn(const std::string& program, const std::vector<std::string>& arguments, TStandInRun& run)
{
    std::string name = program;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    name = Lower(name);
    using TTool = int (*)(const std::vector<std::string>&, TStandInRun&, TStickState&);
    TTool tool = name == "fbinst.exe"       ? Fbinst
                 : name == "gdisk32.exe"    ? GDisk
                 : name == "booticex86.exe" ? Bootice
                 : name == "partassist.exe" ? PartAssist
                                            : nullptr;
    if (!tool)
        return -1;
    TStickState state;
    state.Load(run.StateFolder);
    const int code = tool(arguments, run, state);
    // A hung tool changes nothing, and may outlive the test that owns the state.
    if (!run.Hangs)
        state.Save();
    return code;
}

std::vector<std::string> SplitCommandLine(std::string_view line)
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
        words.push_back(word);
    }
    return words;
}
