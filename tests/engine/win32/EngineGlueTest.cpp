// The Windows glue of the worker: calls onto the user-interface thread, and
// the connectivity checker started from another thread.
#include "engine/win32/WinConnectivity.h"
#include "engine/win32/WindowDispatcher.h"
#include "support/LoopbackHttpServer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Pumps this thread's messages until done or about ten seconds have passed.
void PumpUntil(const std::atomic<bool>& done)
{
    for (int i = 0; i < 1000 && !done; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

TEST(WindowUiDispatcher, CallsFromAnotherThreadRunOnTheWindowThread)
{
    TWindowUiDispatcher ui;
    const DWORD uiThread = GetCurrentThreadId();
    DWORD ranOn = 0;
    std::atomic<bool> returned{false};
    std::thread other([&] {
        ui.Invoke([&] { ranOn = GetCurrentThreadId(); });
        returned = true; // only after the call ran
    });
    PumpUntil(returned);
    other.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ranOn, uiThread);

    bool direct = false;
    ui.Invoke([&] { direct = true; }); // on its own thread: at once
    EXPECT_TRUE(direct);
}

TEST(WinConnectivityChecker, VerdictOfAProbeStartedByTheWorker)
{
    TLoopbackHttpServer server([](const TServedRequest& request) {
        TServedReply reply;
        if (request.Path != "/v1/ncsi.txt") {
            reply.Status = 404;
            reply.Reason = "Not Found";
        }
        return reply;
    });
    TWindowUiDispatcher ui;
    TWinConnectivityChecker checker(ui);
    struct {
        std::string path;
        bool reachable;
    } cases[] = {{"/v1/ncsi.txt", true}, {"/missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::atomic<bool> done{false};
        bool verdict = !c.reachable;
        std::thread worker([&] {
            ASSERT_TRUE(checker.Idle());
            checker.Start(server.Url(c.path), [&](bool reachable) {
                verdict = reachable;
                done = true;
            });
        });
        PumpUntil(done);
        worker.join();
        ASSERT_TRUE(done);
        EXPECT_EQ(verdict, c.reachable);
        EXPECT_TRUE(checker.Idle());
    }
}

} // namespace
