#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The shared record between a controlling process and VeltraProbe:
// little-endian numbers, UTF-16 texts ending with a 0 character.
//   0  owner process id (controller)      4  probe process id while a download runs
//   8  command (1 fingerprint, 2 manifest) 10 branch name, 12 bytes
//   22 URL fetched, 512 bytes              534 result text, 32770 bytes
class TProbeRecord {
public:
    static constexpr size_t kOwnerPid = 0;
    static constexpr size_t kProbePid = 4;
    static constexpr size_t kCommand = 8;
    static constexpr size_t kBranch = 10;
    static constexpr size_t kBranchBytes = 12;
    static constexpr size_t kUrl = 22;
    static constexpr size_t kUrlBytes = 512;
    static constexpr size_t kResult = 534;
    static constexpr size_t kResultBytes = 32770;
    static constexpr size_t kSize = 33304;

    // bytes: kSize bytes of mapped memory, not owned.
    explicit TProbeRecord(unsigned char* bytes) : bytes_(bytes) {}

    std::uint32_t OwnerPid() const { return ReadU32(kOwnerPid); }
    std::uint32_t ProbePid() const { return ReadU32(kProbePid); }
    void SetProbePid(std::uint32_t pid) { WriteU32(kProbePid, pid); }
    std::uint8_t Command() const { return bytes_[kCommand]; }

    // The branch name when it ends with a 0 inside its field and is 1 to 5 of
    // A-Z, a-z, 0-9 (it goes into a URL path); empty otherwise.
    std::string Branch() const;

    // Texts in UTF-8; false (and nothing written) when the text does not fit
    // its field with the ending 0.
    bool SetUrl(const std::string& url) { return WriteText(kUrl, kUrlBytes, url); }
    bool SetResult(const std::string& text) { return WriteText(kResult, kResultBytes, text); }
    static bool UrlFits(const std::string& url);
    std::string Url() const { return ReadText(kUrl, kUrlBytes); }
    std::string Result() const { return ReadText(kResult, kResultBytes); }

    void Clear();

private:
    std::uint32_t ReadU32(size_t at) const;
    void WriteU32(size_t at, std::uint32_t value);
    static bool Fits(const std::string& text, size_t bytes);
    bool WriteText(size_t at, size_t bytes, const std::string& text);
    std::string ReadText(size_t at, size_t bytes) const;

    unsigned char* bytes_;
};

// The record as a controller declares it, 32-bit or 64-bit alike: fixed-width fields only,
// nothing pointer-sized, so both architectures agree on every offset below.
struct TProbeRecordLayout {
    std::uint32_t OwnerPid;
    std::uint32_t ProbePid;
    std::uint8_t Command;
    std::uint8_t Reserved;
    char16_t Branch[TProbeRecord::kBranchBytes / 2];
    char16_t Url[TProbeRecord::kUrlBytes / 2];
    char16_t Result[TProbeRecord::kResultBytes / 2];
};
static_assert(offsetof(TProbeRecordLayout, OwnerPid) == TProbeRecord::kOwnerPid);
static_assert(offsetof(TProbeRecordLayout, ProbePid) == TProbeRecord::kProbePid);
static_assert(offsetof(TProbeRecordLayout, Command) == TProbeRecord::kCommand);
static_assert(offsetof(TProbeRecordLayout, Branch) == TProbeRecord::kBranch);
static_assert(offsetof(TProbeRecordLayout, Url) == TProbeRecord::kUrl);
static_assert(offsetof(TProbeRecordLayout, Result) == TProbeRecord::kResult);
static_assert(sizeof(TProbeRecordLayout) == TProbeRecord::kSize);
static_assert(TProbeRecord::kResult + TProbeRecord::kResultBytes == TProbeRecord::kSize);
