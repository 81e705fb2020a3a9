#pragma once

#include "core/Constants.h"
#include "tools/ExtractedFiles.h"

#include <cstdint>
#include <string>
#include <vector>

class IAppEnvironment;
class IArchiveExtractor;
class ISystemInfo;
class TAppConfig;
class TProcessRunner;

// Which side of a partition a resize takes from.
enum TResizeSide : std::uint8_t { rsLeft, rsRight, rsAuto };

// The resize argument: "/reduce-<side>:<MiB>" to shrink, "/extend:<MiB>" to
// grow, "/extend:<side>" for 0.
std::string ResizeText(TResizeSide side, int sizeMiB);

// A character the command interpreter still reads inside double quotes: a
// double quote (it ends the quoting), '%' (variables), '!' (variables where
// the command processor's delayed expansion is switched on) and control
// characters (they end or break the line). Such a text must not reach
// PartAssist's quoted arguments.
bool InterpretedInQuotes(const std::string& text);

// The text for the inside of a quoted argument: a trailing run of
// backslashes is doubled, so the closing quote stays a quote for the tool's
// own parsing of its command line.
std::string QuotedArgumentText(const std::string& text);

// PartAssist: resizes, creates, lists, deletes and formats partitions, copies
// files into hidden ones and initialises disks. It lives in the component
// archive PACmd.7z and is extracted into the run's temporary folder on first
// use; before every run its folder must hold exactly what was extracted,
// unchanged, else it is extracted again from the verified archive. It runs
// through the command interpreter in its own folder and tells most outcomes
// only through the log files it writes beside itself, so two calls must never
// overlap. Disks are physical disk numbers, partitions 0-based indexes.
class TPartAssistClass {
public:
    TPartAssistClass(TProcessRunner& runner, TAppConfig& config, IAppEnvironment& files, ISystemInfo& system,
                     IArchiveExtractor* archive);
    // Deletes the extracted tool's folder.
    ~TPartAssistClass();
    TPartAssistClass(const TPartAssistClass&) = delete;
    TPartAssistClass& operator=(const TPartAssistClass&) = delete;

    // Whether the partition at ordinal (0-based, allocated partitions only) of
    // disk n carries the "*" flag in the tool's listing. Leaves LastError alone.
    bool ListCheck(int n, int ordinal);
    bool CreateEfi(int n);
    bool Resize(int n, int index, TResizeSide side, int sizeMiB);
    bool DeletePartition(int n, int index);
    // volume: a path starting with its drive letter. FAT32 and NTFS only;
    // the label keeps only what CommandLineLabel keeps.
    bool FormatVolume(const std::string& volume, TFileSystemType fs, const std::string& label);
    bool ClearFiles(int n, int index);
    // source: a file or folder (a missing path is replaced by its nearest
    // existing parent); destination: folder inside the partition, or a file
    // name whose folder is meant, "" for the root. On a time-out the tool is
    // ended and the thread's last error is 258.
    bool CopyToPartition(int n, int index, std::uint32_t timeoutMs, const std::string& destination,
                         const std::string& source);
    bool InitDisk(int n);

    // Where the tool and its logs are; recomputed on every call.
    std::string ExePath;
    std::string LogDir;
    std::string Archive;
    std::string LastError;
    // The last log read, as "name:value" lines.
    std::vector<std::string> Log;

private:
    void Locate();
    bool Available();
    void DeleteToolFolders();
    bool Shell(const std::string& commandLine, std::uint32_t timeoutMs);
    // Loads the newest log and deletes every log; false when there is none.
    bool LoadLog();
    // LoadLog, then whether key's value is expected (or contains it); out
    // detail on failure: the value of the log's last line.
    bool ReadLog(const std::string& key, const std::string& expected, std::string& detail);
    bool JudgedByLog(const std::string& commandLine, const std::string& key, const std::string& expected,
                     const char* errorText, bool prefixForm);

    TProcessRunner& runner_;
    TAppConfig& config_;
    IAppEnvironment& files_;
    ISystemInfo& system_;
    IArchiveExtractor* archive_; // null: no extractor, the tool cannot run
    // What the last extraction put into the tool's folders, its logs aside.
    TExtractedFiles extracted_;
};
