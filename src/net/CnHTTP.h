#pragma once

#include "net/CnInet.h"
#include "net/ResponseHeader.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct TCnURLInfo;

enum class TContentKind {
    Text = 0, // "text/plain"
    Form = 1, // "application/x-www-form-urlencoded"
    Json = 2, // "application/json"
    Untouched = 3, // no "Content-Type" of ours and no charset; the caller's extra headers decide
};

// The one HTTP client of the program. Each owner keeps its own instance and
// uses it from one thread at a time; the session lives only for one request.
// ftp URLs go through the same calls: a login with the URL's user name and
// password (anonymous without), a listing for the file's size, and for GET a
// binary download. A file found answers with status 200 and its size as
// ContentLength (and "Content-Length"); a failed login or a missing file makes
// the request fail with the system's error code. Forms, ranges, cookies and
// extra headers have no meaning there: a form fails, the rest are not sent.
class TCnHTTP : public TCnInet {
public:
    explicit TCnHTTP(std::unique_ptr<THttpTransport> transport) : TCnInet(std::move(transport)) {}

    // GET without a form, POST with one (a list of lines); the body goes into
    // stream (may be null). True when the exchange completed and was not
    // aborted, whatever the status code: a 404 page is still true.
    bool Request(const std::string& url, std::ostream* stream, const std::vector<std::string>* form = nullptr);
    // The body as text: UTF-8 when forceUtf8 is set or the answer's "Content-Type"
    // says charset=utf-8, otherwise one character per byte. Empty on any failure,
    // and for a status other than 2xx (an error page is no answer; Failed stays
    // false, Response keeps the status, LastError says why). A body longer than
    // kMaxMemoryBody fails the request when the limit is passed: the rest is not read.
    std::string GetString(const std::string& url, const std::vector<std::string>* form = nullptr,
                          bool forceUtf8 = false);
    // Creates (truncates) the file and downloads into it; true only for status 200 or 206.
    // Files are written as they arrive, so their size has no limit.
    bool GetFile(const std::string& url, const std::string& fileName,
                 const std::vector<std::string>* form = nullptr);
    // A HEAD request (for ftp, the size query); fills Response.
    bool Head(const std::string& url);

    // The most body bytes GetString holds in memory.
    static constexpr int64_t kMaxMemoryBody = 16 * 1024 * 1024;

    // Encoded form (true) builds the POST body from name=value lines; raw form
    // (false) sends the trimmed lines as they are. Switching sets ContentKind to
    // Form or Text.
    void SetEncodedForm(bool on);
    bool EncodedForm() const { return encodedForm_; }

    // The body text of a POST for these lines (before the code-page conversion).
    std::string BuildPostText(const std::vector<std::string>& form);

    bool Utf8Fields = false; // POST names and values as UTF-8 instead of the ANSI code page
    bool EncodePath = true;
    TContentKind ContentKind = TContentKind::Form;
    std::string FieldSeparator = "&";
    std::string Cookie; // sent as "Cookie"; WinINet's own cookie handling is then off
    std::vector<std::string> ExtraHeaders; // "Name: value" lines
    int64_t RangeFirst = 0;
    int64_t RangeLast = 0; // a "Range" header only when RangeLast > RangeFirst
    std::string Referrer;

    TResponseHeader Response; // reset before each request

private:
    // bodyLimit: the most body bytes to accept, -1 for no limit.
    bool Perform(const std::string& url, std::ostream* stream, const std::vector<std::string>* form,
                 const char* verb, int64_t bodyLimit);
    bool Exchange(const std::string& url, std::ostream* stream, const std::vector<std::string>* form,
                  const char* verb, int64_t bodyLimit);
    bool FtpExchange(const TCnURLInfo& info, std::ostream* stream, bool head, int64_t bodyLimit);
    // Raises headers-received; false when the body was refused or the request aborted.
    bool DeliverHeaders();
    // Reads the body into stream, raising progress; out: the bytes read. A block
    // that would take the body past bodyLimit (when not -1) fails it unwritten.
    bool ReadBody(std::ostream* stream, int64_t bodyLimit, int64_t& received);

    bool encodedForm_ = true;
};
