#pragma once

#include <cstdint>
#include <string>

class TProbeRecord;

// What the probe needs from the system.
class IProbeServices {
public:
    virtual ~IProbeServices() = default;
    virtual std::uint32_t ProcessId() = 0;
    // Component fingerprint of the probe's own program file; empty when unreadable.
    virtual std::string OwnFingerprint() = 0;
    // GET url; out: HTTP status (0 when the request failed) and the body as UTF-8.
    virtual void Get(const std::string& url, int& status, std::string& body) = 0;
};

// One run of the probe on an existing record: answers the owner's command,
// or leaves the record untouched when the parent is not the owner, the
// command is unknown or the branch name is unusable.
//   updateBaseUrl: "http://server:port" of the update server.
void RunProbe(TProbeRecord& record, std::uint32_t parentPid, const std::string& updateBaseUrl,
              IProbeServices& services);
