// A storage device descriptor as the system returns it for a disk (vendor,
// product and revision texts at offsets the device supplies, bus type).
// Entry: ParseDeviceDescriptor (disk/DeviceDescriptor.h), the decoding the disk
// manager's probe calls.
#include "FuzzCheck.h"
#include "disk/DeviceDescriptor.h"

namespace {

void RequirePlainText(const std::string& text)
{
    for (const char c : text)
        Require(c >= 0x20 && c < 0x7F, "a descriptor text holds printable ASCII only");
    Require(text.empty() || (text.front() != ' ' && text.back() != ' '), "a descriptor text is trimmed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TDeviceDescriptor disk;
    const bool parsed = ParseDeviceDescriptor(data, size, disk);
    Require(parsed == (size >= 32), "a descriptor parses when it holds the offsets and the bus type");
    if (!parsed)
        return 0;
    RequirePlainText(disk.Vendor);
    RequirePlainText(disk.Product);
    RequirePlainText(disk.Revision);
    return 0;
}
