// VeltraProbe's command handling (RunProbe) over a whole 33,304-byte record
// written by another process, with a fake fingerprint and HTTP answer.
// Input: one byte (bit 0: the answer's status is 200, bit 1: the parent is not
// the owner), two bytes of body length (little-endian), the body, then the
// record's leading bytes; the rest of the record is zero, as in a new mapping.
#include "probe/Probe.h"
#include "FuzzCheck.h"
#include "base/Text.h"
#include "base/Utf.h"
#include "probe/ProbeRecord.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kProbePid = 777;
const std::string kFingerprint = "0123456789ABCDEF0123456789ABCDEF";
const std::string kBase = "http://127.0.0.1:88";

class TFakeServices : public IProbeServices {
public:
    std::uint32_t ProcessId() override { return kProbePid; }
    std::string OwnFingerprint() override { return kFingerprint; }
    void Get(const std::string& url, int& status, std::string& body) override
    {
        Requests.push_back(url);
        status = Status;
        body = Body;
    }

    int Status = 200;
    std::string Body;
    std::vector<std::string> Requests;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    TFakeServices services;
    services.Status = data[0] & 1 ? 200 : 404;
    const bool stranger = data[0] & 2;
    const std::size_t bodySize = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    services.Body.assign(Bytes(data + 3, bodySize));
    const std::size_t head = std::min(size - 3 - bodySize, TProbeRecord::kSize);
    // Exactly the record's size, so a write past its end is caught.
    static std::vector<unsigned char> bytes(TProbeRecord::kSize), before(TProbeRecord::kSize);
    std::fill(std::copy_n(data + 3 + bodySize, head, bytes.begin()), bytes.end(), 0);
    before = bytes;

    TProbeRecord record(bytes.data());
    const std::uint32_t owner = record.OwnerPid();
    const std::uint8_t command = record.Command();
    const std::string branch = record.Branch();
    // The owner reads these texts from a record the probe may never have written.
    record.Url();
    record.Result();

    RunProbe(record, stranger ? owner + 1 : owner, kBase, services);
    const bool answered = !stranger && (command == 1 || (command == 2 && !branch.empty()));
    if (!answered) {
        Require(bytes == before, "a command not answered leaves the record as it was");
        Require(services.Requests.empty(), "nothing is fetched for it");
        return 0;
    }
    Require(record.OwnerPid() == 0 && record.ProbePid() == 0, "an answered record is cleared");
    if (command == 1) {
        Require(record.Result() == kFingerprint && record.Url().empty(), "the fingerprint is the result");
        return 0;
    }
    const std::string url = kBase + "/" + branch + "/update.json";
    Require(services.Requests == std::vector<std::string>{url}, "the branch's manifest is fetched once");
    const std::u16string wide = Utf8ToUtf16(Trim(services.Body));
    const bool fits = (wide.size() + 1) * 2 <= TProbeRecord::kResultBytes;
    // The owner reads the text up to its ending 0.
    const std::string text = Utf16ToUtf8(wide.substr(0, wide.find(u'\0')));
    if (services.Status == 200 && fits) {
        Require(record.Result() == text && record.Url() == url, "a manifest that fits is the result");
    } else {
        Require(record.Result().empty() && record.Url().empty(),
                "a failed or oversized manifest leaves no text");
    }
    return 0;
}
