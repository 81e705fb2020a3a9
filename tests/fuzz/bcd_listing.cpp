// bcdedit listings through TBCDEditClass's queries, with a launcher that
// prints the input: identifier, description, device and path lines read as
// name and value, entries bounded by blank lines. Input: the listing, then
// after zero bytes the identifier and the description to look for.
#include "FuzzCheck.h"
#include "ToolScene.h"
#include "base/Text.h"
#include "support/FakeSystem.h"
#include "tools/BCDEditClass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TToolScene scene;
    static TFakeSystemInfo system;
    static TBCDEditClass* bcd = [] {
        scene.env.Put(scene.Bin("bcdedit.exe"), "the tool bcdedit.exe");
        scene.config->RecordFileHash(scene.Bin("bcdedit.exe"));
        return new TBCDEditClass(scene.runner, *scene.config, system, nullptr, nullptr, nullptr, nullptr);
    }();
    const std::vector<std::string> parts = SplitAtZero(Bytes(data, size));
    const std::string id = parts.size() > 1 ? parts[1] : "{bootmgr}";
    const std::string description = parts.size() > 2 ? parts[2] : "Windows Boot Manager";
    scene.Answer(TScriptedLauncher::TReply(parts[0]));

    for (const std::string& value : {bcd->GetDevice("", id, false), bcd->GetPath("", id, true)}) {
        Require(value.find(',') == std::string::npos, "the device rule drops everything from the comma");
        Require(value.empty() || bcd->EntryExists("", id), "a value comes from the entry asked for");
    }
    const std::string found = bcd->FindIdByDescription("", description);
    Require(found == Trim(found), "the identifier is trimmed");
    Require(found.empty() || bcd->EntryExists("", found), "the identifier found names an entry");
    return 0;
}
