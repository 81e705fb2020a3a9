/*
 * Gathers machine details: the identify block of a physical disk through the SMART device
 * controls, the CPUID leaf 0 registers and the hardware address of the first network adapter. The
 * static assertions pin the byte layouts of the Windows records read at fixed offsets, so headers
 * or an architecture that laid them out differently fail to build instead of copying the wrong
 * bytes. Each method reports failure through its return value and then leaves its output
 * untouched.
 */
#include "platform/win32/WinFingerprintSource.h"

#include "platform/win32/WinHandle.h"

#include <windows.h>

#include <cpuid.h>
#include <iphlpapi.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr BYTE kIdentifyDevice = 0xEC;
// SENDCMDOUTPARAMS with its 512-byte identify block, as the driver expects it.
constexpr DWORD kAnswerSize = 545;
// Where the identify block begins in the answer: after the size and status fields of
// SENDCMDOUTPARAMS.
constexpr size_t kIdentifyOffset = 16;

// The SMART records are byte-packed and hold no pointer: one layout for x86 and x64.
static_assert(sizeof(GETVERSIONINPARAMS) == 24);
static_assert(sizeof(IDEREGS) == 8);
// The request is sent without its one-byte buffer: 32 bytes.
static_assert(offsetof(SENDCMDINPARAMS, irDriveRegs) == 4 && offsetof(SENDCMDINPARAMS, bDriveNumber) == 12);
static_assert(offsetof(SENDCMDINPARAMS, bBuffer) == 32 && sizeof(SENDCMDINPARAMS) == 33);
static_assert(offsetof(SENDCMDOUTPARAMS, DriverStatus) == 4 && sizeof(DRIVERSTATUS) == 12);
static_assert(offsetof(SENDCMDOUTPARAMS, bBuffer) == kIdentifyOffset);
static_assert(kAnswerSize >= kIdentifyOffset + 512);

// The adapter list starts with a pointer, so its address field moves with the architecture.
static_assert(offsetof(IP_ADAPTER_INFO, AddressLength) == (sizeof(void*) == 8 ? 404 : 400));
static_assert(offsetof(IP_ADAPTER_INFO, Address) == (sizeof(void*) == 8 ? 408 : 404));
static_assert(sizeof(IP_ADAPTER_INFO) == (sizeof(void*) == 8 ? 704 : 640));

} // namespace

bool TWinFingerprintSource::IdentifyDisk(int drive, std::array<uint8_t, 512>& identify)
{
    // Drive 0 opens "\\.\PhysicalDrive0".
    const std::wstring name = L"\\\\.\\PhysicalDrive" + std::to_wstring(drive);
    const TWinHandle disk(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    if (!disk.Valid())
        return false;
    GETVERSIONINPARAMS version{};
    DWORD returned = 0;
    // The version query only has to succeed; its answer is not examined.
    if (!DeviceIoControl(disk.Get(), SMART_GET_VERSION, nullptr, 0, &version, sizeof version, &returned, nullptr))
        return false;

    SENDCMDINPARAMS command{};
    command.cBufferSize = 512;
    command.bDriveNumber = static_cast<BYTE>(drive);
    command.irDriveRegs.bSectorCountReg = 1;
    command.irDriveRegs.bSectorNumberReg = 1;
    command.irDriveRegs.bDriveHeadReg = 0xA0;
    command.irDriveRegs.bCommandReg = kIdentifyDevice;
    std::vector<uint8_t> answer(kAnswerSize);
    // sizeof command - 1 leaves out the one-byte bBuffer placeholder, sending the 32-byte request
    // the assertions check.
    if (!DeviceIoControl(disk.Get(), SMART_RCV_DRIVE_DATA, &command, sizeof command - 1, answer.data(), kAnswerSize,
                         &returned, nullptr))
        return false;
    // Copies exactly 512 bytes from offset 16; the assertion above keeps that within the 545-byte
    // answer.
    std::memcpy(identify.data(), answer.data() + kIdentifyOffset, identify.size());
    return true;
}

bool TWinFingerprintSource::Cpuid0(uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // False on a processor without the instruction.
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return false;
    eax = a;
    ebx = b;
    ecx = c;
    edx = d;
    return true;
}

TAdapterAnswer TWinFingerprintSource::FirstAdapterAddress(std::array<uint8_t, 6>& address)
{
    ULONG size = 0;
    // A first call without a buffer asks for the needed size; any answer other than
    // ERROR_BUFFER_OVERFLOW is taken as no adapters.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW)
        return TAdapterAnswer::NoAdapters;
    // Fewer bytes than one record could not hold the Address field read below.
    if (size < sizeof(IP_ADAPTER_INFO))
        return TAdapterAnswer::QueryFailed;
    std::vector<uint8_t> buffer(size);
    auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(adapters, &size) != NO_ERROR)
        return TAdapterAnswer::QueryFailed;
    // Only the first adapter in the list is read, and six bytes are copied from its Address field.
    std::memcpy(address.data(), adapters->Address, address.size());
    return TAdapterAnswer::Found;
}
