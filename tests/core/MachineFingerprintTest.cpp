/*
 * Tests how a machine fingerprint is assembled from a fake source. The first disk that answers an
 * identify request, the processor identification registers and the network adapter address each
 * become text. These are joined in that order and hashed into an MD5 hex string. The source
 * records which drive numbers were asked, so tests can check that the disk search stops at the
 * first answer.
 */
#include "core/MachineFingerprint.h"

#include "platform/Digest.h"
#include "support/FakeSystem.h"

#include <gtest/gtest.h>

namespace {

// "GenuineIntel": EBX "Genu", EDX "ineI", ECX "ntel", least significant byte first.
void SetIntel(TFakeFingerprintSource& source, uint32_t maxLeaf)
{
    source.Cpu[0] = maxLeaf;
    source.Cpu[1] = 0x756E6547;
    source.Cpu[2] = 0x6C65746E;
    source.Cpu[3] = 0x49656E69;
}

TEST(MachineFingerprint, ProcessorTextIsEaxEbxEdxEcxInDecimal)
{
    TFakeFingerprintSource source;
    SetIntel(source, 13);
    // The text is each register in decimal, in EAX, EBX, EDX, ECX order, so 13, 1970169159,
    // 1231384169 and 1818588270 are run together.
    EXPECT_EQ(FingerprintCpuText(source), "13197016915912313841691818588270");

    source.Cpu[0] = 0x80000000u; // signed
    // Registers print as signed 32-bit values, so 0x80000000 becomes -2147483648.
    EXPECT_EQ(FingerprintCpuText(source).substr(0, 11), "-2147483648");

    source.HasCpuid = false;
    EXPECT_EQ(FingerprintCpuText(source), "");
}

TEST(MachineFingerprint, NoDiskNoAdapterIsTheProcessorAlone)
{
    TFakeFingerprintSource source;
    SetIntel(source, 22);
    const std::string cpu = "22197016915912313841691818588270";
    EXPECT_EQ(MachineFingerprint(source), DigestHex(TDigestKind::Md5, cpu));
    EXPECT_EQ(source.Asked.size(), 16u); // drives 0..15 all tried
    // An MD5 digest in hex is always 32 characters, whatever text went in.
    EXPECT_EQ(MachineFingerprint(source).size(), 32u);
}

TEST(MachineFingerprint, FirstAnsweringDiskThenProcessorThenAdapter)
{
    TFakeFingerprintSource source;
    SetIntel(source, 13);
    source.Disks[3] = TFakeFingerprintSource::IdentifyBlock("  ST500DM002-1BD142", "KC45", "   Z3TB1ABC");
    source.Disks[5] = TFakeFingerprintSource::IdentifyBlock("Other", "1", "2");
    source.Adapter = TAdapterAnswer::Found;
    source.Mac = {0x00, 0x1a, 0x2B, 0xc3, 0xD4, 0xff};

    EXPECT_EQ(FingerprintDiskText(source), "ST500DM002-1BD142 KC45 Z3TB1ABC");
    // Drive 5 would also answer, but it is never asked once drive 3 does. Leading blanks of each
    // field are dropped and the fields are joined by one space.
    EXPECT_EQ(source.Asked, (std::vector<int>{0, 1, 2, 3}));
    // Each byte becomes two upper-case hex digits, and the six pairs are joined by dashes.
    EXPECT_EQ(FingerprintMacText(source), "00-1A-2B-C3-D4-FF");
    EXPECT_EQ(MachineFingerprint(source),
              DigestHex(TDigestKind::Md5, "ST500DM002-1BD142 KC45 Z3TB1ABC"
                                          "13197016915912313841691818588270"
                                          "00-1A-2B-C3-D4-FF"));
}

TEST(MachineFingerprint, FailingFullAdapterQueryGivesZeroAddress)
{
    TFakeFingerprintSource source;
    source.HasCpuid = false;
    source.Adapter = TAdapterAnswer::QueryFailed;
    EXPECT_EQ(FingerprintMacText(source), "00-00-00-00-00-00");
    // A failed query still yields a text of six zero bytes, and with no processor text and no disk
    // that text is all that is hashed.
    EXPECT_EQ(MachineFingerprint(source), DigestHex(TDigestKind::Md5, "00-00-00-00-00-00"));
}

TEST(MachineFingerprint, AtaStringsSwapBytesAndTrim)
{
    std::array<uint8_t, 512> block{};
    // Word 0 "AB" is stored as 'B','A'; word 1 "C " as ' ','C'.
    block[0] = 'B';
    block[1] = 'A';
    block[2] = ' ';
    block[3] = 'C';
    // Bytes swap within each 16-bit word, words 0 to 1 inclusive are read and trailing blanks are
    // trimmed. Words 5 and 6 are all zero and give an empty string.
    EXPECT_EQ(AtaString(block, 0, 1), "ABC");
    EXPECT_EQ(AtaString(block, 5, 6), "");
}

} // namespace
