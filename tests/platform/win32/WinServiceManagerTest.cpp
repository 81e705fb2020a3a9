#include "platform/win32/WinServiceManager.h"

#include <gtest/gtest.h>

namespace {

// The prefix's event log service stands in for the shadow copy service, which
// wine lacks; its start type is written back unchanged.
TEST(WinServiceManager, ReadsAndWritesTheStartTypeOfInstalledServicesOnly)
{
    TWinServiceManager services;
    std::uint32_t startType = 99;
    ASSERT_TRUE(services.StartType("Eventlog", startType));
    EXPECT_GE(startType, 0u);
    EXPECT_LE(startType, kServiceDisabled);
    EXPECT_TRUE(services.SetStartType("Eventlog", startType));
    std::uint32_t again = 99;
    EXPECT_TRUE(services.StartType("eventlog", again));
    EXPECT_EQ(again, startType);

    EXPECT_FALSE(services.StartType("VeltraNoSuchService", startType));
    EXPECT_FALSE(services.SetStartType("VeltraNoSuchService", kServiceDemandStart));
}

} // namespace
