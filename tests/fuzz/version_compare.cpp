// CompareVersions over two version texts (from file resources and the update
// manifest), the input cut at its first zero byte.
#include "FuzzCheck.h"
#include "core/VersionCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = Bytes(data, size);
    const std::size_t zero = input.find('\0');
    const std::string_view a = input.substr(0, zero);
    const std::string_view b = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

    const int forward = CompareVersions(a, b);
    const int backward = CompareVersions(b, a);
    Require(forward == 0 || forward == 1 || forward == 2 || forward == 255, "one of the four answers");
    Require((forward == 255) == (a.empty() || b.empty()), "255 exactly when a text is empty");
    Require(backward == (forward == 1   ? 2
                         : forward == 2 ? 1
                                        : forward),
            "swapping the texts swaps the answer");
    Require(CompareVersions(a, a) == (a.empty() ? 255 : 0), "a version equals itself");
    return 0;
}
