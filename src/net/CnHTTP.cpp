#include "net/CnHTTP.h"

#include "base/Utf.h"
#include "net/CnURLInfo.h"
#include "net/HttpEncoding.h"
#include "net/UrlText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char* ContentTypeText(TContentKind kind)
{
    switch (kind) {
    case TContentKind::Text:
        return "text/plain";
    case TContentKind::Form:
        return "application/x-www-form-urlencoded";
    case TContentKind::Json:
        return "application/json";
    case TContentKind::Untouched:
        break;
    }
    return nullptr;
}

std::string HeaderName(std::string_view line) { return Trim(line.substr(0, line.find(':'))); }

// Adds a header line, replacing an earlier one of the same name.
void PutHeader(std::vector<std::string>& headers, std::string line)
{
    const std::string name = HeaderName(line);
    for (auto& existing : headers) {
        if (SameText(HeaderName(existing), name)) {
            existing = std::move(line);
            return;
        }
    }
    headers.push_back(std::move(line));
}

// A header value from a block of header lines (the first line is the request or status line).
std::string FindHeader(std::string_view block, std::string_view name)
{
    size_t pos = block.find('\n');
    while (pos != std::string_view::npos && pos < block.size()) {
        const size_t start = pos + 1;
        pos = block.find('\n', start);
        const std::string_view line = block.substr(start, pos == std::string_view::npos ? pos : pos - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameText(TrimView(line.substr(0, colon)), name))
            return Trim(line.substr(colon + 1));
    }
    return {};
}

// Each byte becomes the character of the same number. Bodies may be many
// megabytes, so runs of ASCII are copied whole.
std::string BytesAsText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    auto run = bytes.begin();
    while (run != bytes.end()) {
        const auto next = std::find_if(run, bytes.end(), high);
        text.append(run, next);
        if (next == bytes.end())
            break;
        const auto byte = static_cast<unsigned char>(*next);
        text += static_cast<char>(0xC0 | (byte >> 6));
        text += static_cast<char>(0x80 | (byte & 0x3F));
        run = next + 1;
    }
    return text;
}

// Any byte below a space, or DEL: on an ftp command line it would end the
// command and start another.
bool HasControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The URL of an ftp file as it may be shown: without user name and password.
std::string FtpUrlWithoutLogin(const TCnURLInfo& info)
{
    std::string url = "ftp://";
    url += info.Host.find(':') == std::string::npos ? info.Host : "[" + info.Host + "]";
    if (info.PortNumber() != DefaultPort("ftp"))
        url += ":" + info.Port;
    return url + info.Path;
}

} // namespace

void TCnHTTP::SetEncodedForm(bool on)
{
    encodedForm_ = on;
    ContentKind = on ? TContentKind::Form : TContentKind::Text;
}

std::string TCnHTTP::BuildPostText(const std::vector<std::string>& form)
{
    std::string text;
    bool first = true;
    for (const auto& line : form) {
        const std::string_view trimmed = TrimView(line);
        if (trimmed.empty())
            continue;
        std::string piece;
        if (encodedForm_) {
            const size_t eq = trimmed.find('=');
            const std::string name = Trim(trimmed.substr(0, eq));
            const std::string value = eq == std::string_view::npos ? std::string() : Trim(trimmed.substr(eq + 1));
            const auto convert = [&](const std::string& s) { return Utf8Fields ? s : transport_->ToAnsi(s); };
            piece = EncodePostField(convert(name)) + "=" + EncodePostField(convert(value));
        } else {
            piece = trimmed;
        }
        if (!first)
            text += FieldSeparator;
        text += piece;
        first = false;
    }
    return text;
}

bool TCnHTTP::Request(const std::string& url, std::ostream* stream, const std::vector<std::string>* form)
{
    return Perform(url, stream, form, form ? "POST" : "GET", -1);
}

bool TCnHTTP::Head(const std::string& url) { return Perform(url, nullptr, nullptr, "HEAD", -1); }

bool TCnHTTP::Perform(const std::string& url, std::ostream* stream, const std::vector<std::string>* form,
                      const char* verb, int64_t bodyLimit)
{
    BeginRequest();
    Response.Clear();
    bool done = Exchange(url, stream, form, verb, bodyLimit);
    transport_->Close();
    if (done && aborted_)
        done = Fail("aborted");
    Failed = !done;
    return done;
}

bool TCnHTTP::Exchange(const std::string& url, std::ostream* stream, const std::vector<std::string>* form,
                       const char* verb, int64_t bodyLimit)
{
    TCnURLInfo info;
    if (!ParseCnURL(url, info))
        return Fail("invalid URL");
    if (info.Scheme == "ftp") {
        if (form)
            return Fail("an ftp URL takes no form");
        return FtpExchange(info, stream, std::string_view(verb) == "HEAD", bodyLimit);
    }
    if (info.Scheme != "http" && info.Scheme != "https")
        return Fail("unsupported scheme: " + info.Scheme);

    bool decoding = false;
    if (!transport_->OpenSession(SessionOptions(), decoding))
        return TransportFailed("opening the internet session");
    if (aborted_)
        return Fail("aborted");

    THttpOutgoing out;
    out.Secure = info.Scheme == "https";
    out.Host = info.Host;
    out.Port = static_cast<uint16_t>(info.PortNumber());
    out.User = info.User;
    out.Password = info.Password;
    out.Verb = verb;
    out.Path = EncodePath ? EncodeRequestPath(info.Path) : info.Path;
    out.Referrer = Referrer;
    out.NoCache = NoCache;
    out.NoCookies = !Cookie.empty();

    if (form) {
        const std::string text = BuildPostText(*form);
        std::string contentType;
        if (const char* type = ContentTypeText(ContentKind))
            contentType = type;
        // A body that is more than ASCII is labelled UTF-8, so it is sent as UTF-8:
        // code-page bytes under that label would arrive garbled.
        const bool utf8Body = ContentKind != TContentKind::Untouched && HasNonAscii(text);
        if (utf8Body)
            contentType += "; charset=UTF-8";
        out.Body = utf8Body ? text : transport_->ToAnsi(text);
        if (ContentKind != TContentKind::Untouched)
            PutHeader(out.Headers, "Content-Type: " + contentType);
    }
    if (decoding)
        PutHeader(out.Headers, "Accept-Encoding: gzip, deflate");
    const std::string range = RangeHeaderValue(RangeFirst, RangeLast);
    if (!range.empty())
        PutHeader(out.Headers, "Range: " + range);
    if (!Cookie.empty())
        PutHeader(out.Headers, "Cookie: " + Cookie);
    for (const auto& line : ExtraHeaders) {
        // One header per line: a line break inside would smuggle in another.
        if (line.find(':') != std::string::npos && line.find_first_of("\r\n") == std::string::npos)
            PutHeader(out.Headers, Trim(line));
    }

    if (!transport_->Send(out))
        return TransportFailed("sending the request");
    if (aborted_)
        return Fail("aborted");

    Response.RequestCookie = FindHeader(transport_->SentHeaders(), "Cookie");
    std::string raw;
    if (!transport_->ResponseHeaders(raw))
        return TransportFailed("reading the response headers");
    Response.Parse(raw);
    if (Response.StatusCode == 0) {
        uint32_t code = 0;
        if (!transport_->StatusCode(code))
            return TransportFailed("reading the status code");
        Response.StatusCode = code;
        if (code == 206)
            Response.TotalSize = ContentRangeTotal(Response.Value("Content-Range"));
    }
    Response.FinalUrl = transport_->FinalUrl();

    if (!DeliverHeaders())
        return false;
    if (out.Verb == "HEAD")
        return true;
    int64_t received = 0;
    if (!ReadBody(stream, bodyLimit, received))
        return false;
    if (OnCompleted)
        OnCompleted();
    return true;
}

bool TCnHTTP::FtpExchange(const TCnURLInfo& info, std::ostream* stream, bool head, int64_t bodyLimit)
{
    // The URL's parts are percent-encoded; the server wants the plain names, and
    // the path is relative to the folder the login lands in.
    TFtpLogin login;
    login.Host = info.Host;
    login.Port = static_cast<uint16_t>(info.PortNumber());
    login.User = PercentDecode(info.User);
    login.Password = PercentDecode(info.Password);
    login.NoCache = NoCache;
    const std::string path = PercentDecode(std::string_view(info.Path).substr(1));
    if (path.empty() || path.back() == '/')
        return Fail("the ftp URL names no file");
    if (HasControl(login.User) || HasControl(login.Password) || HasControl(path))
        return Fail("the ftp URL holds a control character");
    if (login.User.empty() && !login.Password.empty())
        return Fail("the ftp URL has a password without a user name");

    bool decoding = false;
    if (!transport_->OpenSession(SessionOptions(), decoding))
        return TransportFailed("opening the internet session");
    if (aborted_)
        return Fail("aborted");
    if (!transport_->FtpLogin(login))
        return TransportFailed("logging in to the ftp server");
    int64_t size = 0;
    if (!transport_->FtpFileSize(path, size))
        return TransportFailed("looking up the file");

    // A file found answers as an HTTP server would: status 200, its size as the
    // content length.
    Response.StatusCode = 200;
    Response.StatusText = "OK";
    Response.ContentLength = size;
    Response.Headers.emplace_back("Content-Length", std::to_string(size));
    Response.FinalUrl = FtpUrlWithoutLogin(info);
    if (aborted_)
        return Fail("aborted");
    if (!DeliverHeaders())
        return false;
    if (head)
        return true;

    if (!transport_->FtpOpenDownload(path))
        return TransportFailed("opening the file");
    int64_t received = 0;
    if (!ReadBody(stream, bodyLimit, received))
        return false;
    // The end of an ftp file is only the data connection closing, which a
    // broken connection looks like too; the listed size tells them apart.
    if (received < size)
        return Fail("the transfer ended after " + std::to_string(received) + " of " + std::to_string(size) +
                    " bytes");
    if (OnCompleted)
        OnCompleted();
    return true;
}

bool TCnHTTP::DeliverHeaders()
{
    bool refuse = false;
    if (OnHeadersReceived)
        OnHeadersReceived(Response, refuse);
    if (refuse)
        return Fail("the body was refused");
    if (aborted_)
        return Fail("aborted");
    return true;
}

bool TCnHTTP::ReadBody(std::ostream* stream, int64_t bodyLimit, int64_t& received)
{
    std::string block;
    for (;;) {
        if (!transport_->Read(block))
            return TransportFailed("reading the response");
        if (block.empty())
            break;
        if (bodyLimit >= 0 && static_cast<int64_t>(block.size()) > bodyLimit - received)
            return Fail("the response is longer than the " + std::to_string(bodyLimit) +
                        " bytes that may be kept in memory");
        if (stream && !stream->write(block.data(), static_cast<std::streamsize>(block.size())))
            return Fail("the response could not be stored");
        received += static_cast<int64_t>(block.size());
        bool abort = false;
        if (OnProgress)
            OnProgress(Response.ContentLength, received, abort);
        if (abort)
            Abort();
        if (aborted_)
            return Fail("aborted");
    }
    return true;
}

std::string TCnHTTP::GetString(const std::string& url, const std::vector<std::string>* form, bool forceUtf8)
{
    try {
        std::ostringstream body;
        if (!Perform(url, &body, form, form ? "POST" : "GET", kMaxMemoryBody))
            return {};
        if (Response.StatusCode < 200 || Response.StatusCode > 299) {
            LastError = "the server answered with status " + std::to_string(Response.StatusCode);
            return {};
        }
        const std::string bytes = body.str();
        if (forceUtf8 || ContainsText(Response.Value("Content-Type"), "charset=utf-8"))
            return Utf16ToUtf8(Utf8ToUtf16(bytes));
        return BytesAsText(bytes);
    } catch (...) {
        return {};
    }
}

bool TCnHTTP::GetFile(const std::string& url, const std::string& fileName, const std::vector<std::string>* form)
{
    try {
        const std::u8string name(fileName.begin(), fileName.end());
        std::ofstream file(std::filesystem::path(name), std::ios::binary | std::ios::trunc);
        if (!file)
            return Fail("cannot create " + fileName);
        if (!Request(url, &file, form))
            return false;
        file.close();
        if (!file)
            return Fail("cannot write " + fileName);
        return Response.StatusCode == 200 || Response.StatusCode == 206;
    } catch (...) {
        return false;
    }
}
