/*
 * Keeps a per-thread last error code, starting at 0; the text for a code is only its number, such
 * as "system error 5".
 */
#include "platform/ThreadError.h"

namespace {
thread_local std::uint32_t lastError = 0;
}

std::uint32_t ThreadLastError()
{
    return lastError;
}
void SetThreadLastError(std::uint32_t code)
{
    lastError = code;
}
std::string SystemErrorText(std::uint32_t code)
{
    return "system error " + std::to_string(code);
}
