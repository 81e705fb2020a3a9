// The updater's https channel through WinINet against real TLS servers on
// 127.0.0.1 (tls-servers.sh, started by the test run): a trusted certificate
// gives the served manifest; an unknown authority or another name gives the
// stored copy, and nothing is ever asked over http.

#include "core/AppConfig.h"
#include "net/UpdateClass.h"
#include "net/win32/WinUpdateHost.h"
#include "platform/win32/WinAppEnvironment.h"
#include "platform/win32/WinInetTransport.h"
#include "platform/win32/WinText.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <wincrypt.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The servers' folder from the test run; a Linux path there is drive Z: here.
std::string ServerFolder()
{
    // An unset variable gives an empty folder, which the main test rejects with its own message.
    const char* value = std::getenv("VELTRA_TLS_DIR");
    std::string dir = value ? value : "";
    // Worked example: /tmp/tls becomes Z:/tmp/tls, and the loop below turns it into Z:\tmp\tls.
    if (!dir.empty() && dir.front() == '/')
        dir = "Z:" + dir;
    for (auto& c : dir)
        if (c == '/')
            c = '\\';
    return dir;
}

std::string ReadAll(const std::string& file)
{
    // An unreadable file yields an empty string, which callers treat as no data.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each exchange as the updater's client sent it, and the system's code of a failed send.
struct TWire {
    std::vector<std::string> Requests;
    std::vector<std::uint32_t> SendErrors;
};

class TWatchedTransport : public THttpTransport {
public:
    explicit TWatchedTransport(TWire& wire) : wire_(wire) {}

    std::string DefaultUserAgent() override { return inner_->DefaultUserAgent(); }
    std::string ToAnsi(std::string_view utf8) override { return inner_->ToAnsi(utf8); }
    bool OpenSession(const THttpSessionOptions& options, bool& decoding) override
    {
        return inner_->OpenSession(options, decoding);
    }
    bool Send(const THttpOutgoing& request) override
    {
        // The target is recorded before sending, so refused connections are listed too.
        wire_.Requests.push_back(std::string(request.Secure ? "https://" : "http://") + request.Host + ":" +
                                 std::to_string(request.Port) + request.Path);
        if (inner_->Send(request))
            return true;
        wire_.SendErrors.push_back(inner_->ErrorCode());
        return false;
    }
    std::string SentHeaders() override { return inner_->SentHeaders(); }
    bool ResponseHeaders(std::string& raw) override { return inner_->ResponseHeaders(raw); }
    bool StatusCode(uint32_t& code) override { return inner_->StatusCode(code); }
    std::string FinalUrl() override { return inner_->FinalUrl(); }
    bool Read(std::string& block) override { return inner_->Read(block); }
    bool FtpLogin(const TFtpLogin& login) override { return inner_->FtpLogin(login); }
    bool FtpFileSize(const std::string& path, int64_t& size) override
    {
        return inner_->FtpFileSize(path, size);
    }
    bool FtpOpenDownload(const std::string& path) override { return inner_->FtpOpenDownload(path); }
    void Close() override { inner_->Close(); }
    void Cancel() override { inner_->Cancel(); }
    uint32_t ErrorCode() const override { return inner_->ErrorCode(); }

private:
    TWire& wire_;
    std::unique_ptr<THttpTransport> inner_ = MakeWinInetTransport();
};

// Accepts every item and records it as "name url"; the locking and status calls do nothing.
class TQueue : public IDownloadQueue {
public:
    void Lock() override {}
    void Unlock() override {}
    bool Enqueue(std::shared_ptr<TModuleItem> item, std::uint8_t, std::uint8_t) override
    {
        Urls.push_back(item->Name + " " + item->Url);
        return true;
    }
    void AnnounceProgress() override {}
    void MarkInstalled(const std::string&) override {}
    void FailVerified(const std::string&) override {}

    std::vector<std::string> Urls;
};

// Reports an executable path under the test's temp folder and no command-line parameters.
class TTestEnvironment : public TWinAppEnvironment {
public:
    std::string ExePath() override { return Exe; }
    std::vector<std::string> Parameters() override { return {}; }
    std::string Exe;
};

// The stored copy names an absolute https URL while the served manifest uses a relative one, so
// the queued line shows which manifest was used.
const std::string kStored = R"({"basic":[{"type":1,"tags":"2","name":"stored.dll",)"
                            R"("url":"https://stored.example/stored.dll","hash":"CD34"}]})";
const std::string kServed =
    R"({"basic":[{"type":1,"tags":"2","name":"served.dll","url":"files/served.dll","hash":"AB12"}]})";

// One check of the basic files against https://localhost:PORT/update.json, the stored copy set.
struct TCheckResult {
    std::string Manifest;
    std::vector<std::string> Queued;
    TWire Wire;
};

// Builds a new config in its own temp folder, with the stored manifest set through SetBranch. It
// then runs one update against localhost over https and copies the manifest text, the queued items
// and the watched traffic out before everything is destroyed.
TCheckResult CheckAgainst(int port, const std::string& file = "update.json")
{
    TTempFolder temp;
    TTestEnvironment env;
    env.Exe = temp.Path("prog\\Veltra.exe");
    env.ForceFolder(temp.Path("prog\\Data"));
    TAppConfig config(env);
    config.OnlineEdition = true;
    config.SetBranch(kStored);
    TUpdateHostHooks hooks;
    hooks.CanDownload = [] { return true; };
    TWinUpdateHost host(hooks);
    TQueue queue;
    TCheckResult result;
    TUpdateClass update(config, queue, host, std::make_unique<TWatchedTransport>(result.Wire),
                        "https://localhost:" + std::to_string(port) + "/" + file);
    EXPECT_TRUE(update.Run(0x04, false, 1, 0)) << "either manifest names a missing file";
    // Read here, while update still exists.
    result.Manifest = update.ManifestText();
    result.Queued = queue.Urls;
    return result;
}

// The test's CA in the machine's Root store, for as long as this lives. Wine
// keeps trusting a certificate deleted through the store, so the registry key
// that holds it goes instead.
class TTrustedAuthority {
public:
    explicit TTrustedAuthority(const std::string& der)
    {
        HCERTSTORE root =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
        if (!root)
            return;
        // CAs of earlier runs that never reached their clean-up.
        std::vector<std::string> leftovers;
        // Passing the previous match back continues the search; the find call releases that
        // context, and the loop ends on null with nothing left to free.
        for (PCCERT_CONTEXT left = nullptr;
             (left = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                                L"Veltra test ca", left)) != nullptr;)
            leftovers.push_back(Thumbprint(left));
        PCCERT_CONTEXT added = nullptr;
        // REPLACE_EXISTING lets a rerun with the same CA succeed; the returned context is only
        // needed for its thumbprint.
        if (CertAddEncodedCertificateToStore(
                root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
            thumbprint_ = Thumbprint(added);
            CertFreeCertificateContext(added);
        }
        // Closing writes back every certificate the store holds: only then may keys go.
        CertCloseStore(root, 0);
        // Skipping the current thumbprint keeps the CA just added when an earlier run left the
        // same one behind.
        for (const auto& thumbprint : leftovers)
            if (thumbprint != thumbprint_)
                RegDeleteKeyW(HKEY_LOCAL_MACHINE, Widen(KeyPath(thumbprint)).c_str());
    }
    ~TTrustedAuthority() { Remove(); }
    TTrustedAuthority(const TTrustedAuthority&) = delete;
    TTrustedAuthority& operator=(const TTrustedAuthority&) = delete;

    const std::string& Thumbprint() const { return thumbprint_; }
    // Checks the registry key itself, since the key is what Remove deletes.
    bool Stored() const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(KeyPath()).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // ERROR_FILE_NOT_FOUND counts as success, so the destructor's call after an explicit Remove
    // still succeeds. With no thumbprint there is nothing to remove, so it returns false.
    bool Remove()
    {
        if (thumbprint_.empty())
            return false;
        const LSTATUS status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, Widen(KeyPath()).c_str());
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }

private:
    static std::string Thumbprint(PCCERT_CONTEXT certificate)
    {
        // A SHA-1 hash is 20 bytes, giving the 40 hex digits the test asserts.
        BYTE hash[20] = {};
        DWORD size = sizeof hash;
        std::string hex;
        if (CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size))
            for (DWORD i = 0; i < size; ++i) {
                char digits[3];
                // Three bytes hold two uppercase digits and the terminator.
                std::snprintf(digits, sizeof digits, "%02X", hash[i]);
                hex += digits;
            }
        return hex;
    }
    static std::string KeyPath(const std::string& thumbprint)
    {
        return "Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + thumbprint;
    }
    std::string KeyPath() const { return KeyPath(thumbprint_); }
    std::string thumbprint_;
};

// Reads whitespace-separated name and port pairs, for example "trusted 4431 unknown 4432", into a
// map. A missing file gives an empty map.
std::map<std::string, int> ServerPorts(const std::string& dir)
{
    std::map<std::string, int> ports;
    std::istringstream listed(ReadAll(dir + "\\ports"));
    for (std::string name; listed >> name;)
        listed >> ports[name];
    return ports;
}

// A check's result as lines, to come back from another process.
std::string Describe(const TCheckResult& r)
{
    // The manifest goes on one line, which the single-line manifests here allow.
    std::string text = "manifest " + r.Manifest + "\n";
    for (const auto& queued : r.Queued)
        text += "queued " + queued + "\n";
    for (const auto& request : r.Wire.Requests)
        text += "request " + request + "\n";
    for (const auto code : r.Wire.SendErrors)
        text += "error " + std::to_string(code) + "\n";
    return text;
}

TCheckResult ReadDescription(const std::string& text)
{
    TCheckResult r;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string kind = line.substr(0, line.find(' '));
        const std::string value = line.size() > kind.size() ? line.substr(kind.size() + 1) : "";
        if (kind == "manifest")
            r.Manifest = value;
        else if (kind == "queued")
            r.Queued.push_back(value);
        else if (kind == "request")
            r.Wire.Requests.push_back(value);
        else if (kind == "error")
            r.Wire.SendErrors.push_back(static_cast<std::uint32_t>(std::stoul(value)));
    }
    return r;
}

// The check against the trusted server in a process of its own: a process
// keeps the trusted roots it read first, so only a new one shows what the
// machine's store says now. out: the child's result; false when it did not run.
bool CheckTrustedInNewProcess(const std::string& dir, TCheckResult& result)
{
    // The old report is deleted first, so a file from an earlier run cannot pass as this child's
    // result.
    const std::string report = dir + "\\probe.txt";
    DeleteFileW(Widen(report).c_str());
    wchar_t exe[MAX_PATH] = {};
    // Reruns this same test binary, limited to the disabled child test and told to run disabled
    // tests.
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(exe) +
        L"\" --gtest_also_run_disabled_tests --gtest_filter=UpdateTlsTest.DISABLED_TrustedServerAlone";
    // The child inherits this variable because no environment block is passed; clearing it
    // afterwards keeps it out of later children.
    SetEnvironmentVariableW(L"VELTRA_TLS_REPORT", Widen(report).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    SetEnvironmentVariableW(L"VELTRA_TLS_REPORT", nullptr);
    if (!started)
        return false;
    // The child gets two minutes; after that it is terminated and counted as not run.
    const bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string text = ReadAll(report);
    // A time-out, a nonzero exit code from a failed assertion in the child, or an empty report all
    // count as not run.
    if (!ended || code != 0 || text.empty())
        return false;
    result = ReadDescription(text);
    return true;
}

} // namespace

// Only as the child of the test below: its check, written where that test reads it.
TEST(UpdateTlsTest, DISABLED_TrustedServerAlone)
{
    // Without the variable, the test was not started by CheckTrustedInNewProcess and stops here.
    const char* report = std::getenv("VELTRA_TLS_REPORT");
    ASSERT_NE(report, nullptr);
    const std::string dir = ServerFolder();
    const TCheckResult r = CheckAgainst(ServerPorts(dir)["trusted"]);
    // The temporary stream is flushed and closed at the end of this statement, before the process
    // exits.
    std::ofstream(report, std::ios::binary) << Describe(r);
}

TEST(UpdateTlsTest, OnlyATrustedCertificateForTheNameGivesTheServedManifest)
{
    const std::string dir = ServerFolder();
    ASSERT_FALSE(dir.empty()) << "VELTRA_TLS_DIR names the servers' folder";
    std::map<std::string, int> ports = ServerPorts(dir);
    // Expects exactly three servers: trusted, unknown and wrongname.
    ASSERT_EQ(ports.size(), 3u) << "no servers listed in " << dir << "\\ports";
    const std::string der = ReadAll(dir + "\\ca.der");
    ASSERT_FALSE(der.empty());
    // The file itself is the response: status, length, then the manifest.
    std::ofstream(dir + "\\www\\update.json", std::ios::binary)
        << "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " << kServed.size()
        << "\r\n\r\n"
        << kServed;

    // Checks that the client fell back on the stored copy, queued the stored file, and saw exactly
    // one failed send with one of the given codes.
    const auto expectStored = [&](const char* label, const TCheckResult& r,
                                  std::vector<std::uint32_t> codes) {
        EXPECT_EQ(r.Manifest, kStored) << label;
        EXPECT_EQ(r.Queued, std::vector<std::string>{"stored.dll https://stored.example/stored.dll"})
            << label;
        ASSERT_EQ(r.Wire.SendErrors.size(), 1u) << label;
        EXPECT_TRUE(std::find(codes.begin(), codes.end(), r.Wire.SendErrors[0]) != codes.end())
            << label << ": " << r.Wire.SendErrors[0];
    };
    // Checks that the one request was the https URL itself, with no retry over http.
    const auto onlyOverHttps = [](const char* label, const TCheckResult& r, int port,
                                  const std::string& file = "update.json") {
        EXPECT_EQ(r.Wire.Requests,
                  std::vector<std::string>{"https://localhost:" + std::to_string(port) + "/" + file})
            << label;
    };
    const std::vector<std::uint32_t> untrusted{ERROR_INTERNET_INVALID_CA, ERROR_INTERNET_SEC_CERT_REV_FAILED};

    // Before the CA is trusted even the right name is refused.
    {
        TCheckResult r;
        // The first check runs in a child process, so this process has not yet read the trusted
        // roots when the CA is added below.
        ASSERT_TRUE(CheckTrustedInNewProcess(dir, r));
        expectStored("not yet trusted", r, untrusted);
        onlyOverHttps("not yet trusted", r, ports["trusted"]);
    }

    TTrustedAuthority authority(der);
    // 40 hex digits show the CA was added and its hash read.
    ASSERT_EQ(authority.Thumbprint().size(), 40u);
    ASSERT_TRUE(authority.Stored());
    {
        const TCheckResult r = CheckAgainst(ports["trusted"]);
        EXPECT_EQ(r.Manifest, kServed);
        // A relative address inherits the manifest's https.
        EXPECT_EQ(r.Queued, std::vector<std::string>{"served.dll https://localhost:" +
                                                     std::to_string(ports["trusted"]) + "/files/served.dll"});
        // No send failed at all.
        EXPECT_EQ(r.Wire.SendErrors, std::vector<std::uint32_t>{});
        onlyOverHttps("trusted", r, ports["trusted"]);
    }
    {
        // A trusted server sending the client to http: what comes from there is not taken.
        TLoopbackHttpServer plain([&](const TServedRequest&) {
            TServedReply reply;
            reply.Body = kServed;
            return reply;
        });
        // The trusted server answers moved.json with a redirect to a plain-http loopback server
        // that would serve the manifest.
        std::ofstream(dir + "\\www\\moved.json", std::ios::binary)
            << "HTTP/1.0 302 Found\r\nLocation: " << plain.Url("/update.json")
            << "\r\nContent-Length: 0\r\n\r\n";
        const TCheckResult r = CheckAgainst(ports["trusted"], "moved.json");
        EXPECT_EQ(r.Manifest, kStored);
        EXPECT_EQ(r.Queued, std::vector<std::string>{"stored.dll https://stored.example/stored.dll"});
        // The system may follow it by itself (wine does); the client never asks over http.
        onlyOverHttps("redirected to http", r, ports["trusted"], "moved.json");
    }
    {
        const TCheckResult r = CheckAgainst(ports["unknown"]);
        expectStored("unknown authority", r, untrusted);
        onlyOverHttps("unknown authority", r, ports["unknown"]);
    }
    {
        const TCheckResult r = CheckAgainst(ports["wrongname"]);
        // A certificate from a trusted CA issued for another name fails with the name-mismatch
        // code.
        expectStored("another name", r, {ERROR_INTERNET_SEC_CERT_CN_INVALID});
        onlyOverHttps("another name", r, ports["wrongname"]);
    }

    // After removal the check needs a new process again, since this process keeps the roots it
    // already read.
    ASSERT_TRUE(authority.Remove());
    EXPECT_FALSE(authority.Stored());
    {
        TCheckResult r;
        ASSERT_TRUE(CheckTrustedInNewProcess(dir, r));
        expectStored("no longer trusted", r, untrusted);
        onlyOverHttps("no longer trusted", r, ports["trusted"]);
    }
}
