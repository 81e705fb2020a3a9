// GDisk's printed answers through TGDiskClass, with a launcher that prints the
// input: the success markers and the error line taken from the output.
#include "FuzzCheck.h"
#include "ToolScene.h"
#include "tools/GDiskClass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TToolScene scene;
    // Deleting is judged by the partition table, not by the output: no reader here.
    static TGDiskClass gdisk(scene.runner, *scene.config, TLayoutReader{});
    scene.Answer(TScriptedLauncher::TReply(std::string(Bytes(data, size))));

    const auto judged = [&](bool ok, const char* error) {
        Require(ok || gdisk.LastError.rfind(error, 0) == 0, "a failure names its operation");
    };
    judged(gdisk.WipeDisk(1), "Partition initialize error");
    judged(gdisk.CreateEfi(1, 100), "EFI partition create error");
    judged(gdisk.CreatePrimary(1, 0, fstNTFS), "Partition create error");
    return 0;
}
