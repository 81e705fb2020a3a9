// fbinst's printed answers through TFbinstClass, with a launcher that prints
// the input: info and the area size read from it, format's lock judgement,
// and add's progress dots.
#include "FuzzCheck.h"
#include "ToolScene.h"
#include "core/ProcessRunner.h"
#include "tools/FbinstClass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TToolScene scene;
    static TFbinstClass fbinst(scene.runner, *scene.config);
    const std::string printed = CapturedText(Bytes(data, size));
    scene.Answer(TScriptedLauncher::TReply(std::string(Bytes(data, size))));

    std::string text;
    const bool info = fbinst.Info(0, text);
    Require(info ? text == printed : fbinst.LastError == printed, "info keeps what fbinst printed");
    std::uint64_t bytes = 1;
    const bool sized = fbinst.AreaSize(0, bytes);
    // A size comes only from a successful info; a count out of an MBR entry's
    // range (negative, above 2^32 - 1) fails the size although info succeeded.
    Require(!sized || info, "an area size comes only from a successful info");
    Require(sized || !info || fbinst.LastError == text, "a refused size names what fbinst printed");
    Require(!sized || bytes % 512 == 0, "the area is whole sectors");

    const bool formatted = fbinst.Format(0, false, true, false, 0);
    Require(!(formatted && fbinst.DiskLocked), "a disk that could not be locked was not formatted");
    fbinst.AddFile(0, "C:\\Tools\\Data\\Bin\\grldr", false, "grldr");
    return 0;
}
