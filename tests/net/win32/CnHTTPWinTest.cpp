/*
 * Exercises TCnHTTP over the WinINet transport against loopback HTTP and FTP servers built fresh
 * for each test. Each fixture starts a server whose route or file table decides every reply, then
 * a client with ten-second timeouts. Tests drive Request, GetString, GetFile or Head. They then
 * check the client's Response, Failed and ErrorCode fields against what the server recorded:
 * parsed requests for HTTP, raw command lines for FTP. Timing tests measure with steady_clock to
 * show that an abort, a receive time-out or a refused connection ends long before the server
 * would.
 */
#include "net/CnHTTP.h"
#include "platform/win32/WinInetTransport.h"

#include "support/LoopbackFtpServer.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Builds 1 MiB from a xorshift sequence with a fixed start, so every call gives identical bytes. A
// byte-exact compare then catches any dropped, repeated or reordered block.
std::string Megabyte()
{
    std::string data(1 << 20, '\0');
    uint32_t x = 2463534242u;
    for (auto& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low 8 bits of each state reach the byte.
        c = static_cast<char>(x);
    }
    return data;
}

// Maps each path to a canned reply. Unknown paths get a 404 that still has a body, so tests can
// tell a served error page from a failed transfer.
TServedReply Route(const TServedRequest& request)
{
    TServedReply reply;
    const std::string& path = request.Path;
    if (path == "/utf8") {
        // GetStringDecodesByCharset expects this body back unchanged, so the charset must be
        // recognised in this mixed-case spelling.
        reply.Headers = {{"Content-Type", "text/html; Charset=UTF-8"}};
        reply.Body = "值";
    } else if (path == "/latin") {
        reply.Headers = {{"Content-Type", "text/html"}};
        // No charset is given, so the test expects this single high byte to come back as two UTF-8
        // bytes.
        reply.Body = "caf\xE9";
    } else if (path == "/old") {
        // The Location is relative, so the client must resolve it against the server to reach
        // /new.
        reply.Status = 302;
        reply.Reason = "Found";
        reply.Headers = {{"Location", "/new"}};
    } else if (path == "/new") {
        reply.Body = "moved here";
    } else if (path == "/echo" || path.rfind("/a%20b", 0) == 0) {
        reply.Body = request.Body;
    } else if (path == "/big.bin") {
        reply.Body = Megabyte();
    } else if (path == "/stall") {
        reply.Body = "never sent";
        // The 20 s silence outlasts both the 1000 ms receive time-out and the 8 s bound in
        // ReceiveTimeOutEndsAStalledRead.
        reply.StallMs = 20000;
    } else if (path == "/slow") {
        reply.Body = std::string(1 << 20, 's');
        // 1 MiB in 1024-byte drips 50 ms apart is 1024 drips, about 51 s, so only an abort can end
        // it inside the test's 10 s bound.
        reply.DripBytes = 1024;
        reply.DripDelayMs = 50;
    } else {
        reply.Status = 404;
        reply.Reason = "Not Found";
        reply.Body = "no such page";
    }
    return reply;
}

class CnHTTPWinTest : public testing::Test {
protected:
    // Each test gets a new server and client, so Requests() holds only that test's exchanges.
    CnHTTPWinTest() : server(Route), http(MakeWinInetTransport())
    {
        // As every owner in the program sets them.
        http.ConnectTimeout = http.SendTimeout = http.ReceiveTimeout = 10000;
    }

    TLoopbackHttpServer server;
    TCnHTTP http;
};

TEST_F(CnHTTPWinTest, GetStringDecodesByCharset)
{
    EXPECT_EQ(http.GetString(server.Url("/utf8")), "值");
    EXPECT_EQ(http.GetString(server.Url("/latin")), "caf\xC3\xA9") << "one character per byte";
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "GET");
    // The client speaks HTTP/1.0 on the wire.
    EXPECT_EQ(requests[0].Version, "HTTP/1.0");
    EXPECT_FALSE(http.UserAgent.empty()) << "the system browser's user agent";
    EXPECT_EQ(requests[0].Header("User-Agent"), http.UserAgent);
}

TEST_F(CnHTTPWinTest, NotFoundStillCompletesButGetStringGivesNoText)
{
    std::ostringstream body;
    // Request reports that the exchange completed, not that the status was good: a 404 still
    // returns true and fills the stream.
    EXPECT_TRUE(http.Request(server.Url("/missing"), &body));
    EXPECT_FALSE(http.Failed);
    EXPECT_EQ(http.Response.StatusCode, 404u);
    EXPECT_EQ(body.str(), "no such page");

    // Failed stays false here, so a caller can only tell an error page from a lost connection by
    // reading StatusCode.
    EXPECT_EQ(http.GetString(server.Url("/missing")), "") << "the error page is no answer";
    EXPECT_FALSE(http.Failed);
    EXPECT_EQ(http.Response.StatusCode, 404u);
    EXPECT_EQ(server.Requests().size(), 2u) << "the page was asked for and answered";
}

TEST_F(CnHTTPWinTest, RedirectIsFollowedToTheFinalUrl)
{
    EXPECT_EQ(http.GetString(server.Url("/old")), "moved here");
    EXPECT_EQ(http.Response.StatusCode, 200u);
    EXPECT_EQ(http.Response.FinalUrl, server.Url("/new"));
}

TEST_F(CnHTTPWinTest, PostArrivesAsBuilt)
{
    const std::vector<std::string> form = {"key=值", "note=a b"};
    http.Cookie = "SID=abc";
    http.RangeFirst = 100;
    http.RangeLast = 199;
    http.ExtraHeaders = {"X-Client: veltra"};
    // Fields are joined with '&' and a space becomes '+'; without Utf8Fields the value is
    // converted to code page 936 before percent-encoding.
    EXPECT_EQ(http.GetString(server.Url("/echo"), &form), "key=%D6%B5&note=a+b") << "code page 936";
    http.Utf8Fields = true;
    EXPECT_EQ(http.GetString(server.Url("/a b/c%20d"), &form), "key=%E5%80%BC&note=a+b");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("Cookie"), "SID=abc");
    EXPECT_EQ(requests[0].Header("Range"), "bytes=100-199");
    EXPECT_EQ(requests[0].Header("X-Client"), "veltra");
    // Worked example: the space becomes %20 and the '%' already in the URL is escaped to %25,
    // giving /a%20b/c%2520d.
    EXPECT_EQ(requests[1].Path, "/a%20b/c%2520d");
    EXPECT_EQ(http.Response.RequestCookie, "SID=abc");
}

TEST_F(CnHTTPWinTest, HeadReadsTheContentLength)
{
    ASSERT_TRUE(http.Head(server.Url("/big.bin")));
    EXPECT_EQ(http.Response.StatusCode, 200u);
    // Head fills ContentLength from the headers without reading the body.
    EXPECT_EQ(http.Response.ContentLength, 1 << 20);
    EXPECT_EQ(server.Requests().at(0).Method, "HEAD");
}

TEST_F(CnHTTPWinTest, GetFileIsByteExact)
{
    const auto dir = std::filesystem::temp_directory_path() / ("veltra-net-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    // A non-ASCII name is passed to GetFile as UTF-8 bytes in a std::string, so GetFile must treat
    // its argument as UTF-8.
    const std::filesystem::path target = dir / L"下载.bin";
    const std::u8string name = target.u8string();
    const std::string file(name.begin(), name.end());
    ASSERT_TRUE(http.GetFile(server.Url("/big.bin"), file));
    std::ifstream in(target, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stream is closed so remove_all below can delete the file.
    in.close();
    EXPECT_TRUE(content == Megabyte()) << "size " << content.size();
    // Unlike Request, GetFile returns false for an error status.
    EXPECT_FALSE(http.GetFile(server.Url("/missing"), file)) << "a 404 page is no file";
    std::filesystem::remove_all(dir);
}

TEST_F(CnHTTPWinTest, AbortFromAnotherThreadEndsASlowTransfer)
{
    std::ostringstream body;
    // The 500 ms delay lets the transfer get under way before Abort is called from this second
    // thread.
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        http.Abort();
    });
    const auto start = std::chrono::steady_clock::now();
    const bool done = http.Request(server.Url("/slow"), &body);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    aborter.join();
    EXPECT_FALSE(done);
    EXPECT_TRUE(http.Failed);
    // A body shorter than the full megabyte shows the transfer stopped partway.
    EXPECT_LT(body.str().size(), 1u << 20);
    EXPECT_LT(elapsed, std::chrono::seconds(10)) << "the whole body would take about 50 s";
}

TEST_F(CnHTTPWinTest, WholeBlocksTakeFarFewerReads)
{
    // A read that takes only what has arrived gets 8 KiB at a time from wine.
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole blocks" : "what has arrived");
        http.WholeBlocks = whole;
        int blocks = 0;
        // OnProgress fires once per block read, so this counts reads.
        http.OnProgress = [&](int64_t, int64_t, bool&) { ++blocks; };
        std::ostringstream body;
        ASSERT_TRUE(http.Request(server.Url("/big.bin"), &body));
        EXPECT_TRUE(body.str() == Megabyte());
        if (whole) {
            // 1 MiB / 64 KiB = 16 reads; 48 leaves margin. Reads of whatever has arrived at 8 KiB
            // each would take 128.
            EXPECT_LE(blocks, 48) << "64 KiB blocks: 16 for the megabyte";
        } else {
            EXPECT_GT(blocks, 48);
        }
    }
}

TEST_F(CnHTTPWinTest, ReceiveTimeOutEndsAStalledRead)
{
    http.ReceiveTimeout = 1000;
    std::ostringstream body;
    const auto start = std::chrono::steady_clock::now();
    const bool done = http.Request(server.Url("/stall"), &body);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(done) << "a read ended by the time-out is no clean end";
    // Either of these two codes is accepted for the time-out.
    EXPECT_TRUE(http.ErrorCode == 10060u || http.ErrorCode == 12002u) << http.ErrorCode;
    // The headers arrived before the server went silent, so the status is already set when the
    // body read fails.
    EXPECT_EQ(http.Response.StatusCode, 200u) << "the headers came";
    EXPECT_LT(elapsed, std::chrono::seconds(8)) << "the server is silent for 20 s";
}

TEST_F(CnHTTPWinTest, RefusedConnectionFailsWithoutWaitingForTheTimeout)
{
    const auto start = std::chrono::steady_clock::now();
    // UnusedPort has no listener, so the connection is refused outright.
    EXPECT_EQ(http.GetString("http://127.0.0.1:" + std::to_string(TLoopbackHttpServer::UnusedPort()) + "/"), "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(http.Failed);
    EXPECT_EQ(http.ErrorCode, 12029u) << "ERROR_INTERNET_CANNOT_CONNECT";
    // The bound is under the 10 s ConnectTimeout, so a refusal must be reported at once rather
    // than after the time-out.
    EXPECT_LT(elapsed, std::chrono::seconds(8));
}

class CnFtpWinTest : public testing::Test {
protected:
    CnFtpWinTest() : server("veltra", "s3cret:@1"), http(MakeWinInetTransport())
    {
        http.ConnectTimeout = http.SendTimeout = http.ReceiveTimeout = 10000;
        server.AddFile("pub/big.bin", Megabyte());
        // This file is served in 1024-byte drips 50 ms apart, about 51 s in all.
        server.AddFile("pub/slow.bin", std::string(1 << 20, 's'), 1024, 50);
    }

    // The password holds a colon and an at sign, so the URL carries them escaped.
    std::string Url(const std::string& path, const std::string& password = "s3cret%3A%401") const
    {
        return server.Url(path, "veltra", password);
    }

    // True when any recorded command line starts with verb.
    bool Sent(const std::string& verb) const
    {
        const auto commands = server.Commands();
        return std::any_of(commands.begin(), commands.end(),
                           [&](const std::string& line) { return line.rfind(verb, 0) == 0; });
    }

    TLoopbackFtpServer server;
    TCnHTTP http;
};

TEST_F(CnFtpWinTest, GetFileLogsInWithTheUrlsAccountAndIsByteExact)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("veltra-ftp-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path target = dir / L"下载.bin";
    const std::u8string name = target.u8string();
    ASSERT_TRUE(http.GetFile(Url("pub/big.bin"), std::string(name.begin(), name.end()))) << http.LastError;
    std::ifstream in(target, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The folder is removed before the expectations run, so a failed check leaves nothing behind.
    std::filesystem::remove_all(dir);

    EXPECT_TRUE(content == Megabyte()) << "size " << content.size();
    // FTP results are reported in the same Response fields as HTTP: a success reads as 200 with
    // the file's size.
    EXPECT_EQ(http.Response.StatusCode, 200u);
    EXPECT_EQ(http.Response.ContentLength, 1 << 20);
    const auto commands = server.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "USER veltra"), commands.end());
    // The server receives the password unescaped, so the client decodes %3A and %40 from the URL.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "PASS s3cret:@1"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "TYPE I"), commands.end()) << "binary mode";
    EXPECT_TRUE(Sent("PASV") || Sent("EPSV")) << "passive mode";
    // The client never asks for an active-mode data connection.
    EXPECT_FALSE(Sent("PORT"));
    EXPECT_TRUE(Sent("RETR"));
}

TEST_F(CnFtpWinTest, WrongPasswordFailsBeforeAnyFile)
{
    std::ostringstream body;
    EXPECT_FALSE(http.Request(Url("pub/big.bin", "guess"), &body));
    EXPECT_TRUE(http.Failed);
    EXPECT_NE(http.ErrorCode, 0u);
    EXPECT_TRUE(Sent("PASS guess"));
    // After the refused login, no listing, size or download command follows.
    EXPECT_FALSE(Sent("LIST") || Sent("NLST") || Sent("SIZE") || Sent("RETR"));
    EXPECT_EQ(body.str(), "");
}

TEST_F(CnFtpWinTest, HeadGivesTheSizeWithoutDownloading)
{
    ASSERT_TRUE(http.Head(Url("pub/big.bin"))) << http.LastError;
    EXPECT_EQ(http.Response.StatusCode, 200u);
    EXPECT_EQ(http.Response.ContentLength, 1 << 20);
    EXPECT_FALSE(Sent("RETR"));
}

TEST_F(CnFtpWinTest, MissingFileFails)
{
    std::ostringstream body;
    EXPECT_FALSE(http.Request(Url("pub/none.bin"), &body));
    EXPECT_TRUE(http.Failed);
    EXPECT_NE(http.ErrorCode, 0u);
    EXPECT_FALSE(http.Head(Url("none.bin")));
    // Head on a path that names a directory fails rather than reporting a size.
    EXPECT_FALSE(http.Head(Url("pub/"))) << "a folder is no file";
}

TEST_F(CnFtpWinTest, AbortFromAnotherThreadEndsASlowTransfer)
{
    std::ostringstream body;
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        http.Abort();
    });
    const auto start = std::chrono::steady_clock::now();
    const bool done = http.Request(Url("pub/slow.bin"), &body);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    aborter.join();
    EXPECT_FALSE(done);
    EXPECT_TRUE(http.Failed);
    EXPECT_LT(body.str().size(), 1u << 20);
    EXPECT_LT(elapsed, std::chrono::seconds(10)) << "the whole file would take about 50 s";
}

} // namespace
