// What bcdedit prints after a change, through TBCDEditClass: only one line
// (after trimming) is a success, and a copy's new identifier is the first
// "{...}" of that line.
#include "FuzzCheck.h"
#include "ToolScene.h"
#include "base/Text.h"
#include "support/FakeSystem.h"
#include "tools/BCDEditClass.h"
#include "tools/ToolText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TToolScene scene;
    static TFakeSystemInfo system;
    // Built once per process, with the tool recorded and the other dependencies null; later inputs
    // reuse it.
    static TBCDEditClass* bcd = [] {
        scene.env.Put(scene.Bin("bcdedit.exe"), "the tool bcdedit.exe");
        scene.config->RecordFileHash(scene.Bin("bcdedit.exe"));
        return new TBCDEditClass(scene.runner, *scene.config, system, nullptr, nullptr, nullptr, nullptr);
    }();
    const std::string_view raw = Bytes(data, size);
    // The output is the input up to its first zero byte.
    const std::string output(raw.substr(0, raw.find('\0')));
    scene.Answer(TScriptedLauncher::TReply(output));
    // Lines are counted after trimming the whole output, so surrounding blank lines add none.
    const size_t lines = SplitLines(TrimView(output)).size();

    // Cleared so that a message from an earlier input cannot satisfy the check below.
    bcd->LastError.clear();
    Require(bcd->SetTimeout("", 3) == (lines == 1), "one line, and only one line, confirms");
    Require(lines == 1 || !bcd->LastError.empty(), "a failure says why");

    std::string id;
    // The same scripted output answers the copy.
    if (bcd->CopyEntry("", "{current}", id, "PE")) {
        Require(lines == 1, "a copy is confirmed by one line");
        Require(id.size() >= 2 && id.front() == '{' && id.back() == '}', "the identifier is braced");
        Require(id.find('}') == id.size() - 1, "it ends at the first closing brace");
        // The identifier must start at the output's first opening brace.
        Require(output.find(id) == output.find('{'), "it starts at the first opening brace");
    } else {
        Require(id.empty(), "no identifier without success");
    }
    return 0;
}
