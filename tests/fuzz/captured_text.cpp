// What a child process printed, through TProcessRunner::RunCapture as every
// tool adapter reads it (CapturedText: up to the first zero byte, from the
// ANSI code page).
#include "FuzzCheck.h"
#include "core/ProcessRunner.h"
#include "support/FakeFileSystem.h"
#include "support/ScriptedLauncher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TFakeFileSystem files;
    static TScriptedLauncher launcher;
    static TProcessRunner runner(launcher, files);
    const std::string_view raw = Bytes(data, size);
    launcher.Calls.clear();
    launcher.Default = TScriptedLauncher::TReply(std::string(raw));

    std::string output;
    Require(runner.RunCapture("\"C:\\Tools\\Data\\Bin\\tool.exe\" info", output, ""), "the run ended");
    Require(output.find('\0') == std::string::npos, "the text ends at the first zero byte");
    // The system's code page is UTF-8 here: the text is the bytes before the zero.
    Require(output == raw.substr(0, raw.find('\0')), "nothing but the zero byte and after is lost");
    return 0;
}
