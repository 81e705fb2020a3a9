// SplitCommandLine against a small model of the system's splitting rules,
// written here on its own: the program's own command line comes from outside.
#include "FuzzCheck.h"
#include "base/CommandLine.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The rules, one character at a time:
// - the program name runs to its closing quote when it starts with one, else to
//   the first blank; quotes inside an unquoted name are plain characters;
// - after it, arguments are separated by blanks outside quotes;
// - backslashes are plain unless a quote follows them: then each pair gives
//   one backslash, and an odd one left over makes the quote a plain character;
// - any other quote opens quoting outside it; inside, a quote closes quoting,
//   and a quote right after the closing one is a plain quote with quoting left
//   closed.
std::vector<std::string> ModelSplit(std::string_view line)
{
    std::vector<std::string> arguments(1);
    std::size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        arguments[0] = std::string(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i]))
            arguments[0] += line[i++];
    }

    enum { Outside, Inside, JustClosed } quoting = Outside;
    bool inArgument = false;
    std::size_t backslashes = 0;
    const auto flushBackslashes = [&] {
        arguments.back().append(backslashes, '\\');
        backslashes = 0;
    };
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c != '"' && quoting == JustClosed)
            quoting = Outside;
        if (c == '\\') {
            if (!inArgument) {
                arguments.emplace_back();
                inArgument = true;
            }
            ++backslashes;
            continue;
        }
        if (IsBlank(c) && quoting == Outside) {
            flushBackslashes();
            inArgument = false;
            continue;
        }
        if (!inArgument) {
            arguments.emplace_back();
            inArgument = true;
        }
        if (c != '"') {
            flushBackslashes();
            arguments.back() += c;
            continue;
        }
        const bool escaped = backslashes % 2 == 1;
        arguments.back().append(backslashes / 2, '\\');
        backslashes = 0;
        if (escaped) {
            arguments.back() += '"';
        } else if (quoting == Outside) {
            quoting = Inside;
        } else if (quoting == Inside) {
            quoting = JustClosed;
        } else {
            arguments.back() += '"';
            quoting = Outside;
        }
    }
    if (inArgument)
        flushBackslashes();
    return arguments;
}

std::string Show(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments)
        text += "[" + argument + "]";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line = Bytes(data, size);
    const auto split = SplitCommandLine(line);
    const auto model = ModelSplit(line);
    if (split != model) {
        std::fprintf(stderr, "split %s\nmodel %s\n", Show(split).c_str(), Show(model).c_str());
        Require(false, "the split agrees with the model of the system's rules");
    }
    return 0;
}
