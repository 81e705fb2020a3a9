/*
 * Turns the command-line parameters into one start kind, testing in a fixed order: "inst"
 * anywhere, then "runonce" anywhere, then "uninst" as the only parameter, then a single parameter
 * that names an existing file. Anything else is a normal start.
 */
#include "ui/logic/StartCommand.h"

#include "base/Text.h"

#include <charconv>

namespace {

constexpr std::uint32_t kDefaultReportWaitMs = 10000;

bool IsSwitchChar(char c) { return c == '/' || c == '-'; }

// Index of the parameter that is the switch, or -1; out value: the text after
// a colon ("/runonce:5000"), when there is one.
int FindSwitch(const std::vector<std::string>& parameters, std::string_view name, std::string* value = nullptr)
{
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string_view p = parameters[i];
        if (p.size() < 2 || !IsSwitchChar(p[0]))
            continue;
        const std::string_view body = p.substr(1);
        const size_t colon = body.find(':');
        // With no colon, substr(0, npos) takes the whole body, so both "/runonce" and
        // "-RunOnce:5000" match the name "runonce".
        if (!SameText(body.substr(0, colon), name))
            continue;
        if (value)
            *value = colon == std::string_view::npos ? std::string() : std::string(body.substr(colon + 1));
        return static_cast<int>(i);
    }
    return -1;
}

std::uint32_t WaitFrom(const std::string& text)
{
    std::uint32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, non-digits, a value above the uint32 range or trailing characters all give the
    // default; for example "50s" stops at "s" and yields 10000.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return kDefaultReportWaitMs;
    return value;
}

} // namespace

TStartCommand ParseStartCommand(const std::vector<std::string>& parameters,
                                const std::function<bool(const std::string&)>& fileExists)
{
    TStartCommand command;
    if (FindSwitch(parameters, "inst") >= 0) {
        command.Kind = TStartKind::Install;
        // The folder is always parameters[1], wherever the switch stands, and only when there are
        // exactly two parameters.
        if (parameters.size() == 2)
            command.InstallFolder = parameters[1];
        return command;
    }
    std::string value;
    const int report = FindSwitch(parameters, "runonce", &value);
    if (report >= 0) {
        command.Kind = TStartKind::Report;
        // "/runonce 3000" takes its wait from the next parameter; if that is not a number,
        // WaitFrom falls back to the default.
        if (value.empty() && static_cast<size_t>(report) + 1 < parameters.size())
            value = parameters[report + 1];
        command.WaitMs = WaitFrom(value);
        return command;
    }
    if (parameters.size() == 1 && FindSwitch(parameters, "uninst") == 0) {
        command.Kind = TStartKind::Uninstall;
        return command;
    }
    if (parameters.size() == 1 && fileExists(parameters[0])) {
        command.Kind = TStartKind::HandOver;
        command.PreviousCopy = parameters[0];
    }
    return command;
}
