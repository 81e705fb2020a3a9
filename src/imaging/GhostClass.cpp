#include "imaging/GhostClass.h"

#include "imaging/FileHead.h"

namespace {

// Shorter files cannot hold the image header behind the signature.
constexpr std::uint64_t kGhostMinSize = 512;

} // namespace

bool TGhostClass::IsGhostFile(const std::string& path) const
{
    std::string head;
    std::uint64_t size = 0;
    return ReadFileAt(path, 0, 2, head, size) && size >= kGhostMinSize && head == "\xFE\xEF";
}
