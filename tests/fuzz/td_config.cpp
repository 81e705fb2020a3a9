// ParseTdConfig over a .td.cfg file as it may lie on disk (the engine's own
// record, but any program or a broken disk may have written it).
#include "FuzzCheck.h"
#include "net/xldl/TdConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TTdConfig read{"unchanged", 1, "unchanged"};
    if (!ParseTdConfig(Bytes(data, size), read)) {
        Require(read.Url == "unchanged" && read.Total == 1 && read.ETag == "unchanged",
                "a refused record leaves the output alone");
        return 0;
    }
    Require(!read.Url.empty() && !read.ETag.empty() && read.Total > 0, "an accepted record is complete");
    std::string text;
    Require(FormatTdConfig(read, text), "an accepted record can be written");
    TTdConfig again;
    Require(ParseTdConfig(text, again) && again == read, "what is written reads back the same");
    return 0;
}
