/*
 * Tests TInternetProbe, which takes a callback and reports one bool for each accepted Start.
 * Results are delivered through the message queue of the thread that owns the probe, so every test
 * runs that thread's messages through PumpUntil while it waits. A loopback server answers 200,
 * 302, a 1.5 s delay or 404, depending on the path. The tests show that 200 and 302 count as
 * reachable, that only one probe runs at a time, and that destroying a busy probe reports nothing.
 */
#include "net/Connectivity.h"
#include "net/win32/InternetProbe.h"

#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Runs this thread's messages until the probe reports or the limit passes.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs)
{
    // DWORD subtraction below stays correct even if GetTickCount wraps between calls.
    const DWORD start = GetTickCount();
    while (!done()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Checking again after dispatch ends the wait as soon as the last message delivered the
        // result.
        if (done())
            break;
        if (GetTickCount() - start > limitMs)
            return false;
        // Sleeps up to 50 ms or until input arrives, so the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

TServedReply Route(const TServedRequest& request)
{
    TServedReply reply;
    if (request.Path == "/v1/ncsi.txt") {
        reply.Body = "Veltra NCSI";
    } else if (request.Path == "/portal/v1/ncsi.txt") {
        // A redirect counts as reachable even when its target is not.
        reply.Status = 302;
        reply.Reason = "Found";
        // Nothing listens on port 1, so following this redirect would fail; the probe must count
        // the 302 itself.
        reply.Headers = {{"Location", "http://127.0.0.1:1/login"}};
    } else if (request.Path == "/slow/v1/ncsi.txt") {
        // The 1.5 s delay keeps the probe busy while a second Start is tried, and outlasts a probe
        // destroyed mid-request.
        Sleep(1500);
    } else {
        reply.Status = 404;
        reply.Reason = "Not Found";
    }
    return reply;
}

class InternetProbeTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so probe goes before the results its callback
    // writes.
    InternetProbeTest() : server(Route), probe([this](bool online) { results.push_back(online); }) {}

    std::optional<bool> ProbeOnce(const std::string& url)
    {
        results.clear();
        // nullopt keeps a refused start or a time-out apart from a reported false.
        if (!probe.Start(url))
            return std::nullopt;
        if (!PumpUntil([&] { return !results.empty(); }, 20000))
            return std::nullopt;
        return results.front();
    }

    TLoopbackHttpServer server;
    std::vector<bool> results;
    TInternetProbe probe;
};

TEST_F(InternetProbeTest, ReachableOnlyFor200And302)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // ConnectivityProbeUrl builds a GET for /v1/ncsi.txt on the given host and port, as the
    // request checks below confirm.
    EXPECT_EQ(ProbeOnce(ConnectivityProbeUrl("127.0.0.1", server.Port())), std::optional<bool>(true));
    EXPECT_EQ(ProbeOnce(base + "/portal/v1/ncsi.txt"), std::optional<bool>(true));
    EXPECT_EQ(ProbeOnce(base + "/gone/v1/ncsi.txt"), std::optional<bool>(false));
    EXPECT_EQ(ProbeOnce(ConnectivityProbeUrl("127.0.0.1", TLoopbackHttpServer::UnusedPort())),
              std::optional<bool>(false));
    EXPECT_FALSE(probe.Busy());

    const auto requests = server.Requests();
    // Three probes reach this server; the fourth targets a port with no listener.
    ASSERT_EQ(requests.size(), 3u) << "the redirect was not followed";
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Path, "/v1/ncsi.txt");
}

TEST_F(InternetProbeTest, OneProbeAtATime)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/slow/v1/ncsi.txt";
    ASSERT_TRUE(probe.Start(url));
    EXPECT_TRUE(probe.Busy());
    EXPECT_FALSE(probe.Start(url)) << "a second start while one runs does nothing";
    ASSERT_TRUE(PumpUntil([&] { return !results.empty(); }, 20000));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_FALSE(probe.Busy());
    // Pumping for another 500 ms must time out, proving no second callback arrives.
    EXPECT_FALSE(PumpUntil([&] { return results.size() > 1; }, 500)) << "one result per probe";
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(InternetProbeTest, ResultArrivesOnTheOwningThread)
{
    const DWORD owner = GetCurrentThreadId();
    DWORD reportedOn = 0;
    TInternetProbe own([&](bool) { reportedOn = GetCurrentThreadId(); });
    ASSERT_TRUE(own.Start(ConnectivityProbeUrl("127.0.0.1", server.Port())));
    ASSERT_TRUE(PumpUntil([&] { return reportedOn != 0; }, 20000));
    EXPECT_EQ(reportedOn, owner);
}

TEST_F(InternetProbeTest, DestroyingTheProbeCancelsAndReportsNothing)
{
    bool reported = false;
    {
        TInternetProbe own([&](bool) { reported = true; });
        ASSERT_TRUE(own.Start("http://127.0.0.1:" + std::to_string(server.Port()) + "/slow/v1/ncsi.txt"));
    }
    // Gives a late callback two seconds to show up.
    PumpUntil([&] { return reported; }, 2000);
    EXPECT_FALSE(reported);
}

} // namespace
