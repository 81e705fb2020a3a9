#include "platform/win32/WinPower.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Each call answers the thread's state before it: what the one before set.
TEST(WinPower, SetsAndClearsTheSystemRequiredStateOfItsThread)
{
    TWinPower power;
    ASSERT_TRUE(power.KeepSystemAwake(true));
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED),
              static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    ASSERT_TRUE(power.KeepSystemAwake(false));
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

} // namespace
