/*
 * Checks the WIM image-list reader in two ways. In the first, real WIM files are built with
 * wimlib-imagex, and its `info` output is parsed and compared with the reader field by field. In
 * the second, copies of a WIM have their header fields or XML block rewritten byte by byte. The
 * WinImaging fixture sets TZ to UTC+8 for each test and builds a small folder tree that MakeWim
 * captures three times. WimXml adds helpers that encode text as UTF-16LE and write little-endian
 * header fields. The cases cover each read error with its text, damaged but readable XML, large
 * image counts, reads on two threads, and a header-only check of ReadWimImages through a read
 * callback.
 */
#include "imaging/WinImagingClass.h"

#include "base/Utf.h"
#include "support/HostShell.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

// Real WIMs come from wimlib-imagex; `info` is the reference for every field.

namespace {

// Runs a shell command and fails the test with the command and its output if the exit status is
// not zero. The ASSERT returns only from this helper, not from the caller.
void MustRun(const std::string& command)
{
    int status = -1;
    const std::string output = Shell(command, &status);
    ASSERT_EQ(status, 0) << command << "\n" << output;
}

std::string ReadAll(const std::string& path)
{
    // If the file cannot be opened, the stream gives no characters, so the result is an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `wimlib-imagex info` as one map of "Key" -> value per image.
std::vector<std::map<std::string, std::string>> InfoOf(const std::string& wim)
{
    std::vector<std::map<std::string, std::string>> images;
    std::istringstream lines(Shell("wimlib-imagex info " + ShellQuote(wim)));
    // Lines before "Available Images:" describe the whole WIM, not one image, so they are skipped.
    bool inImages = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Available Images:"))
            inImages = true;
        // The line is split at its first colon only, so values that contain colons, such as "Wed
        // Jan 1 00:00:00 2020 UTC", stay whole.
        const std::size_t colon = line.find(':');
        if (!inImages || colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        // Removes the padding spaces that follow the colon.
        value.erase(0, value.find_first_not_of(' '));
        // Each "Index" line starts a new image map. Keys seen before the first Index are dropped
        // by the empty() check. A repeated key keeps its last value.
        if (key == "Index")
            images.emplace_back();
        if (!images.empty())
            images.back()[key] = value;
    }
    return images;
}

// Local time as wimlib prints it in UTC.
std::string FormatUtc(const TDateTime& t)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts{};
    parts.tm_year = t.year - 1900;
    parts.tm_mon = t.month - 1;
    parts.tm_mday = t.day;
    parts.tm_hour = t.hour;
    parts.tm_min = t.minute;
    parts.tm_sec = t.second;
    // timegm reads the fields as UTC. Subtracting 8 hours turns the UTC+8 local time set by the
    // fixture into true UTC. For example, local 2020-01-01 08:00:00 becomes "Wed Jan 1 00:00:00
    // 2020 UTC".
    const std::time_t seconds = timegm(&parts) - 8 * 3600;
    gmtime_r(&seconds, &parts);
    char text[64];
    // The day of the month is printed without padding, to match the text it is compared with.
    std::snprintf(text, sizeof text, "%s %s %d %02d:%02d:%02d %d UTC", days[parts.tm_wday],
                  months[parts.tm_mon], parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  parts.tm_year + 1900);
    return text;
}

// info is taken by value so that operator[] can be used freely. A missing key inserts and returns
// an empty string, so absent fields are expected to be empty.
void ExpectSameAsInfo(const TWimImageInfo& image, std::map<std::string, std::string> info)
{
    SCOPED_TRACE("image " + info["Index"]);
    EXPECT_EQ(image.Key(), info["Index"]);
    // Display Name wins over Name. When both are empty, the reader is expected to fall back to
    // "Image Index N".
    const std::string name = info.count("Display Name") ? info["Display Name"] : info["Name"];
    EXPECT_EQ(image.Name, name.empty() ? "Image Index " + info["Index"] : name);
    EXPECT_EQ(image.Description,
              info.count("Display Description") ? info["Display Description"] : info["Description"]);
    EXPECT_EQ(std::to_string(image.TotalBytes), info["Total Bytes"]);
    EXPECT_EQ(std::to_string(image.HardLinkBytes), info["Hard Link Bytes"]);
    EXPECT_EQ(std::to_string(image.DirCount), info["Directory Count"]);
    EXPECT_EQ(std::to_string(image.FileCount), info["File Count"]);
    EXPECT_EQ(FormatUtc(image.LastModified), info["Last Modification Time"]);
    // When wimlib prints no version, the reader must give 0.
    EXPECT_EQ(std::to_string(image.MajorVersion), info.count("Major Version") ? info["Major Version"] : "0");
    EXPECT_EQ(std::to_string(image.MinorVersion), info.count("Minor Version") ? info["Minor Version"] : "0");
    EXPECT_EQ(image.Is64Bit, info.count("Architecture") && info["Architecture"] != "x86");
    // An image with no Installation Type gives an empty string here, so IsServer is expected false
    // and NotClient true, as for the third image.
    EXPECT_EQ(image.IsServer, info["Installation Type"] == "Server");
    EXPECT_EQ(image.NotClient, info["Installation Type"] != "Client");
    EXPECT_EQ(image.DefaultLanguage, info["Default Language"]);
    EXPECT_EQ(image.SystemRoot, info["System Root"]);
    EXPECT_EQ(image.EditionId, info["Edition ID"]);
}

class WinImaging : public ::testing::Test {
protected:
    void SetUp() override
    {
        // wimlib prints UTC; the reader gives local time, here Beijing's.
        const char* zone = std::getenv("TZ");
        // Saves the caller's TZ, or its absence, so that TearDown can put it back.
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        // The POSIX zone "CST-8" means 8 hours east of UTC with no daylight time. tzset makes the
        // C library read it again.
        setenv("TZ", "CST-8", 1);
        tzset();
        // One subfolder and two files. This same tree is captured for every image.
        std::filesystem::create_directories(TTempFolder::ToU8(folder_.Path("tree/a")));
        folder_.Write("tree/a/one.txt", "one");
        folder_.Write("tree/b.txt", "bee bee");
    }

    // Three images: a server with every property, a client, and one without WINDOWS or a name.
    std::string MakeWim(const std::string& file, const std::string& compression)
    {
        const std::string wim = folder_.Path(file), tree = ShellQuote(folder_.Path("tree"));
        // The first image's name and description mix Chinese text, quotes, ampersands and a
        // backslash, and its display name adds angle brackets, to test XML escaping through to the
        // reader. Its WINDOWS properties are all set. ARCH is 9 here and 0 for the client, and the
        // test expects only the first image to be 64-bit.
        MustRun(
            "wimlib-imagex capture " + tree + " " + ShellQuote(wim) + " " + compression +
            " '中文 \"引号\" & 名\\' 'desc & \"q\"' --image-property 'DISPLAYNAME=显示 & <名>' "
            "--image-property WINDOWS/VERSION/MAJOR=6 --image-property WINDOWS/VERSION/MINOR=1 "
            "--image-property WINDOWS/INSTALLATIONTYPE=Server --image-property WINDOWS/ARCH=9 "
            "--image-property WINDOWS/LANGUAGES/DEFAULT=zh-CN --image-property WINDOWS/SYSTEMROOT=WINDOWS "
            "--image-property WINDOWS/EDITIONID=ServerStandard");
        MustRun("wimlib-imagex append " + tree + " " + ShellQuote(wim) +
                " client 'Client desc' --image-property WINDOWS/INSTALLATIONTYPE=Client "
                "--image-property WINDOWS/ARCH=0 --image-property WINDOWS/EDITIONID=Professional");
        // The third image is captured with no WINDOWS properties.
        MustRun("wimlib-imagex append " + tree + " " + ShellQuote(wim) + " bare");
        // Renames image 3 to an empty name, so the reader must fall back to "Image Index 3".
        MustRun("wimlib-imagex info " + ShellQuote(wim) + " 3 ''");
        return wim;
    }

    void TearDown() override
    {
        // Puts back the saved TZ, or removes it if it was unset, then reloads the zone.
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    TTempFolder folder_;
    std::optional<std::string> savedZone_;
};

TEST_F(WinImaging, EveryFieldMatchesWimlibInfo)
{
    // Repeats the whole check for each capture mode, each in its own file.
    for (const char* compression : {"--compress=XPRESS", "--compress=LZX", "--solid"}) {
        SCOPED_TRACE(compression);
        // Builds a file name such as "x--compress=LZX.wim".
        const std::string wim = MakeWim(std::string("x") + compression + ".wim", compression);
        TWinImagingClass imaging;
        ASSERT_TRUE(imaging.IsWimFile(wim));
        ASSERT_TRUE(imaging.ReadImageList(wim)) << imaging.LastError();
        const auto info = InfoOf(wim);
        ASSERT_EQ(info.size(), 3u);
        ASSERT_EQ(imaging.Count(), 3);
        for (std::size_t i = 0; i < info.size(); ++i)
            ExpectSameAsInfo(*imaging.Get(i), info[i]);
        // Asking for one index past the last image gives nothing.
        EXPECT_FALSE(imaging.Get(3));

        const auto images = imaging.Images();
        EXPECT_EQ(images[0].Name, "显示 & <名>");
        EXPECT_EQ(images[0].Description, "desc & \"q\"");
        EXPECT_TRUE(images[0].IsServer && images[0].Is64Bit && images[0].NotClient);
        EXPECT_FALSE(images[1].NotClient || images[1].IsServer || images[1].Is64Bit);
        EXPECT_EQ(images[2].Name, "Image Index 3");
        EXPECT_TRUE(images[2].NotClient);
        // Even the bare image has a modification time.
        EXPECT_NE(images[2].LastModified.year, 0);
    }
}

// A copy of a real WIM whose XML block is replaced by the given UTF-16LE bytes (appended at the end).
class WimXml : public WinImaging {
protected:
    void SetUp() override
    {
        WinImaging::SetUp();
        // base_ holds the bytes of a WIM captured with the default compression.
        base_ = ReadAll(MakeWim("base.wim", ""));
    }

    // Writes each UTF-16 unit low byte first. For example, "A" becomes 0x41 0x00.
    static std::string Utf16(const std::string& text)
    {
        std::string bytes;
        for (const char16_t unit : Utf8ToUtf16(text)) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }

    // Stores the low width bytes of value in little-endian order. For example, 0x0102 with width 4
    // becomes 02 01 00 00.
    static void Put(std::string& bytes, std::size_t offset, std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes[offset + i] = static_cast<char>(value >> 8 * i);
    }

    // Sets the image count at byte 44, the XML size at 72 and the XML offset at 80. The offset
    // points at the old end of the file, where the new block is appended, so the old XML is left
    // behind as unreferenced bytes.
    std::string WithXml(const std::string& xmlBytes, std::uint32_t count)
    {
        std::string bytes = base_;
        Put(bytes, 44, count, 4);
        Put(bytes, 72, xmlBytes.size(), 4);
        Put(bytes, 80, bytes.size(), 8);
        return bytes + xmlBytes;
    }

    TWinImagingClass imaging_;
    std::string base_;
};

TEST_F(WimXml, HeaderAndXmlFaultsAreRefusedWithTheirReason)
{
    // Returns a copy of base_ with one header field overwritten.
    const auto patched = [&](std::size_t offset, std::uint64_t value, int width) {
        std::string bytes = base_;
        Put(bytes, offset, value, width);
        return bytes;
    };
    const std::uint64_t size = base_.size();
    // The XML block need not be the file's last part: wimlib may leave a stale one after it.
    const auto field = [&](std::size_t offset, int width) {
        // Reads a little-endian field from the unchanged base_.
        std::uint64_t v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(base_[offset + i]);
        return v;
    };
    const std::uint64_t xmlOffset = field(80, 8), xmlEnd = xmlOffset + field(72, 4);
    std::string badXml = base_;
    const std::string close = Utf16("</WIM>");
    // Searches backward from the last place a "</WIM>" could start inside the block. The ASSERT
    // makes sure the match lies inside the block and is not an earlier stale copy.
    const std::size_t closeAt = badXml.rfind(close, xmlEnd - close.size());
    ASSERT_GT(closeAt, xmlOffset);
    // Renaming the closing tag leaves the root unclosed, so the XML is invalid.
    badXml.replace(closeAt, close.size(), Utf16("</WIN>"));
    // Builds 64 nested <a> elements. Under <WIM> that is 65 levels deep. Removing the outer "<a>"
    // (3 chars) and "</a>" (4 chars) leaves 63 inside WIM, which makes 64 levels.
    std::string nested64;
    for (int i = 0; i < 64; ++i)
        nested64 = "<a>" + nested64 + "</a>";

    const struct {
        const char* label;
        std::string bytes;
        TWimReadError expected;
    } cases[] = {
        {"empty", "", wreShort},
        {"247 bytes", base_.substr(0, 247), wreShort},
        {"signature", patched(5, 1, 1), wreNoSignature},
        {"count 65536", patched(44, 65536, 4), wreBadHeader},
        {"XML size 0", patched(72, 0, 4), wreBadHeader},
        {"XML size 1", patched(72, 1, 4), wreBadHeader},
        {"XML size 32 MiB + 2", patched(72, (32u << 20) + 2, 4), wreBadHeader},
        {"XML one byte past the end", patched(72, size - xmlOffset + 1, 4), wreBadHeader},
        {"XML offset past the end", patched(80, size + 1, 8), wreBadHeader},
        {"XML offset wraps", patched(80, ~0ull - 10, 8), wreBadHeader},
        {"XML cut short", base_.substr(0, xmlEnd - 2), wreBadHeader},
        {"closing tag", badXml, wreBadXml},
        {"no root", WithXml(Utf16("\xEF\xBB\xBF  "), 0), wreBadXml},
        {"nested 65 deep", WithXml(Utf16("<WIM>" + nested64 + "</WIM>"), 0), wreBadXml},
        {"nested 64 deep", WithXml(Utf16("<WIM>" + nested64.substr(3, nested64.size() - 7) + "</WIM>"), 0),
         wreNone},
        {"real file", base_, wreNone},
    };
    // Every case writes over the same file, so no earlier case can affect a later one through a
    // leftover file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = folder_.Write("case.wim", c.bytes);
        // A read reports success only when no error is expected.
        EXPECT_EQ(imaging_.ReadImageList(path), c.expected == wreNone);
        EXPECT_EQ(imaging_.LastReadError(), c.expected);
        if (c.expected != wreNone) {
            // After any failed read, the list is empty and LastError holds that error's text.
            EXPECT_EQ(imaging_.Count(), 0);
            EXPECT_TRUE(imaging_.Images().empty());
            EXPECT_EQ(imaging_.LastError(), WimReadErrorText(c.expected));
        }
        // IsWimFile rejects only a short file or a wrong signature. A file with a bad header or
        // bad XML still counts as a WIM.
        EXPECT_EQ(imaging_.IsWimFile(path), c.expected != wreShort && c.expected != wreNoSignature);
    }
    EXPECT_FALSE(imaging_.ReadImageList(folder_.Path("missing.wim")));
    EXPECT_EQ(imaging_.LastReadError(), wreCannotOpen);
}

TEST_F(WimXml, DamagedTextStillReads)
{
    // A lone high surrogate in the name, an odd last byte, and a NUL after which nothing counts.
    std::string xml = Utf16("\xEF\xBB\xBF<WIM><IMAGE INDEX=\"1\"><NAME>a");
    // Bytes 00 D8 form the unit 0xD800 with no low surrogate after it.
    xml += std::string("\x00\xD8", 2);
    xml +=
        Utf16("b</NAME><TOTALBYTES>12x</TOTALBYTES><DIRCOUNT> 7 </DIRCOUNT>"
              "<FILECOUNT>99999999999999999999</FILECOUNT>"
              "<LASTMODIFICATIONTIME><HIGHPART>01D5</HIGHPART><LOWPART>0x1</LOWPART></LASTMODIFICATIONTIME>"
              "<WINDOWS><VERSION><MAJOR>300</MAJOR><MINOR>-1</MINOR></VERSION><ARCH>x</ARCH>"
              "<INSTALLATIONTYPE> server </INSTALLATIONTYPE></WINDOWS></IMAGE>"
              "<IMAGE INDEX=\"2\"><NAME>first</NAME><LASTMODIFICATIONTIME><HIGHPART>0x01D5</HIGHPART>"
              "<LOWPART>0xZZ</LOWPART></LASTMODIFICATIONTIME></IMAGE>"
              "<IMAGE INDEX=\"2\"><NAME>second</NAME></IMAGE></WIM>");
    // Two zero bytes make a NUL unit. The garbage and the odd trailing byte after it must not
    // matter.
    xml += std::string("\0\0", 2) + Utf16("<<garbage") + "x";
    // The header claims 3 images, but the XML holds only indices 1 and 2, the second one twice.
    ASSERT_TRUE(imaging_.ReadImageList(folder_.Write("d.wim", WithXml(xml, 3)))) << imaging_.LastError();
    const auto images = imaging_.Images();
    ASSERT_EQ(images.size(), 3u);
    // The lone surrogate becomes U+FFFD, whose UTF-8 bytes are EF BF BD.
    EXPECT_EQ(images[0].Name, "a\xEF\xBF\xBD"
                              "b");
    // "12x" has trailing text and gives 0. " 7 " is trimmed and gives 7. The 20-digit count is too
    // large and gives 0. A time with a malformed part gives an empty TDateTime.
    EXPECT_EQ(images[0].TotalBytes, 0);
    EXPECT_EQ(images[0].DirCount, 7);
    EXPECT_EQ(images[0].FileCount, 0);
    EXPECT_EQ(images[0].LastModified, TDateTime{});
    // A major version of 300 and a minor version of -1 both become 0.
    EXPECT_EQ(images[0].MajorVersion, 0);
    EXPECT_EQ(images[0].MinorVersion, 0);
    EXPECT_FALSE(images[0].Is64Bit);
    // " server " still counts as Server despite its case and spaces. The ARCH value "x" is not
    // 64-bit.
    EXPECT_TRUE(images[0].IsServer && images[0].NotClient);
    // Of the two IMAGE elements with INDEX 2, the first one wins.
    EXPECT_EQ(images[1].Name, "first");
    EXPECT_EQ(images[1].LastModified, TDateTime{});
    // No IMAGE element for 3: only its number.
    EXPECT_EQ(images[2].Name, "");
    EXPECT_EQ(images[2].Key(), "3");
}

TEST_F(WimXml, ThreeHundredImagesKeepTheirNumbers)
{
    std::string xml = "<WIM>";
    for (int i = 1; i <= 300; ++i)
        xml += "<IMAGE INDEX=\"" + std::to_string(i) + "\"><NAME>n" + std::to_string(i) + "</NAME></IMAGE>";
    // The header count of 300 matches the 300 IMAGE elements.
    ASSERT_TRUE(imaging_.ReadImageList(folder_.Write("many.wim", WithXml(Utf16(xml + "</WIM>"), 300))));
    ASSERT_EQ(imaging_.Count(), 300);
    // Index and Key follow the 1-based image number, not the 0-based position in the list.
    EXPECT_EQ(imaging_.Get(299)->Index, 300u);
    EXPECT_EQ(imaging_.Get(299)->Key(), "300");
    EXPECT_EQ(imaging_.Get(299)->Name, "n300");

    // The cap itself is allowed.
    ASSERT_TRUE(imaging_.ReadImageList(folder_.Write("cap.wim", WithXml(Utf16(xml + "</WIM>"), 65535))));
    // The XML describes only 300 images, but the list still has an entry for every number up to
    // 65535.
    EXPECT_EQ(imaging_.Get(65534)->Key(), "65535");
}

TEST_F(WimXml, ReadsOnTwoThreadsNeverMixTheirLists)
{
    // "<WIM/>" holds no IMAGE elements, so each list holds only the numbers 1..n.
    const std::string two = folder_.Write("two.wim", WithXml(Utf16("<WIM/>"), 2));
    const std::string five = folder_.Write("five.wim", WithXml(Utf16("<WIM/>"), 5));
    std::atomic<bool> mixed = false;
    // Both threads use the same imaging_ object 200 times. Each Images() copy must be one whole
    // list: the numbers 1..n with a size of 2 or 5, or empty.
    const auto reader = [&](const std::string& path, std::size_t count) {
        for (int i = 0; i < 200; ++i) {
            imaging_.ReadImageList(path);
            const auto images = imaging_.Images();
            for (std::size_t k = 0; k < images.size(); ++k)
                if (images[k].Index != k + 1 || (images.size() != 2 && images.size() != 5 && !images.empty()))
                    mixed = true;
            // A read's own list is never the other thread's.
            std::vector<TWimImageInfo> own;
            // The overload that fills the caller's vector must always give this thread's own
            // count.
            if (!imaging_.ReadImageList(path, own) || own.size() != count)
                mixed = true;
        }
    };
    std::thread a(reader, two, 2), b(reader, five, 5);
    a.join();
    b.join();
    EXPECT_FALSE(mixed);
}

} // namespace

namespace {

TEST(WimHeader, OversizedXmlIsRefusedBeforeAnythingIsRead)
{
    // A header of zeros except for the "MSWIM" signature at its start.
    std::string header(kWimHeaderSize, '\0');
    header.replace(0, 5, "MSWIM");
    // A 1 GiB file size, so the size check on the file does not refuse the XML first.
    const std::uint64_t fileSize = 1ull << 30;
    const struct {
        std::uint32_t xmlBytes;
        bool read;
    } cases[] = {{kWimMaxXmlBytes + 1, false}, {0xFFFFFFFF, false}, {kWimMaxXmlBytes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xmlBytes);
        for (int i = 0; i < 4; ++i)
            header[72 + i] = static_cast<char>(c.xmlBytes >> 8 * i);
        // Sets the XML offset to 1.
        header[80] = 1;
        bool read = false;
        std::vector<TWimImageInfo> images;
        // Records that it was called, then reports a failed read.
        const auto readAt = [&](std::uint64_t, std::size_t, char*) { return read = true, false; };
        EXPECT_EQ(ReadWimImages(header, fileSize, readAt, images), wreBadHeader);
        EXPECT_EQ(read, c.read);
    }
}

} // namespace
