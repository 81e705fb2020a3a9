/*
 * Drives RunProbe against an in-memory TProbeRecord and a fake IProbeServices. The tests check how
 * the command byte, owner pid and branch name decide what the record holds afterwards.
 * TRecordFixture fills kSize bytes with 0xCC, then writes the owner pid, the command and up to six
 * UTF-16LE branch characters. TFakeServices records each requested URL and the probe pid seen
 * during the request, then answers with a chosen status and body. Tests compare record fields, or
 * the raw bytes before and after a run.
 */
#include "probe/Probe.h"
#include "probe/ProbeRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kOwner = 4242;
constexpr std::uint32_t kProbe = 777;
const std::string kBase = "http://127.0.0.1:8088";

class TFakeServices : public IProbeServices {
public:
    explicit TFakeServices(const TProbeRecord& record) : record_(record) {}

    std::uint32_t ProcessId() override { return kProbe; }
    std::string OwnFingerprint() override { return "0123456789ABCDEF0123456789ABCDEF"; }
    void Get(const std::string& url, int& status, std::string& body) override
    {
        requests.push_back(url);
        // Capturing the pid mid-request shows the probe writes its own pid before asking; later
        // checks show it is cleared afterwards.
        pidDuringRequest = record_.ProbePid();
        status = Status;
        body = Body;
    }

    int Status = 200;
    std::string Body;
    std::vector<std::string> requests;
    std::uint32_t pidDuringRequest = 0;

private:
    // Holds a reference, so the fixture owning the record must outlive this object.
    const TProbeRecord& record_;
};

struct TRecordFixture {
    // The 0xCC filler makes untouched bytes stand apart from the zeros a clear leaves.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(TProbeRecord::kSize, 0xCC);
    TProbeRecord record{bytes.data()};

    TRecordFixture(std::uint8_t command, const std::u16string& branch = u"")
    {
        // Little-endian: 4242 is 0x1092, stored as 0x92, 0x10, 0, 0.
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(kOwner >> (8 * i));
        bytes[TProbeRecord::kCommand] = command;
        // Unused slots get zero. A six-character branch fills every slot and leaves no terminator.
        for (size_t i = 0; i < 6; ++i) {
            const char16_t c = i < branch.size() ? branch[i] : 0;
            bytes[TProbeRecord::kBranch + 2 * i] = static_cast<unsigned char>(c);
            bytes[TProbeRecord::kBranch + 2 * i + 1] = static_cast<unsigned char>(c >> 8);
        }
    }
};

TEST(Probe, FingerprintCommandClearsTheRecordAndWritesTheDigest)
{
    TRecordFixture f(1);
    TFakeServices services(f.record);
    RunProbe(f.record, kOwner, kBase, services);
    EXPECT_EQ(f.record.Result(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(f.record.OwnerPid(), 0u); // the whole record is cleared first
    // Zero bytes past the digest and at the very end show the record was cleared before writing.
    EXPECT_EQ(f.bytes[TProbeRecord::kResult + 64], 0);
    EXPECT_EQ(f.bytes[TProbeRecord::kSize - 1], 0);
    EXPECT_TRUE(services.requests.empty());
}

TEST(Probe, ManifestOfABranchFillsUrlAndTrimmedText)
{
    TRecordFixture f(2, u"v1");
    TFakeServices services(f.record);
    // Surrounding whitespace and line breaks are trimmed, and non-ASCII text in the body is kept.
    services.Body = " \r\n{\"enable\":true,\"名\":\"值\"}\r\n";
    RunProbe(f.record, kOwner, kBase, services);
    ASSERT_EQ(services.requests.size(), 1u);
    EXPECT_EQ(services.requests[0], "http://127.0.0.1:8088/v1/update.json");
    EXPECT_EQ(services.pidDuringRequest, kProbe);
    EXPECT_EQ(f.record.ProbePid(), 0u);
    EXPECT_EQ(f.record.Url(), "http://127.0.0.1:8088/v1/update.json");
    EXPECT_EQ(f.record.Result(), "{\"enable\":true,\"名\":\"值\"}");
}

TEST(Probe, FailedOrOversizedManifestLeavesTheRecordCleared)
{
    struct {
        const char* label;
        int status;
        std::string body;
        bool stored;
    } cases[] = {
        {"404", 404, "not found", false},
        {"request failed", 0, "", false},
        {"16384 characters fit", 200, std::string(16384, 'x'), true},
        {"16385 characters do not", 200, std::string(16385, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TRecordFixture f(2, u"v1");
        TFakeServices services(f.record);
        services.Status = c.status;
        services.Body = c.body;
        RunProbe(f.record, kOwner, kBase, services);
        EXPECT_EQ(f.record.Url().empty(), !c.stored);
        EXPECT_EQ(f.record.Result(), c.stored ? c.body : "");
        EXPECT_EQ(f.record.ProbePid(), 0u);
        EXPECT_EQ(f.record.OwnerPid(), 0u);
    }
}

TEST(Probe, SecondRunLeavesOnlyTheSecondResult)
{
    TRecordFixture f(2, u"v1");
    TFakeServices services(f.record);
    services.Body = std::string(300, 'a');
    RunProbe(f.record, kOwner, kBase, services);
    TRecordFixture again(2, u"abcde");
    // Only the header bytes before kUrl are replaced, so the second run starts with a new branch
    // over the old URL and result.
    std::copy(again.bytes.begin(), again.bytes.begin() + TProbeRecord::kUrl, f.bytes.begin());
    services.Body = "b";
    RunProbe(f.record, kOwner, kBase, services);
    EXPECT_EQ(f.record.Result(), "b");
    EXPECT_EQ(f.record.Url(), "http://127.0.0.1:8088/abcde/update.json");
    // The first result was 300 characters, while "b" plus its terminator ends at offset 1. A zero
    // at offset 2 shows nothing of the old text survived.
    EXPECT_EQ(f.bytes[TProbeRecord::kResult + 2], 0); // nothing of the first text remains
}

// The record stays exactly as the controller left it.
TEST(Probe, NoAnswerForAStrangerAnUnknownCommandOrAnUnusableBranch)
{
    struct {
        const char* label;
        std::uint8_t command;
        std::u16string branch;
        std::uint32_t parent;
    } cases[] = {
        {"parent is not the owner", 2, u"v1", kOwner + 1},
        {"unknown command", 3, u"v1", kOwner},
        {"empty branch", 2, u"", kOwner},
        {"six characters leave no ending 0", 2, u"abcdef", kOwner},
        {"path characters", 2, u"v1/..", kOwner},
        {"not ASCII", 2, u"分支", kOwner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TRecordFixture f(c.command, c.branch);
        // A byte snapshot, so any write at all to the record fails the test.
        const std::vector<unsigned char> before = f.bytes;
        TFakeServices services(f.record);
        RunProbe(f.record, c.parent, kBase, services);
        EXPECT_TRUE(services.requests.empty());
        EXPECT_EQ(f.bytes, before);
    }
}

TEST(Probe, TooLongAddressIsAFailureWithoutARequest)
{
    TRecordFixture f(2, u"v1");
    TFakeServices services(f.record);
    // The base alone is 7 + 240 + 3 = 250 characters, before the branch path is added.
    RunProbe(f.record, kOwner, "http://" + std::string(240, 'h') + ":88", services);
    EXPECT_TRUE(services.requests.empty());
    EXPECT_EQ(f.record.Url(), "");
    EXPECT_EQ(f.record.ProbePid(), 0u);
}

} // namespace
