#include "probe/Probe.h"

#include "base/Text.h"
#include "probe/ProbeRecord.h"

namespace {

enum TProbeCommand : std::uint8_t { pcFingerprint = 1, pcManifest = 2 };

} // namespace

void RunProbe(TProbeRecord& record, std::uint32_t parentPid, const std::string& updateBaseUrl,
              IProbeServices& services)
{
    if (parentPid != record.OwnerPid())
        return;
    switch (record.Command()) {
    case pcFingerprint:
        record.Clear();
        record.SetResult(services.OwnFingerprint());
        return;
    case pcManifest: {
        const std::string branch = record.Branch();
        if (branch.empty())
            return;
        const std::string url = updateBaseUrl + "/" + branch + "/update.json";
        record.Clear();
        record.SetProbePid(services.ProcessId());
        // A URL or manifest that does not fit its field is a failure: a cut
        // manifest is unusable, and nothing may be written past a field.
        if (TProbeRecord::UrlFits(url)) {
            int status = 0;
            std::string body;
            services.Get(url, status, body);
            if (status == 200 && record.SetResult(Trim(body)))
                record.SetUrl(url);
        }
        record.SetProbePid(0);
        return;
    }
    default:
        return;
    }
}
