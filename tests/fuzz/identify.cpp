// The ATA IDENTIFY DEVICE block of the machine fingerprint: model, firmware
// revision and serial strings (byte-swapped words) and the fingerprint made of
// them. Input: the 512-byte block (zero-padded), then one byte: the first
// drive number that answers.
#include "FuzzCheck.h"
#include "core/MachineFingerprint.h"
#include "platform/FingerprintSource.h"

#include <algorithm>

namespace {

// Only the disk answer comes from the input; the CPU and adapter answers are fixed, so the
// fingerprint can change only with the block and with which drive answers first.
class TFakeSource : public IFingerprintSource {
public:
    bool IdentifyDisk(int drive, std::array<uint8_t, 512>& identify) override
    {
        // Drives numbered below FirstAnswering fail. With FirstAnswering 3, drives 0 to 2 report
        // nothing, and drive 3 and every later drive return the same Block.
        if (drive < FirstAnswering)
            return false;
        identify = Block;
        return true;
    }
    bool Cpuid0(uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) override
    {
        eax = 0xD;
        ebx = 0x756E6547;
        ecx = 0x6C65746E;
        edx = 0x49656E69;
        return true;
    }
    TAdapterAnswer FirstAdapterAddress(std::array<uint8_t, 6>& address) override
    {
        address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        return TAdapterAnswer::Found;
    }

    std::array<uint8_t, 512> Block{};
    int FirstAnswering = 0;
};

// Space, NUL and tab through carriage return all count as blank, and a trimmed string may not
// start or end with any of them.
bool Blank(char c)
{
    return c == ' ' || c == '\0' || (c >= '\t' && c <= '\r');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFakeSource source;
    std::copy_n(data, std::min<std::size_t>(size, 512), source.Block.begin());
    // The byte modulo 20 gives 0 to 19. For example, byte 36 gives 16: no asked drive answers, so
    // the disk text below must be empty.
    source.FirstAnswering = size > 512 ? data[512] % 20 : 0;

    // Each pair gives the first and last word, both inclusive, of the model, firmware revision and
    // serial fields of IDENTIFY.
    for (const auto& [first, last] : {std::pair{27, 46}, std::pair{23, 26}, std::pair{10, 19}}) {
        const std::string text = AtaString(source.Block, first, last);
        // A word holds two characters, so words 27 to 46 span 20 words and give at most 40
        // characters.
        Require(text.size() <= static_cast<std::size_t>(last - first + 1) * 2, "a string stays in its words");
        Require(text.empty() || (!Blank(text.front()) && !Blank(text.back())), "a string is trimmed");
    }
    const std::string disk = FingerprintDiskText(source);
    Require(disk.empty() == (source.FirstAnswering > 15), "drives 0 to 15 are asked");
    const std::string fingerprint = MachineFingerprint(source);
    Require(fingerprint.size() == 32 &&
                fingerprint.find_first_not_of("0123456789ABCDEF") == std::string::npos,
            "the fingerprint is 32 upper-case hex digits");
    return 0;
}
