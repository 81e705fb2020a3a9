/*
 * Test doubles for the updater: a download queue that records each enqueued item and whether a
 * Lock was held at the time, an update host that carries out file work on a TFakeAppEnvironment
 * and logs what it was asked to do, and an HTTP transport that logs each request URL. The host
 * also reads a small text archive format that its own Archive builder writes, so a test can build
 * an archive, store it in the fake drive and have Extract unpack it there. Each fake's public
 * fields serve two purposes: a test sets some before the run to steer outcomes and reads others
 * afterwards as logs.
 */
#pragma once

// The updater's surroundings for native tests: the download queue it fills,
// its host over the fake application environment's files, and a transport
// that remembers every request.

#include "base/Text.h"
#include "net/DownloadTypes.h"
#include "net/UpdateHost.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeAppEnvironment.h"
#include "support/FakeHttpTransport.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Records the batch as the engine's adapter would take it.
class TFakeDownloadQueue : public IDownloadQueue {
public:
    // One Enqueue call as it arrived. UnderLock is true when at least one Lock was outstanding, so
    // a test can check that a batch was queued between Lock and Unlock.
    struct TQueued {
        std::shared_ptr<TModuleItem> Item;
        std::uint8_t Purpose = 0;
        std::uint8_t Mode = 0;
        bool UnderLock = false;
    };

    // Lock and Unlock only count nesting depth and block nothing. An Unlock without a matching
    // Lock drives depth_ below zero, which later reads as not locked.
    void Lock() override { ++depth_; }
    void Unlock() override { --depth_; }
    // Always accepts the item, so a caller's handling of a refused enqueue is never reached
    // through this fake.
    bool Enqueue(std::shared_ptr<TModuleItem> item, std::uint8_t purpose, std::uint8_t mode) override
    {
        Queued.push_back({item, purpose, mode, depth_ > 0});
        return true;
    }
    void AnnounceProgress() override { ++Announced; }
    void MarkInstalled(const std::string& key) override { Installed.push_back(key); }
    void FailVerified(const std::string& key) override { Failed.push_back(key); }

    // Returns the URLs in the order Enqueue received them. Every queued Item is dereferenced, so
    // none may be null.
    std::vector<std::string> Urls() const
    {
        std::vector<std::string> urls;
        for (const auto& queued : Queued)
            urls.push_back(queued.Item->Url);
        return urls;
    }

    std::vector<TQueued> Queued;
    int Announced = 0;
    std::vector<std::string> Installed;
    std::vector<std::string> Failed;

private:
    int depth_ = 0;
};

// Files through the fake environment's drive folders. A program starts when
// its file begins with "MZ"; archives are a small text format behind the 7z
// signature: a password line, then "name=content" lines.
class TFakeUpdateHost : public IUpdateHost {
public:
    // Holds only a reference, so env must outlive the host.
    explicit TFakeUpdateHost(TFakeAppEnvironment& env) : env_(env) {}

    // Builds bytes that Extract can read: six signature bytes, a newline, the password line, then
    // one name=content line per entry in the map's sorted key order. For example, password "pw"
    // with {"a.dll":"x"} gives the signature followed by "\npw\na.dll=x\n". Extract splits on
    // newlines and on the first '=', so names must not contain '=' and neither part may contain a
    // newline.
    static std::string Archive(const std::string& password, const std::map<std::string, std::string>& items)
    {
        std::string bytes = std::string("7z\xBC\xAF\x27\x1C", 6) + "\n" + password + "\n";
        for (const auto& [name, content] : items)
            bytes += name + "=" + content + "\n";
        return bytes;
    }

    bool FileExists(const std::string& file) override { return env_.FileExists(file); }
    // Reads the whole file to learn its size and reports false when the environment cannot read
    // it.
    bool FileSize(const std::string& file, std::int64_t& size) override
    {
        std::string bytes;
        if (!env_.ReadFile(file, bytes))
            return false;
        size = static_cast<std::int64_t>(bytes.size());
        return true;
    }
    // Every attempt is logged in Deleted, including the ones made to fail. While DeleteFailures is
    // positive, each call uses one up and reports failure without touching the file.
    bool RemoveFile(const std::string& file) override
    {
        Deleted.push_back(file);
        if (DeleteFailures > 0) {
            --DeleteFailures;
            return false;
        }
        return env_.RemoveFile(file);
    }
    bool ForceFolder(const std::string& folder) override { return env_.ForceFolder(folder); }
    bool CopyFileOver(const std::string& source, const std::string& destination) override
    {
        // FailCopy makes every copy fail before the environment is asked.
        return !FailCopy && env_.CopyFileOver(source, destination);
    }
    // The pair is logged in Moves as "source -> destination" before any check runs. RefuseMove may
    // veto the pair; otherwise the move succeeds only when the source exists and the destination
    // does not, so it never overwrites, and the real rename runs on the host paths behind the fake
    // drive.
    bool MoveTo(const std::string& source, const std::string& destination) override
    {
        Moves.push_back(source + " -> " + destination);
        if (RefuseMove && RefuseMove(source, destination))
            return false;
        if (!env_.FileExists(source) || env_.FileExists(destination))
            return false;
        std::error_code error;
        std::filesystem::rename(Host(source), Host(destination), error);
        return !error;
    }
    // Only records the requested time, keyed by the lower-cased name so a test can look it up in
    // any case. The file itself is untouched, and the result only says whether the file exists.
    bool SetLastWriteTime(const std::string& file, double days) override
    {
        Times[AsciiLowerCase(file)] = days;
        return env_.FileExists(file);
    }
    bool IsSevenZip(const std::string& file) override
    {
        std::string bytes;
        // rfind starting at position 0 can only match at the start, so this is a prefix test.
        return env_.ReadFile(file, bytes) && bytes.rfind(std::string("7z\xBC\xAF\x27\x1C", 6), 0) == 0;
    }
    bool Extract(const std::string& archive, const std::string& folder, const std::vector<std::string>& names,
                 const std::string& password, std::string& errorText) override
    {
        std::string bytes;
        // The file is read twice: once inside IsSevenZip to check the signature, and again here to
        // parse it.
        if (!IsSevenZip(archive) || !env_.ReadFile(archive, bytes)) {
            errorText = "Can not open the file as archive";
            return false;
        }
        std::vector<std::string> lines;
        // Parsing starts at offset 7, just past the six signature bytes and the newline Archive
        // writes after them. When no newline follows, the last piece takes the rest of the bytes.
        // The trailing newline Archive writes ends the loop without adding an empty line.
        for (size_t start = 7; start < bytes.size();) {
            const size_t end = bytes.find('\n', start);
            lines.push_back(bytes.substr(start, end - start));
            start = end == std::string::npos ? bytes.size() : end + 1;
        }
        // The first line is the password and must match exactly. An archive holding only the
        // signature and its newline yields no lines, so it is reported as a wrong password.
        if (lines.empty() || lines[0] != password) {
            errorText = "Data Error in encrypted file. Wrong password?";
            return false;
        }
        // Any later line without '=' fails the whole extraction, but entries already written by
        // earlier lines stay in the environment.
        for (size_t i = 1; i < lines.size(); ++i) {
            const size_t eq = lines[i].find('=');
            if (eq == std::string::npos) {
                errorText = "Data Error";
                return false;
            }
            const std::string name = lines[i].substr(0, eq);
            // An empty name list extracts every entry. Otherwise an entry is written only when
            // SameText matches it against one of the listed names.
            bool wanted = names.empty();
            for (const auto& n : names)
                wanted = wanted || SameText(n, name);
            if (wanted)
                env_.Put(folder + name, lines[i].substr(eq + 1));
        }
        return true;
    }
    bool CanDownload() override { return Online; }
    bool Stopping() override { return Stop; }
    // Logs the requested time, then runs OnPause, which lets a test set Stop in the middle of a
    // wait. The result is read after OnPause, so a stop set there ends this same pause as
    // interrupted.
    bool Pause(std::uint32_t milliseconds) override
    {
        Pauses.push_back(milliseconds);
        if (OnPause)
            OnPause();
        return !Stop;
    }
    int BranchIndex() override { return Branch; }
    // Only logged, so a test can check where this falls relative to the start events.
    void CloseInstanceMutex() override { Events.push_back("close mutex"); }
    // Logs "start program arg..." in Events. Launching is simulated: it succeeds only when the
    // file can be read and begins with "MZ", and a failed start is logged with " (failed)"
    // appended.
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override
    {
        std::string line = "start " + program;
        for (const auto& argument : arguments)
            line += " " + argument;
        std::string bytes;
        const bool runs = env_.ReadFile(program, bytes) && bytes.rfind("MZ", 0) == 0;
        Events.push_back(line + (runs ? "" : " (failed)"));
        return runs;
    }

    bool Online = true;
    bool Stop = false;
    int Branch = 0;
    bool FailCopy = false;
    int DeleteFailures = 0;
    // When set, returning true makes MoveTo fail for that pair before any file check, though the
    // attempt is still logged in Moves.
    std::function<bool(const std::string& source, const std::string& destination)> RefuseMove;
    std::vector<std::uint32_t> Pauses;
    std::function<void()> OnPause;
    std::vector<std::string> Moves;
    std::vector<std::string> Deleted;
    // Keyed by the lower-cased file name that SetLastWriteTime was given.
    std::map<std::string, double> Times;
    std::vector<std::string> Events;

private:
    // Maps a fake drive path to the real file behind it through HostPath, converting it to a UTF-8
    // filesystem path.
    static std::filesystem::path Host(const std::string& path)
    {
        return std::filesystem::path(TTempFolder::ToU8(HostPath(path)));
    }

    TFakeAppEnvironment& env_;
};

// Every URL asked for, and the final URL as the server's redirects make it.
class TRecordingTransport : public TFakeHttpTransport {
public:
    // Records each request as scheme plus Host plus Path, then lets the base fake answer it, so
    // Requests keeps the order of every call.
    bool Send(const THttpOutgoing& request) override
    {
        Requests.push_back(std::string(request.Secure ? "https://" : "http://") + request.Host +
                           request.Path);
        return TFakeHttpTransport::Send(request);
    }
    // Final, when a test sets it, stands for the address the redirects led to; otherwise the last
    // requested URL is returned. With no request sent and Final empty, back() would run on an
    // empty vector, so call this only after a Send.
    std::string FinalUrl() override { return Final.empty() ? Requests.back() : Final; }

    // A body served with status 200.
    void Serve(const std::string& body, const std::string& status = "200 OK")
    {
        // Replaces the headers with the given status and a JSON content type, and makes the body
        // the single block served.
        RawHeaders = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n\r\n";
        Blocks = {body};
    }

    std::vector<std::string> Requests;
};
