// The start command (ParseStartCommand) over the parameters of a command line
// split as the program splits its own (SplitCommandLine).
#include "FuzzCheck.h"
#include "base/CommandLine.h"
#include "base/Text.h"
#include "ui/logic/StartCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> parameters = SplitCommandLine(Bytes(data, size));
    parameters.erase(parameters.begin());
    // Parameters naming an executable stand for existing files.
    const auto exists = [](const std::string& file) {
        return file.size() > 4 && SameText(std::string_view(file).substr(file.size() - 4), ".exe");
    };
    const TStartCommand command = ParseStartCommand(parameters, exists);
    Require(command.Kind == TStartKind::Install || command.InstallFolder.empty(), "a folder only to install");
    Require(command.InstallFolder.empty() || parameters.size() == 2, "the folder is the second of two");
    Require(command.Kind == TStartKind::Report || command.WaitMs == 0, "a wait only for the report");
    Require((command.Kind == TStartKind::HandOver) == !command.PreviousCopy.empty(),
            "a hand-over names a file");
    if (command.Kind == TStartKind::HandOver)
        Require(parameters.size() == 1 && exists(command.PreviousCopy), "the hand-over's one file exists");
    if (command.Kind == TStartKind::Uninstall)
        Require(parameters.size() == 1, "uninstall is the only parameter");
    return 0;
}
