/*
 * Serves in-memory files to loopback requests. Put stores each body once in a shared string. Serve
 * looks the path up and logs the request under the mutex, then builds the reply outside it from a
 * copy of the file's settings. A parsed Range turns into a 206 slice or a 416; otherwise the whole
 * file goes out. Requests and HeaderSeen read the log.
 */
#include "support/HttpFileHandler.h"

#include <cstdint>

namespace {

// "bytes=first-" or "bytes=first-last"; false for anything else (several
// ranges, suffix ranges), which the server then ignores.
bool ParseRange(const std::string& value, uint64_t& first, uint64_t& last, bool& open)
{
    if (value.rfind("bytes=", 0) != 0)
        return false;
    const std::string range = value.substr(6);
    const size_t dash = range.find('-');
    // A dash first ("-500", a suffix range) or any comma (several ranges) is rejected.
    if (dash == 0 || dash == std::string::npos || range.find(',') != std::string::npos)
        return false;
    try {
        size_t used = 0;
        first = std::stoull(range.substr(0, dash), &used);
        // Rejects trailing text before the dash, such as "5x-9"; text that is not a number throws
        // and is caught below.
        if (used != dash)
            return false;
        // "bytes=100-" is open; it runs to the end of the file.
        open = dash + 1 == range.size();
        if (!open) {
            last = std::stoull(range.substr(dash + 1), &used);
            // Rejects "bytes=100-50" and trailing text after the last number.
            if (used != range.size() - dash - 1 || last < first)
                return false;
        }
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

void THttpFileHandler::Put(const std::string& path, TServedFile file)
{
    // The body moves into a shared string; the stored File keeps an empty Body.
    auto body = std::make_shared<const std::string>(std::move(file.Body));
    file.Body.clear();
    std::lock_guard<std::mutex> lock(lock_);
    // A second Put for the same path replaces the first.
    files_[path] = {std::move(file), std::move(body)};
}

TServedReply THttpFileHandler::Serve(const TServedRequest& request)
{
    TServedFile file;
    std::shared_ptr<const std::string> body;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Logged before the lookup, so requests for unknown paths are recorded too.
        requests_.push_back(request);
        const auto found = files_.find(request.Path);
        if (found == files_.end()) {
            TServedReply missing;
            missing.Status = 404;
            missing.Reason = "Not Found";
            missing.Body = "no such file";
            return missing;
        }
        file = found->second.File;
        // The shared pointer keeps this body alive even if Put replaces the file while the reply
        // is sent.
        body = found->second.Body;
    }
    TServedReply reply;
    // Any status other than 200 gets a short error page, with no ETag, ranges or pacing.
    if (file.Status != 200) {
        reply.Status = file.Status;
        reply.Reason = "Error";
        reply.Body = "error " + std::to_string(file.Status);
        return reply;
    }
    if (!file.ETag.empty())
        reply.Headers.emplace_back("ETag", file.ETag);
    reply.Headers.emplace_back("Accept-Ranges", file.Ranges ? "bytes" : "none");
    reply.DripBytes = file.DripBytes;
    reply.DripDelayMs = file.DripDelayMs;
    reply.BytesPerSecond = file.BytesPerSecond;
    reply.StallMs = file.StallMs;
    reply.CutAfter = file.CutAfter;
    // The whole body is shared, not copied.
    reply.SharedBody = body;

    uint64_t first = 0, last = 0;
    bool open = false;
    const std::string ifRange = request.Header("If-Range");
    // No ranges, an unparsable Range, or an If-Range that differs from the ETag gives 200 with the
    // whole file.
    if (!file.Ranges || !ParseRange(request.Header("Range"), first, last, open) ||
        (!ifRange.empty() && ifRange != file.ETag))
        return reply;
    const uint64_t size = body->size();
    if (first >= size) {
        reply.Status = 416;
        reply.Reason = "Range Not Satisfiable";
        reply.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        reply.SharedBody.reset();
        return reply;
    }
    // Clamps to the end: "bytes=900-1999" on 1000 bytes becomes 900-999, sent as "bytes
    // 900-999/1000" with 100 bytes.
    if (open || last >= size)
        last = size - 1;
    reply.Status = 206;
    reply.Reason = "Partial Content";
    reply.Headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                    std::to_string(last) + "/" + std::to_string(size));
    reply.SharedBody.reset();
    // Only the slice is copied; the pacing settings still apply to it.
    reply.Body = body->substr(first, last - first + 1);
    return reply;
}

std::vector<TServedRequest> THttpFileHandler::Requests() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
}

std::vector<std::string> THttpFileHandler::HeaderSeen(const std::string& path, const std::string& name) const
{
    std::vector<std::string> values;
    // Requests returns a snapshot taken under the lock, so this loop runs unlocked.
    for (const auto& request : Requests()) {
        if (request.Path == path)
            values.push_back(request.Header(name));
    }
    return values;
}
