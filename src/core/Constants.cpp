/*
 * Turns the enumerations of the shared vocabularies into their display texts and back through one
 * table per type, and maps download error codes to their texts. Each enumeration's TableOf
 * overload names its table and the ordinal of its first entry, and Lookup and FromText both go
 * through it. A new vocabulary therefore needs an overload here besides its Text function and
 * FromText instantiation.
 */
#include "core/Constants.h"

#include "base/Text.h"

namespace {

// A table and the ordinal of its first entry.
struct TTableRef {
    const std::string_view* texts;
    size_t count;
    int first;
};

template <size_t N>
constexpr TTableRef Ref(const std::array<std::string_view, N>& texts, int first = 0)
{
    return {texts.data(), N, first};
}

// The overload is chosen by the argument's type alone; the value passed is not read.
constexpr TTableRef TableOf(TUsbMode) { return Ref(UsbModeTexts); }
constexpr TTableRef TableOf(TFileSystemType) { return Ref(FileSystemTexts); }
constexpr TTableRef TableOf(TBootMode) { return Ref(BootModeTexts); }
constexpr TTableRef TableOf(TBranchType) { return Ref(BranchTypeNames); }
constexpr TTableRef TableOf(TArchitecture) { return Ref(ArchitectureTexts); }
constexpr TTableRef TableOf(TCompressLevel) { return Ref(CompressLevelTexts); }
constexpr TTableRef TableOf(TBackupKind) { return Ref(BackupKindTexts); }
// The 1-based enumerations start their tables at ordinal 1, so their zero value has no text.
constexpr TTableRef TableOf(TNetState) { return Ref(NetStateTexts, 1); }
constexpr TTableRef TableOf(TPEVersion) { return Ref(PEVersionTexts, 1); }

template <typename E>
std::string_view Lookup(E value)
{
    const TTableRef table = TableOf(value);
    // For example, nsOnline is 3, and minus the first ordinal 1 it gives index 2, the third text.
    // nsNone gives -1 and so an empty text, as does any ordinal past the table.
    const int index = static_cast<int>(value) - table.first;
    if (index < 0 || index >= static_cast<int>(table.count))
        return {};
    return table.texts[index];
}

struct TDownloadErrorEntry {
    int code;
    std::string_view text;
};

constexpr TDownloadErrorEntry kDownloadErrors[] = {
    {deUnknown, "未知错误"},          {deCreateFile, "创建文件失败"},     {deWriteFile, "写文件失败"},
    {deReadFile, "读文件失败"},       {deRename, "重命名失败"},           {dePieceCheck, "文件片校验失败"},
    {deFileCheck, "文件全文校验失败"}, {deDeleteFile, "删除文件失败失败"}, {deInvalidAddress, "无效的DOWN地址"},
    {deProxyType, "代理类型未知"},     {deProxyAuth, "代理认证失败"},       {deNoIp, "http下载中无ip可用"},
    {deTimeout, "任务超时"},          {deCancelled, "任务取消"},           {deEngineCrash, "MINITP崩溃"},
    {deBadTaskId, "TaskId 非法"},
};

// Indexed by code, so a report looks its text up in constant time.
constexpr auto kDownloadErrorByCode = [] {
    // Codes the list lacks, such as 8 to 15, keep an empty view; the table has 68 slots because
    // deBadTaskId is 67.
    std::array<std::string_view, deBadTaskId + 1> table{};
    for (const auto& entry : kDownloadErrors)
        table[static_cast<size_t>(entry.code)] = entry.text;
    return table;
}();

} // namespace

std::string_view Text(TUsbMode value) { return Lookup(value); }
std::string_view Text(TFileSystemType value) { return Lookup(value); }
std::string_view Text(TBootMode value) { return Lookup(value); }
std::string_view Text(TBranchType value) { return Lookup(value); }
std::string_view Text(TArchitecture value) { return Lookup(value); }
std::string_view Text(TCompressLevel value) { return Lookup(value); }
std::string_view Text(TBackupKind value) { return Lookup(value); }
std::string_view Text(TNetState value) { return Lookup(value); }
std::string_view Text(TPEVersion value) { return Lookup(value); }

std::string_view AllocationUnit(TFileSystemType value)
{
    // Ordinals above fstNTFS, the last file system, get an empty text instead of reading past the
    // table.
    return value <= fstNTFS ? FileSystemAllocationUnits[value] : std::string_view();
}

std::string_view DownloadErrorText(int code)
{
    // Negative codes and codes above 67 yield an empty text without touching the table.
    if (code < 0 || code >= static_cast<int>(kDownloadErrorByCode.size()))
        return {};
    return kDownloadErrorByCode[static_cast<size_t>(code)];
}

template <typename E>
std::optional<E> FromText(std::string_view text)
{
    // E{} only picks the overload. The loop returns the first entry whose text matches, with the
    // table's first ordinal added back.
    const TTableRef table = TableOf(E{});
    for (size_t i = 0; i < table.count; ++i) {
        if (SameText(table.texts[i], text))
            return static_cast<E>(static_cast<int>(i) + table.first);
    }
    return std::nullopt;
}

// These explicit instantiations are needed because the template body lives only in this file; a
// type without one here fails to link.
template std::optional<TUsbMode> FromText<TUsbMode>(std::string_view);
template std::optional<TFileSystemType> FromText<TFileSystemType>(std::string_view);
template std::optional<TBootMode> FromText<TBootMode>(std::string_view);
template std::optional<TBranchType> FromText<TBranchType>(std::string_view);
template std::optional<TArchitecture> FromText<TArchitecture>(std::string_view);
template std::optional<TCompressLevel> FromText<TCompressLevel>(std::string_view);
template std::optional<TBackupKind> FromText<TBackupKind>(std::string_view);
template std::optional<TNetState> FromText<TNetState>(std::string_view);
template std::optional<TPEVersion> FromText<TPEVersion>(std::string_view);
