#pragma once

#include "support/LoopbackHttpServer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One file of THttpFileHandler, with the way it is served.
struct TServedFile {
    std::string Body{};
    std::string ETag{}; // sent with every answer; empty: none
    int Status = 200; // another status answers with a short error page instead
    bool Ranges = true; // false: "Range" is ignored and the whole file comes
    size_t CutAfter = std::string::npos; // the connection breaks after this many body bytes
    size_t DripBytes = 0; // paced: pieces of this size ...
    unsigned DripDelayMs = 0; // ... this far apart
    std::uint64_t BytesPerSecond = 0; // ... or at this rate
    unsigned StallMs = 0; // headers, then silence this long
};

// A file server for the download tests: a handler for TLoopbackHttpServer
// under wine and for TFakeHttpTransport natively. GET and HEAD; "Range:
// bytes=first-" and "bytes=first-last" answer 206 with "Content-Range",
// unless "If-Range" names another entity tag (then 200 and the whole file); a
// range starting at or past the end answers 416; an unknown path 404. Every
// request is recorded. Safe to use from several connections at once.
class THttpFileHandler {
public:
    void Put(const std::string& path, TServedFile file);
    TServedReply Serve(const TServedRequest& request);
    std::vector<TServedRequest> Requests() const;
    // The value of a header in each request for a path, in order ("" when absent).
    std::vector<std::string> HeaderSeen(const std::string& path, const std::string& name) const;

private:
    mutable std::mutex lock_;
    // Bodies apart, so that serving one copies no more than its range.
    struct TStored {
        TServedFile File;
        std::shared_ptr<const std::string> Body;
    };
    std::map<std::string, TStored> files_;
    std::vector<TServedRequest> requests_;
};
