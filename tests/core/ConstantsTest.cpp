/*
 * Checks the lookup tables behind Text, FromText, AllocationUnit and DownloadErrorText, including
 * what each gives for values outside its table.
 */
#include "core/Constants.h"

#include <gtest/gtest.h>

namespace {

TEST(Constants, NetStateTextIsEntryNMinusOneAndZeroShowsNothing)
{
    // The text of net state n is table entry n minus one; zero and eight fall outside the table
    // and give an empty string.
    EXPECT_EQ(Text(nsNone), "");
    EXPECT_EQ(Text(nsChecking), "正在检测网络状态，请稍等");
    EXPECT_EQ(Text(nsOfflineFilesOnly), "离线状态，仅文件备份还原可用");
    EXPECT_EQ(Text(nsServerDown), "服务器正在维护，请稍后重试");
    EXPECT_EQ(Text(static_cast<TNetState>(8)), "");
}

TEST(Constants, PEVersionsStartAtOne)
{
    EXPECT_EQ(Text(pvWin2003), "Windows 2003 PE");
    EXPECT_EQ(Text(pvWin10x64), "Windows 10 PE x64");
    // PE versions are numbered from one, so zero has no text.
    EXPECT_EQ(Text(static_cast<TPEVersion>(0)), "");
    EXPECT_EQ(FromText<TPEVersion>("windows 8 pe X86"), pvWin8x86);
}

TEST(Constants, FileSystemTextsAndAllocationUnits)
{
    struct {
        TFileSystemType type;
        const char* text;
        const char* unit;
    } cases[] = {{fstFAT32, "FAT32", "8192"}, {fstExFat, "ExFat", "32K"}, {fstNTFS, "NTFS", "4096"}};
    // Each file system maps to its format allocation unit as text, with exFAT given in kilobytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(c.type), c.text);
        EXPECT_EQ(AllocationUnit(c.type), c.unit);
    }
}

TEST(Constants, DownloadErrorTextCoversListedCodesOnly)
{
    struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "未知错误"},       {7, "删除文件失败失败"}, {8, ""},           {15, ""},
        {16, "无效的DOWN地址"}, {32, "代理类型未知"},     {33, "代理认证失败"}, {48, "http下载中无ip可用"},
        {64, "任务超时"},       {65, "任务取消"},         {66, "MINITP崩溃"},   {67, "TaskId 非法"},
        {68, ""},              {255, ""},               {-1, ""},
    };
    // Codes in the gaps between listed ranges, such as 8 to 15 and 68 upward, and negative codes
    // have no text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(DownloadErrorText(c.code), c.text);
    }
}

// A combo box's text maps back to its ordinal whatever the case of its Latin letters.
TEST(Constants, TextsMapBackToOrdinalsIgnoringCase)
{
    EXPECT_EQ(FromText<TUsbMode>("usb-zip"), umZip);
    EXPECT_EQ(FromText<TFileSystemType>("EXFAT"), fstExFat);
    EXPECT_EQ(FromText<TBootMode>("uefi 32位"), bmUEFI32);
    EXPECT_EQ(FromText<TBackupKind>("ghost备份"), bkGhost);
    EXPECT_EQ(FromText<TCompressLevel>("最高压缩"), clMax);
    EXPECT_EQ(FromText<TArchitecture>("X64"), arX64);
    EXPECT_EQ(FromText<TNetState>("全部组件完整"), nsComplete);
    EXPECT_EQ(FromText<TBranchType>("basic"), btBasic);
    // FromText needs the whole text: a prefix or an empty string gives no value.
    EXPECT_FALSE(FromText<TBackupKind>("Ghost").has_value());
    EXPECT_FALSE(FromText<TUsbMode>("").has_value());
}

TEST(Constants, ImageExtensionsInTheirOrder)
{
    const std::string_view expected[] = {".GHO", ".WIM", ".SWM", ".ESD", ".ISO"};
    // Exactly five upper-case extensions, in this fixed order.
    ASSERT_EQ(ImageFileExts.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(ImageFileExts[i], expected[i]);
}

} // namespace
