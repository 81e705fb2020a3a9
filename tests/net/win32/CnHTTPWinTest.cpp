#include "net/CnHTTP.h"
#include "platform/win32/WinInetTransport.h"

#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string Megabyte()
{
    std::string data(1 << 20, '\0');
    uint32_t x = 2463534242u;
    for (auto& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return data;
}

TServedReply Route(const TServedRequest& request)
{
    TServedReply reply;
    const std::string& path = request.Path;
    if (path == "/utf8") {
        reply.Headers = {{"Content-Type", "text/html; Charset=UTF-8"}};
        reply.Body = "值";
    } else if (path == "/latin") {
        reply.Headers = {{"Content-Type", "text/html"}};
        reply.Body = "caf\xE9";
    } else if (path == "/old") {
        reply.Status = 302;
        reply.Reason = "Found";
        reply.Headers = {{"Location", "/new"}};
    } else if (path == "/new") {
        reply.Body = "moved here";
    } else if (path == "/echo" || path.rfind("/a%20b", 0) == 0) {
        reply.Body = request.Body;
    } else if (path == "/big.bin") {
        reply.Body = Megabyte();
    } else if (path == "/slow") {
        reply.Body = std::string(1 << 20, 's');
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
    EXPECT_EQ(requests[0].Version, "HTTP/1.0");
    EXPECT_FALSE(http.UserAgent.empty()) << "the system browser's user agent";
    EXPECT_EQ(requests[0].Header("User-Agent"), http.UserAgent);
}

TEST_F(CnHTTPWinTest, NotFoundStillCompletes)
{
    std::ostringstream body;
    EXPECT_TRUE(http.Request(server.Url("/missing"), &body));
    EXPECT_FALSE(http.Failed);
    EXPECT_EQ(http.Response.StatusCode, 404u);
    EXPECT_EQ(body.str(), "no such page");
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
    EXPECT_EQ(requests[1].Path, "/a%20b/c%2520d");
    EXPECT_EQ(http.Response.RequestCookie, "SID=abc");
}

TEST_F(CnHTTPWinTest, HeadReadsTheContentLength)
{
    ASSERT_TRUE(http.Head(server.Url("/big.bin")));
    EXPECT_EQ(http.Response.StatusCode, 200u);
    EXPECT_EQ(http.Response.ContentLength, 1 << 20);
    EXPECT_EQ(server.Requests().at(0).Method, "HEAD");
}

TEST_F(CnHTTPWinTest, GetFileIsByteExact)
{
    const auto dir = std::filesystem::temp_directory_path() / ("veltra-net-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path target = dir / L"下载.bin";
    const std::u8string name = target.u8string();
    const std::string file(name.begin(), name.end());
    ASSERT_TRUE(http.GetFile(server.Url("/big.bin"), file));
    std::ifstream in(target, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    EXPECT_TRUE(content == Megabyte()) << "size " << content.size();
    EXPECT_FALSE(http.GetFile(server.Url("/missing"), file)) << "a 404 page is no file";
    std::filesystem::remove_all(dir);
}

TEST_F(CnHTTPWinTest, AbortFromAnotherThreadEndsASlowTransfer)
{
    std::ostringstream body;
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
    EXPECT_LT(body.str().size(), 1u << 20);
    EXPECT_LT(elapsed, std::chrono::seconds(10)) << "the whole body would take about 50 s";
}

TEST_F(CnHTTPWinTest, RefusedConnectionFailsWithoutWaitingForTheTimeout)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.GetString("http://127.0.0.1:" + std::to_string(TLoopbackHttpServer::UnusedPort()) + "/"), "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(http.Failed);
    EXPECT_EQ(http.ErrorCode, 12029u) << "ERROR_INTERNET_CANNOT_CONNECT";
    EXPECT_LT(elapsed, std::chrono::seconds(8));
}

} // namespace
