/*
 * Checks that a manual-reset event stays signalled across waits until Reset, that an auto-reset
 * event created signalled is consumed by one wait, and that Set from another thread ends an
 * endless wait.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Event, ManualStaysSetAutoResetsOnWait)
{
    TEvent manual;
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));

    TEvent automatic(TEvent::TReset::Auto, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
}

TEST(Event, SetFromAnotherThreadEndsAnEndlessWait)
{
    TEvent event;
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait(kWaitInfinite));
    setter.join();
}

} // namespace
