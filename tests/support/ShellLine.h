#pragma once

#include "core/ProcessRunner.h"

#include <string>

// What a fake launcher runs of a shell line: the command inside
// ShellCommandLine(interpreter, ...), or the whole line when it is none.
inline std::string ShellCommandBody(const std::string& interpreter, const std::string& line)
{
    const std::string prefix = ShellCommandLine(interpreter, "");
    const std::string head = prefix.substr(0, prefix.size() - 1);
    if (line.size() > prefix.size() && line.rfind(head, 0) == 0 && line.back() == '"')
        return line.substr(head.size(), line.size() - prefix.size());
    return line;
}
