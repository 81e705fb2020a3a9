// PartAssist's log files through TPartAssistClass: each run of the tool
// leaves the input (after its first byte) as its log, which the operations
// judge and the listing check counts; the first byte picks the operation and
// the disk.
#include "FuzzCheck.h"
#include "ToolScene.h"
#include "core/FileSearch.h"
#include "platform/ArchiveExtractor.h"
#include "support/FakeSystem.h"
#include "tools/PartAssistClass.h"

namespace {

// Lays the tool down where the archive would put it.
class TToolExtractor : public IArchiveExtractor {
public:
    explicit TToolExtractor(TFakeAppEnvironment& env) : env_(env) {}
    bool ExtractAll(const std::string&, const std::string& folder, const std::string&, std::string&) override
    {
        env_.Put(folder + "PACMDforUSB\\PartAssist.exe", "tool");
        return true;
    }

private:
    TFakeAppEnvironment& env_;
};

struct TPartAssistScene : TToolScene {
    TFakeSystemInfo system;
    TToolExtractor extractor{env};
    TPartAssistClass partAssist{runner, *config, env, system, &extractor};
    std::string log;

    TPartAssistScene()
    {
        Answer({"", 0, true, false, [this] { env.Put(partAssist.LogDir + "PartAssist.log", log); }});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static TPartAssistScene scene;
    TPartAssistClass& partAssist = scene.partAssist;
    scene.launcher.Calls.clear();
    scene.log.assign(Bytes(data + 1, size - 1));
    const int disk = data[0] >> 4 & 7;
    switch (data[0] & 7) {
    case 0:
        partAssist.ListCheck(disk, data[0] >> 7);
        break;
    case 1:
        partAssist.CreateEfi(disk);
        break;
    case 2:
        partAssist.Resize(disk, 0, rsRight, -1024);
        break;
    case 3:
        partAssist.DeletePartition(disk, 1);
        break;
    case 4:
        partAssist.FormatVolume("E:\\", fstNTFS, "DATA");
        break;
    default:
        partAssist.FormatVolume("F:\\", fstFAT32, "EFI");
        break;
    }
    Require(scene.launcher.Calls.size() == 1, "one run of the tool per operation");
    std::vector<std::string> left;
    ListFiles(scene.env, partAssist.LogDir, "*.log", left, false);
    Require(left.empty(), "every log is gone after it was read");
    return 0;
}
