/*
 * Checks that the interpreter path is cmd.exe joined to the system folder, whether or not that
 * folder ends in a backslash.
 */
#include "platform/ProcessLauncher.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandInterpreter, AlwaysCmdInTheSystemFolder)
{
    EXPECT_EQ(CommandInterpreterPath("C:\\Windows\\system32"), "C:\\Windows\\system32\\cmd.exe");
    EXPECT_EQ(CommandInterpreterPath("D:\\W\\System32\\"), "D:\\W\\System32\\cmd.exe");
}

} // namespace
