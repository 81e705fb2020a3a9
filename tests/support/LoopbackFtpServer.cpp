#include "support/LoopbackFtpServer.h"

#include "support/LoopbackSocket.h"

#include <cctype>
#include <map>
#include <mutex>
#include <set>

namespace {

struct TServedFile {
    std::string Data;
    size_t DripBytes = 0;
    unsigned DripDelayMs = 0;
};

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "/a/./b/../c" from the folder and the argument, without a trailing "/".
std::string Resolve(const std::string& folder, const std::string& argument)
{
    const std::string joined = !argument.empty() && argument[0] == '/' ? argument : folder + "/" + argument;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string path;
    for (const auto& part : parts)
        path += "/" + part;
    return path.empty() ? "/" : path;
}

std::string ListLine(bool folder, size_t size, const std::string& name)
{
    return std::string(folder ? "drwxr-xr-x" : "-rw-r--r--") + "    1 veltra   veltra   " +
           std::to_string(size) + " Jan 01  2026 " + name + "\r\n";
}

} // namespace

class TLoopbackFtpServer::TImpl {
public:
    TImpl(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {}

    void AddFile(const std::string& path, std::string data, size_t dripBytes, unsigned dripDelayMs)
    {
        std::lock_guard<std::mutex> lock(lock_);
        const std::string full = Resolve("/", path);
        files_[full] = TServedFile{std::move(data), dripBytes, dripDelayMs};
        for (size_t slash = full.rfind('/'); slash != 0; slash = full.rfind('/', slash - 1))
            folders_.insert(full.substr(0, slash));
    }

    uint16_t Port() const { return listener_.Port(); }

    std::vector<std::string> Commands() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return commands_;
    }

private:
    struct TSession {
        SOCKET Control = INVALID_SOCKET;
        SOCKET Passive = INVALID_SOCKET; // listening for the next data connection
        std::string Buffer;
        std::string User;
        bool LoggedIn = false;
        std::string Folder = "/";
    };

    static bool Reply(TSession& session, const std::string& line)
    {
        const std::string text = line + "\r\n";
        return SendAll(session.Control, text.data(), text.size());
    }

    static bool ReadLine(TSession& session, std::string& line)
    {
        for (;;) {
            const size_t end = session.Buffer.find('\n');
            if (end != std::string::npos) {
                line = session.Buffer.substr(0, end);
                session.Buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            char buffer[1024];
            const int got = recv(session.Control, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            session.Buffer.append(buffer, static_cast<size_t>(got));
        }
    }

    void Serve(SOCKET client)
    {
        TSession session;
        session.Control = client;
        if (Reply(session, "220 loopback ftp ready")) {
            std::string line;
            while (!listener_.Stopping() && ReadLine(session, line)) {
                {
                    std::lock_guard<std::mutex> lock(lock_);
                    commands_.push_back(line);
                }
                if (!Answer(session, line))
                    break;
            }
        }
        ClosePassive(session);
    }

    static void ClosePassive(TSession& session)
    {
        if (session.Passive != INVALID_SOCKET)
            closesocket(session.Passive);
        session.Passive = INVALID_SOCKET;
    }

    // False ends the control connection.
    bool Answer(TSession& session, const std::string& line)
    {
        const size_t space = line.find(' ');
        const std::string verb = Upper(line.substr(0, space));
        const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);

        if (verb == "USER") {
            session.User = argument;
            session.LoggedIn = false;
            return Reply(session, "331 Password required for " + argument);
        }
        if (verb == "PASS") {
            session.LoggedIn = session.User == user_ && argument == password_;
            return Reply(session, session.LoggedIn ? "230 Logged in" : "530 Login incorrect");
        }
        if (verb == "QUIT") {
            Reply(session, "221 Goodbye");
            return false;
        }
        if (!session.LoggedIn)
            return Reply(session, "530 Please log in with USER and PASS");

        if (verb == "SYST")
            return Reply(session, "215 UNIX Type: L8");
        if (verb == "NOOP")
            return Reply(session, "200 NOOP ok");
        if (verb == "TYPE")
            return Reply(session, "200 Type set to " + argument);
        if (verb == "PWD" || verb == "XPWD")
            return Reply(session, "257 \"" + session.Folder + "\" is the current folder");
        if (verb == "CWD" || verb == "CDUP") {
            const std::string folder = Resolve(session.Folder, verb == "CDUP" ? ".." : argument);
            if (!IsFolder(folder))
                return Reply(session, "550 No such folder");
            session.Folder = folder;
            return Reply(session, "250 Folder changed to " + folder);
        }
        if (verb == "PASV" || verb == "EPSV") {
            ClosePassive(session);
            uint16_t port = 0;
            session.Passive = ListenOnLoopback(port);
            if (verb == "EPSV")
                return Reply(session,
                             "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
            return Reply(session, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + "," +
                                      std::to_string(port & 0xFF) + ")");
        }
        if (verb == "SIZE" || verb == "MDTM") {
            TServedFile file;
            if (!FindFile(Resolve(session.Folder, argument), file))
                return Reply(session, "550 No such file");
            const std::string answer = verb == "SIZE" ? std::to_string(file.Data.size()) : "20260101000000";
            return Reply(session, "213 " + answer);
        }
        if (verb == "RETR")
            return Retrieve(session, argument);
        if (verb == "LIST" || verb == "NLST")
            return List(session, verb == "NLST", argument);
        if (verb == "ABOR") {
            ClosePassive(session);
            return Reply(session, "226 Abort successful");
        }
        return Reply(session, "502 Command not implemented");
    }

    bool IsFolder(const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return folders_.count(path) != 0;
    }

    bool FindFile(const std::string& path, TServedFile& file) const
    {
        std::lock_guard<std::mutex> lock(lock_);
        const auto found = files_.find(path);
        if (found == files_.end())
            return false;
        file = found->second;
        return true;
    }

    // The data connection of the last PASV/EPSV; INVALID_SOCKET when none came.
    static SOCKET AcceptData(TSession& session)
    {
        if (session.Passive == INVALID_SOCKET)
            return INVALID_SOCKET;
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(session.Passive, &ready);
        timeval wait = {10, 0};
        SOCKET data = INVALID_SOCKET;
        if (select(0, &ready, nullptr, nullptr, &wait) == 1)
            data = accept(session.Passive, nullptr, nullptr);
        ClosePassive(session);
        return data;
    }

    bool Retrieve(TSession& session, const std::string& argument)
    {
        TServedFile file;
        if (!FindFile(Resolve(session.Folder, argument), file)) {
            ClosePassive(session);
            return Reply(session, "550 No such file");
        }
        if (!Reply(session, "150 Opening BINARY mode data connection (" + std::to_string(file.Data.size()) +
                                " bytes)"))
            return false;
        SOCKET data = AcceptData(session);
        if (data == INVALID_SOCKET)
            return Reply(session, "425 No data connection");
        bool sent = true;
        const size_t piece = file.DripBytes == 0 ? file.Data.size() : file.DripBytes;
        for (size_t pos = 0; pos < file.Data.size() && sent && !listener_.Stopping(); pos += piece) {
            sent = SendAll(data, file.Data.data() + pos, std::min(piece, file.Data.size() - pos));
            if (file.DripDelayMs != 0)
                Sleep(file.DripDelayMs);
        }
        shutdown(data, SD_SEND);
        closesocket(data);
        if (!sent || listener_.Stopping())
            return Reply(session, "426 Connection closed; transfer aborted");
        return Reply(session, "226 Transfer complete");
    }

    bool List(TSession& session, bool namesOnly, std::string argument)
    {
        // Options such as "-la" come before the path.
        while (!argument.empty() && argument[0] == '-') {
            const size_t space = argument.find(' ');
            argument = space == std::string::npos ? std::string() : argument.substr(space + 1);
        }
        const std::string target = Resolve(session.Folder, argument);
        std::string listing;
        {
            std::lock_guard<std::mutex> lock(lock_);
            const auto file = files_.find(target);
            if (file != files_.end()) {
                const std::string name = target.substr(target.rfind('/') + 1);
                listing = namesOnly ? name + "\r\n" : ListLine(false, file->second.Data.size(), name);
            } else if (folders_.count(target) != 0) {
                const std::string prefix = target == "/" ? "/" : target + "/";
                const auto direct = [&](const std::string& path) {
                    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                           path.find('/', prefix.size()) == std::string::npos;
                };
                for (const auto& folder : folders_)
                    if (direct(folder))
                        listing += namesOnly ? folder.substr(prefix.size()) + "\r\n"
                                             : ListLine(true, 0, folder.substr(prefix.size()));
                for (const auto& [path, served] : files_) {
                    const std::string name = path.substr(std::min(prefix.size(), path.size()));
                    if (direct(path))
                        listing += namesOnly ? name + "\r\n" : ListLine(false, served.Data.size(), name);
                }
            } else {
                listing = "-";
            }
        }
        if (listing == "-") {
            ClosePassive(session);
            return Reply(session, "550 No such file or folder");
        }
        if (!Reply(session, "150 Here comes the listing"))
            return false;
        SOCKET data = AcceptData(session);
        if (data == INVALID_SOCKET)
            return Reply(session, "425 No data connection");
        const bool sent = SendAll(data, listing.data(), listing.size());
        shutdown(data, SD_SEND);
        closesocket(data);
        return Reply(session, sent ? "226 Listing sent" : "426 Connection closed; transfer aborted");
    }

    TWinsock winsock_;
    const std::string user_;
    const std::string password_;
    mutable std::mutex lock_;
    std::map<std::string, TServedFile> files_;
    std::set<std::string> folders_{"/"};
    std::vector<std::string> commands_;
    TLoopbackListener listener_{[this](SOCKET client) { Serve(client); }};
};

TLoopbackFtpServer::TLoopbackFtpServer(std::string user, std::string password)
    : impl_(std::make_unique<TImpl>(std::move(user), std::move(password)))
{
}

TLoopbackFtpServer::~TLoopbackFtpServer() = default;

void TLoopbackFtpServer::AddFile(const std::string& path, std::string data, size_t dripBytes,
                                 unsigned dripDelayMs)
{
    impl_->AddFile(path, std::move(data), dripBytes, dripDelayMs);
}

uint16_t TLoopbackFtpServer::Port() const { return impl_->Port(); }

std::string TLoopbackFtpServer::Url(const std::string& path, const std::string& user,
                                    const std::string& password) const
{
    const std::string login = user.empty() ? std::string() : user + ":" + password + "@";
    return "ftp://" + login + "127.0.0.1:" + std::to_string(Port()) + "/" + path;
}

std::vector<std::string> TLoopbackFtpServer::Commands() const { return impl_->Commands(); }
