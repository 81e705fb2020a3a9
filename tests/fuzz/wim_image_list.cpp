// The WIM image list reader: the input is the whole file, header and XML block.
#include "FuzzCheck.h"
#include "base/Utf.h"
#include "imaging/WinImagingClass.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file = Bytes(data, size);
    const auto readAt = [file](std::uint64_t offset, std::size_t length, char* bytes) {
        Require(offset <= file.size() && length <= file.size() - offset, "reads stay inside the file");
        std::memcpy(bytes, file.data() + offset, length);
        return true;
    };
    std::vector<TWimImageInfo> images;
    const TWimReadError error = ReadWimImages(file.substr(0, kWimHeaderSize), size, readAt, images);
    if (error != wreNone) {
        Require(images.empty(), "a refused file lists nothing");
        return 0;
    }
    Require(images.size() <= kWimMaxImages, "the image count stays under the cap");
    for (std::size_t i = 0; i < images.size(); ++i) {
        const TWimImageInfo& image = images[i];
        Require(image.Index == i + 1, "records are numbered from 1 in order");
        for (const std::string* text :
             {&image.Name, &image.Description, &image.DefaultLanguage, &image.SystemRoot, &image.EditionId})
            Require(IsValidUtf8(*text), "texts are well-formed UTF-8");
        Require(!image.Name.empty() || image.Description.empty(), "a matched image always has a name");
    }
    return 0;
}
