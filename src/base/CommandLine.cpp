/*
 * Splits a command line into argument strings, and quotes one argument so that splitting gives it
 * back. SplitCommandLine reads the program name with plain quoting first. It then walks the rest
 * of the line with two counters, the quote state and the run of backslashes just read, which
 * together decide what each quote means.
 */
#include "base/CommandLine.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    std::string program;
    // A quoted program name takes everything up to the next quote, backslashes included. Text
    // right after the closing quote is not skipped and starts the next argument: "a"b c gives a, b
    // and c.
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i)
            program += line[i];
        if (i < line.size())
            ++i;
    } else {
        for (; i < line.size() && !IsBlank(line[i]); ++i)
            program += line[i];
    }
    // The program name is always pushed, so even an empty line yields one empty argument.
    arguments.push_back(std::move(program));

    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size())
        return arguments;
    std::string current;
    int quotes = 0;      // 1 while inside quotes
    int backslashes = 0; // directly before the current character
    while (i < line.size()) {
        const char c = line[i];
        if (IsBlank(c) && quotes == 0) {
            arguments.push_back(std::move(current));
            current.clear();
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            backslashes = 0;
            if (i == line.size())
                return arguments;
        } else if (c == '\\') {
            current += c;
            ++backslashes;
            ++i;
        } else if (c == '"') {
            // The backslashes before a quote are halved; an odd one out escapes it.
            current.resize(current.size() - backslashes / 2);
            // A lone quote toggles the state: outside, 0 becomes 1; inside, 1 becomes 2, which the
            // reset below turns back to 0.
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                current.back() = '"';
            }
            backslashes = 0;
            // Quotes that follow keep counting. Two quotes met outside quoting end at 2, reset to
            // 0 and add no text. In "a""b" the doubled pair reaches 3, adds one quote and leaves
            // quoting, giving a"b.
            for (++i; i < line.size() && line[i] == '"'; ++i) {
                if (++quotes == 3) {
                    current += '"';
                    quotes = 0;
                }
            }
            if (quotes == 2)
                quotes = 0;
        } else {
            current += c;
            backslashes = 0;
            ++i;
        }
    }
    // The last argument is pushed even when it is empty, so a trailing pair of quotes keeps an
    // empty argument.
    arguments.push_back(std::move(current));
    return arguments;
}

std::string QuoteArgument(std::string_view text)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"')
                quoted.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        quoted += c;
    }
    quoted.append(backslashes, '\\');
    quoted += '"';
    return quoted;
}
