#include "net/CnHTTP.h"

#include "support/FakeHttpTransport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class CnHTTPTest : public testing::Test {
protected:
    CnHTTPTest()
    {
        auto transport = std::make_unique<TFakeHttpTransport>();
        fake = transport.get();
        http = std::make_unique<TCnHTTP>(std::move(transport));
    }

    bool SentHeader(const std::string& line) const
    {
        const auto& h = fake->Sent.Headers;
        return std::find(h.begin(), h.end(), line) != h.end();
    }

    bool SentHeaderNamed(const std::string& prefix) const
    {
        const auto& h = fake->Sent.Headers;
        return std::any_of(h.begin(), h.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    TFakeHttpTransport* fake = nullptr;
    std::unique_ptr<TCnHTTP> http;
};

TEST_F(CnHTTPTest, UserAgentIsTheSystemsTrimmed)
{
    EXPECT_EQ(http->UserAgent, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)");
}

TEST_F(CnHTTPTest, PostFieldsInUtf8OrTheCodePage)
{
    const std::vector<std::string> form = {" key = 值 ", "name=中文 测试", "", "flag"};
    http->Utf8Fields = true;
    EXPECT_EQ(http->BuildPostText(form), "key=%E5%80%BC&name=%E4%B8%AD%E6%96%87+%E6%B5%8B%E8%AF%95&flag=");
    http->Utf8Fields = false;
    EXPECT_EQ(http->BuildPostText(form), "key=%D6%B5&name=%D6%D0%CE%C4+%B2%E2%CA%D4&flag=");
    http->FieldSeparator = ";";
    EXPECT_EQ(http->BuildPostText({"a=1", "b=2"}), "a=1;b=2");
}

TEST_F(CnHTTPTest, EncodedPostIsAsciiFormWithoutCharset)
{
    const std::vector<std::string> form = {"key=值"};
    ASSERT_TRUE(http->Request("http://h/submit", nullptr, &form));
    EXPECT_EQ(fake->Sent.Verb, "POST");
    EXPECT_EQ(fake->Sent.Body, "key=%D6%B5");
    EXPECT_TRUE(SentHeader("Content-Type: application/x-www-form-urlencoded"));
}

TEST_F(CnHTTPTest, RawBodyWithChineseIsSentAsTheUtf8ItIsLabelled)
{
    http->SetEncodedForm(false);
    EXPECT_EQ(http->ContentKind, TContentKind::Text);
    http->ContentKind = TContentKind::Json;
    const std::vector<std::string> form = {"  {\"name\":\"值\"}  "};
    ASSERT_TRUE(http->Request("http://h/api", nullptr, &form));
    EXPECT_EQ(fake->Sent.Body, "{\"name\":\"值\"}");
    EXPECT_TRUE(SentHeader("Content-Type: application/json; charset=UTF-8"));

    // Already-encoded lines stay ASCII and unlabelled.
    http->ContentKind = TContentKind::Form;
    const std::vector<std::string> lines = {"a=%E5%80%BC", "sign=ab"};
    ASSERT_TRUE(http->Request("http://h/api", nullptr, &lines));
    EXPECT_EQ(fake->Sent.Body, "a=%E5%80%BC&sign=ab");
    EXPECT_TRUE(SentHeader("Content-Type: application/x-www-form-urlencoded"));
}

TEST_F(CnHTTPTest, UntouchedKindLeavesContentTypeToTheCaller)
{
    http->SetEncodedForm(false);
    http->ContentKind = TContentKind::Untouched;
    http->ExtraHeaders = {"Content-Type: text/xml"};
    const std::vector<std::string> form = {"<a>值</a>"};
    ASSERT_TRUE(http->Request("http://h/x", nullptr, &form));
    EXPECT_EQ(fake->Sent.Body, "<a>\xD6\xB5</a>") << "sent in the code page, unlabelled";
    EXPECT_TRUE(SentHeader("Content-Type: text/xml"));
    EXPECT_EQ(std::count_if(fake->Sent.Headers.begin(), fake->Sent.Headers.end(),
                            [](const std::string& l) { return l.rfind("Content-Type", 0) == 0; }),
              1);
}

TEST_F(CnHTTPTest, RequestCarriesPathSessionAndHeaders)
{
    http->ConnectTimeout = http->SendTimeout = http->ReceiveTimeout = 10000;
    http->Cookie = "SID=abc";
    http->Referrer = "http://ref/";
    http->RangeFirst = 100;
    http->RangeLast = 199;
    http->ExtraHeaders = {"Accept-Encoding: identity", "X-Token: 1", "X-Bad: a\r\nHost: evil", "no colon"};
    ASSERT_TRUE(http->Request("https://u:p@example.com:8443/a b/c%20d?q=1#frag", nullptr));

    EXPECT_EQ(fake->Session.ConnectTimeout, 10000u);
    EXPECT_EQ(fake->Session.ReceiveTimeout, 10000u);
    EXPECT_EQ(fake->Session.UserAgent, http->UserAgent);
    const THttpOutgoing& sent = fake->Sent;
    EXPECT_EQ(sent.Verb, "GET");
    EXPECT_TRUE(sent.Secure);
    EXPECT_EQ(sent.Host, "example.com");
    EXPECT_EQ(sent.Port, 8443);
    EXPECT_EQ(sent.User, "u");
    EXPECT_EQ(sent.Password, "p");
    EXPECT_EQ(sent.Path, "/a%20b/c%2520d?q=1");
    EXPECT_EQ(sent.Referrer, "http://ref/");
    EXPECT_TRUE(sent.NoCache);
    EXPECT_TRUE(sent.NoCookies) << "our own cookie replaces WinINet's";
    EXPECT_EQ(sent.Body, "");
    EXPECT_TRUE(SentHeader("Range: bytes=100-199"));
    EXPECT_TRUE(SentHeader("Cookie: SID=abc"));
    EXPECT_TRUE(SentHeader("Accept-Encoding: identity")) << "an extra header replaces ours";
    EXPECT_FALSE(SentHeader("Accept-Encoding: gzip, deflate"));
    EXPECT_TRUE(SentHeader("X-Token: 1"));
    EXPECT_FALSE(SentHeaderNamed("X-Bad")) << "a header line with a line break is dropped";
    EXPECT_FALSE(SentHeaderNamed("Content-Type")) << "a GET has no body";
    EXPECT_EQ(http->Response.RequestCookie, "SID=abc");
}

TEST_F(CnHTTPTest, DecodingAndRangeHeadersOnlyWhenTheyApply)
{
    http->RangeFirst = http->RangeLast = 0;
    http->EncodePath = false;
    ASSERT_TRUE(http->Request("http://h/a b", nullptr));
    EXPECT_TRUE(SentHeader("Accept-Encoding: gzip, deflate"));
    EXPECT_FALSE(SentHeaderNamed("Range"));
    EXPECT_FALSE(fake->Sent.NoCookies);
    EXPECT_EQ(fake->Sent.Path, "/a b");
    EXPECT_EQ(fake->Sent.Port, 80);

    fake->GrantDecoding = false;
    ASSERT_TRUE(http->Request("http://h/", nullptr));
    EXPECT_FALSE(SentHeaderNamed("Accept-Encoding")) << "WinINet refused decoding";
}

TEST_F(CnHTTPTest, ResponseRecordAndBody)
{
    fake->RawHeaders = "HTTP/1.1 206 Partial Content\r\nContent-Length: 6\r\nContent-Range: bytes 0-5/10\r\n\r\n";
    fake->Blocks = {"abc", "def"};
    fake->Final = "http://mirror/f.bin";
    std::vector<int64_t> progress;
    int completed = 0;
    http->OnProgress = [&](int64_t total, int64_t done, bool&) {
        EXPECT_EQ(total, 6);
        progress.push_back(done);
    };
    http->OnCompleted = [&] { ++completed; };
    std::ostringstream body;
    ASSERT_TRUE(http->Request("http://h/f.bin", &body));
    EXPECT_FALSE(http->Failed);
    EXPECT_EQ(body.str(), "abcdef");
    EXPECT_EQ(http->Response.StatusCode, 206u);
    EXPECT_EQ(http->Response.TotalSize, 10);
    EXPECT_EQ(http->Response.FinalUrl, "http://mirror/f.bin");
    EXPECT_EQ(progress, (std::vector<int64_t>{3, 6}));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(fake->Closes, 1);
}

TEST_F(CnHTTPTest, NotFoundStillCompletesButGetStringGivesNoText)
{
    fake->RawHeaders = "HTTP/1.1 404 Not Found\r\n\r\n";
    fake->Blocks = {"missing"};
    std::ostringstream body;
    EXPECT_TRUE(http->Request("http://h/x", &body));
    EXPECT_FALSE(http->Failed);
    EXPECT_EQ(http->Response.StatusCode, 404u);
    EXPECT_EQ(body.str(), "missing");

    // An error page is not the answer a caller of GetString waits for.
    const struct {
        const char* Status;
        const char* Text;
    } cases[] = {
        {"200 OK", "page"},
        {"201 Created", "page"},
        {"206 Partial Content", "page"},
        {"301 Moved Permanently", ""},
        {"404 Not Found", ""},
        {"500 Internal Server Error", ""},
        {"503 Service Unavailable", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        fake->RawHeaders = std::string("HTTP/1.1 ") + c.Status + "\r\nContent-Type: text/plain\r\n\r\n";
        fake->Blocks = {"page"};
        EXPECT_EQ(http->GetString("http://h/x"), c.Text);
        EXPECT_FALSE(http->Failed) << "the exchange itself completed";
        EXPECT_EQ(http->LastError.empty(), c.Status[0] == '2');
    }
}

TEST_F(CnHTTPTest, GetStringStopsReadingAtTheMemoryLimit)
{
    const int64_t limit = TCnHTTP::kMaxMemoryBody;
    const std::string quarter(static_cast<size_t>(limit / 4), 'x');
    size_t lastBlock = 0;
    fake->BeforeBlock = [&](size_t index) { lastBlock = index; };

    fake->Blocks = {quarter, quarter, quarter, quarter};
    EXPECT_EQ(http->GetString("http://h/big").size(), static_cast<size_t>(limit)) << "the limit itself fits";
    EXPECT_FALSE(http->Failed);

    fake->Blocks = {quarter, quarter, quarter, quarter.substr(1), "yz", "never read"};
    int64_t progressed = 0;
    http->OnProgress = [&](int64_t, int64_t done, bool&) { progressed = done; };
    EXPECT_EQ(http->GetString("http://h/big"), "");
    EXPECT_TRUE(http->Failed);
    EXPECT_NE(http->LastError.find("16777216"), std::string::npos) << http->LastError;
    EXPECT_EQ(lastBlock, 4u) << "nothing read after the block that passed the limit";
    EXPECT_EQ(progressed, limit - 1) << "that block was not taken";
    EXPECT_EQ(fake->Closes, 2);

    // Streams and files are not held in memory here: no limit applies.
    std::ostringstream body;
    EXPECT_TRUE(http->Request("http://h/big", &body));
    EXPECT_EQ(body.str().size(), static_cast<size_t>(limit + 1 + 10));
    TTempFolder temp;
    EXPECT_TRUE(http->GetFile("http://h/big", temp.Path("big.bin")));
    EXPECT_EQ(std::filesystem::file_size(temp.Path("big.bin")), static_cast<uintmax_t>(limit + 1 + 10));
}

TEST_F(CnHTTPTest, FailuresLeaveTheErrorCodeAndTheFailedFlag)
{
    fake->FailSession = 12029;
    EXPECT_FALSE(http->Request("http://h/", nullptr));
    EXPECT_TRUE(http->Failed);
    EXPECT_EQ(http->ErrorCode, 12029u);
    fake->FailSession = 0;

    fake->FailSend = 12002;
    EXPECT_EQ(http->GetString("http://h/"), "");
    EXPECT_EQ(http->ErrorCode, 12002u);
    fake->FailSend = 0;

    fake->Blocks = {"part"};
    fake->FailRead = 12030;
    EXPECT_FALSE(http->Request("http://h/", nullptr));
    EXPECT_EQ(http->ErrorCode, 12030u);
    fake->FailRead = 0;

    EXPECT_TRUE(http->Request("http://h/", nullptr));
    EXPECT_FALSE(http->Failed) << "cleared by the next request";
    EXPECT_EQ(http->ErrorCode, 0u);

    const int sessions = fake->Sessions;
    EXPECT_FALSE(http->Request("h/no-scheme", nullptr));
    EXPECT_FALSE(http->Request("gopher://h/file", nullptr));
    EXPECT_TRUE(http->Failed);
    EXPECT_EQ(fake->Sessions, sessions) << "nothing was opened";
    EXPECT_EQ(fake->Closes, sessions + 2) << "every request ends closed";
}

TEST_F(CnHTTPTest, AbortEndsTheTransferAtTheNextBlock)
{
    fake->Blocks = {"1", "2", "3", "4"};
    fake->BeforeBlock = [&](size_t index) {
        if (index == 2)
            http->Abort(); // as another thread would
    };
    std::ostringstream body;
    EXPECT_FALSE(http->Request("http://h/", &body));
    EXPECT_TRUE(http->Failed);
    EXPECT_EQ(body.str(), "123") << "stops after the block in hand";

    fake->BeforeBlock = nullptr;
    http->OnProgress = [](int64_t, int64_t done, bool& abort) { abort = done == 2; };
    std::ostringstream again;
    EXPECT_FALSE(http->Request("http://h/", &again)) << "the abort flag was cleared, the event aborts anew";
    EXPECT_EQ(again.str(), "12");
}

TEST_F(CnHTTPTest, HeadersReceivedMayRefuseTheBody)
{
    fake->Blocks = {"body"};
    bool completed = false;
    http->OnCompleted = [&] { completed = true; };
    http->OnHeadersReceived = [](const TResponseHeader& h, bool& refuse) { refuse = h.StatusCode == 200; };
    std::ostringstream body;
    EXPECT_FALSE(http->Request("http://h/", &body));
    EXPECT_EQ(body.str(), "");
    EXPECT_FALSE(completed);
}

TEST_F(CnHTTPTest, HeadReadsNoBody)
{
    fake->RawHeaders = "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n";
    fake->Blocks = {"never read"};
    ASSERT_TRUE(http->Head("http://h/big.iso"));
    EXPECT_EQ(fake->Sent.Verb, "HEAD");
    EXPECT_EQ(http->Response.ContentLength, 1048576);
}

TEST_F(CnHTTPTest, GetStringDecodesUtf8OnlyWhenSaidOrForced)
{
    const std::string utf8 = "值";
    fake->Blocks = {utf8};
    fake->RawHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html; Charset=UTF-8\r\n\r\n";
    EXPECT_EQ(http->GetString("http://h/"), "值");

    fake->RawHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    EXPECT_EQ(http->GetString("http://h/"), "\xC3\xA5\xC2\x80\xC2\xBC") << "one character per byte";
    EXPECT_EQ(http->GetString("http://h/", nullptr, true), "值");

    fake->Blocks = {"ok\xFF"};
    EXPECT_EQ(http->GetString("http://h/", nullptr, true), "ok\xEF\xBF\xBD") << "ill-formed bytes replaced";
}

TEST_F(CnHTTPTest, GetFileKeepsOnlyFullOrPartialAnswers)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("veltra-cnhttp-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "下载.bin").string();
    {
        std::ofstream old(file, std::ios::binary);
        old << "an older and longer content";
    }
    fake->Blocks = {std::string("\0\x01\x02", 3), "xyz"};
    EXPECT_TRUE(http->GetFile("http://h/f", file));
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string("\0\x01\x02xyz", 6)) << "truncated, then written";

    fake->RawHeaders = "HTTP/1.1 404 Not Found\r\n\r\n";
    EXPECT_FALSE(http->GetFile("http://h/f", file));
    EXPECT_FALSE(http->Failed) << "the exchange itself completed";
    EXPECT_FALSE(http->GetFile("http://h/f", (dir / "no-such-dir" / "f").string()));
    std::filesystem::remove_all(dir);
}

TEST_F(CnHTTPTest, FtpLogsInListsTheFileAndDownloadsIt)
{
    fake->FtpUser = "u";
    fake->FtpPassword = "p@ss:1";
    fake->FtpFiles["pub/a b/值.bin"] = std::string("0123\0\r\n789", 10);
    http->RangeFirst = 100;
    http->RangeLast = 199; // no meaning for ftp: the whole file comes, with status 200
    std::vector<std::pair<int64_t, int64_t>> progress;
    int headers = 0, completed = 0;
    http->OnHeadersReceived = [&](const TResponseHeader& h, bool&) {
        ++headers;
        EXPECT_EQ(h.ContentLength, 10);
    };
    http->OnProgress = [&](int64_t total, int64_t done, bool&) { progress.emplace_back(total, done); };
    http->OnCompleted = [&] { ++completed; };
    std::ostringstream body;
    ASSERT_TRUE(http->Request("ftp://u:p%40ss%3A1@files.example:2121/pub/a%20b/%E5%80%BC.bin", &body))
        << http->LastError;

    EXPECT_EQ(body.str(), fake->FtpFiles["pub/a b/值.bin"]);
    EXPECT_EQ(fake->FtpLoginSeen.Host, "files.example");
    EXPECT_EQ(fake->FtpLoginSeen.Port, 2121);
    EXPECT_EQ(fake->FtpLoginSeen.User, "u");
    EXPECT_EQ(fake->FtpLoginSeen.Password, "p@ss:1") << "the URL's escapes undone";
    EXPECT_TRUE(fake->FtpLoginSeen.NoCache);
    EXPECT_EQ(fake->FtpCommands,
              (std::vector<std::string>{"LOGIN", "LIST pub/a b/值.bin", "RETR pub/a b/值.bin"}));
    EXPECT_EQ(http->Response.StatusCode, 200u);
    EXPECT_EQ(http->Response.ContentLength, 10);
    EXPECT_EQ(http->Response.Value("Content-Length"), "10");
    EXPECT_EQ(http->Response.FinalUrl, "ftp://files.example:2121/pub/a%20b/%E5%80%BC.bin")
        << "no password in it";
    EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{10, 4}, {10, 8}, {10, 10}}));
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(fake->Closes, 1);
}

TEST_F(CnHTTPTest, FtpHeadIsASizeQueryAndGetFileKeepsTheFile)
{
    fake->FtpFiles["big.iso"] = std::string(1000, 'x');
    ASSERT_TRUE(http->Head("ftp://mirror/big.iso"));
    EXPECT_EQ(http->Response.StatusCode, 200u);
    EXPECT_EQ(http->Response.ContentLength, 1000);
    EXPECT_EQ(http->Response.FinalUrl, "ftp://mirror/big.iso");
    EXPECT_EQ(fake->FtpLoginSeen.Port, 21);
    EXPECT_EQ(fake->FtpLoginSeen.User, "") << "anonymous";
    EXPECT_EQ(fake->FtpCommands, (std::vector<std::string>{"LOGIN", "LIST big.iso"})) << "nothing downloaded";

    const auto dir = std::filesystem::temp_directory_path() /
                     ("veltra-cnhttp-ftp-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "big.iso").string();
    EXPECT_TRUE(http->GetFile("ftp://mirror/big.iso", file));
    EXPECT_EQ(std::filesystem::file_size(file), 1000u);
    EXPECT_EQ(http->GetString("ftp://mirror/big.iso"), fake->FtpFiles["big.iso"]);
    std::filesystem::remove_all(dir);
}

TEST_F(CnHTTPTest, FtpFailuresAreFailedRequests)
{
    fake->FtpUser = "u";
    fake->FtpPassword = "right";
    fake->FtpFiles["f.bin"] = "0123456789";
    const struct {
        const char* Label;
        const char* Url;
        size_t BreakAfter;
        uint32_t ErrorCode; // 0: refused before anything was opened
        std::vector<std::string> Commands;
    } cases[] = {
        {"wrong password", "ftp://u:wrong@h/f.bin", std::string::npos, 12015, {"LOGIN"}},
        {"anonymous where only u may log in", "ftp://h/f.bin", std::string::npos, 12015, {"LOGIN"}},
        {"missing file", "ftp://u:right@h/none.bin", std::string::npos, 18, {"LOGIN", "LIST none.bin"}},
        {"data connection broken off", "ftp://u:right@h/f.bin", 6, 0, {"LOGIN", "LIST f.bin", "RETR f.bin"}},
        {"a folder, not a file", "ftp://u:right@h/pub/", std::string::npos, 0, {}},
        {"no file at all", "ftp://u:right@h", std::string::npos, 0, {}},
        {"a second command smuggled in", "ftp://u:right@h/f.bin%0D%0ADELE%20f.bin", std::string::npos, 0, {}},
        {"line break in the user name", "ftp://u%0AUSER%20x:right@h/f.bin", std::string::npos, 0, {}},
        {"password without user", "ftp://:right@h/f.bin", std::string::npos, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        fake->FtpCommands.clear();
        fake->FtpBreakAfter = c.BreakAfter;
        bool completed = false;
        http->OnCompleted = [&] { completed = true; };
        std::ostringstream body;
        EXPECT_FALSE(http->Request(c.Url, &body));
        EXPECT_TRUE(http->Failed);
        EXPECT_FALSE(http->LastError.empty());
        EXPECT_EQ(http->ErrorCode, c.ErrorCode);
        EXPECT_EQ(fake->FtpCommands, c.Commands);
        EXPECT_FALSE(completed);
        EXPECT_FALSE(fake->Open) << "closed";
    }

    const int sessions = fake->Sessions;
    const std::vector<std::string> form = {"a=1"};
    EXPECT_FALSE(http->Request("ftp://u:right@h/f.bin", nullptr, &form)) << "no form goes to an ftp server";
    EXPECT_EQ(fake->Sessions, sessions);
}

TEST_F(CnHTTPTest, FtpTransferStopsOnAbortOrRefusal)
{
    fake->FtpFiles["f.bin"] = "0123456789";
    fake->BeforeBlock = [&](size_t index) {
        if (index == 1)
            http->Abort();
    };
    std::ostringstream body;
    EXPECT_FALSE(http->Request("ftp://h/f.bin", &body));
    EXPECT_EQ(body.str(), "01234567") << "stops after the block in hand";

    fake->BeforeBlock = nullptr;
    fake->FtpCommands.clear();
    http->OnHeadersReceived = [](const TResponseHeader& h, bool& refuse) { refuse = h.ContentLength > 5; };
    EXPECT_FALSE(http->Request("ftp://h/f.bin", nullptr));
    EXPECT_EQ(fake->FtpCommands, (std::vector<std::string>{"LOGIN", "LIST f.bin"}))
        << "the file was never opened";
}

} // namespace
