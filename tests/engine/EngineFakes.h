#pragma once

#include "core/AppConfig.h"
#include "core/StopScope.h"
#include "engine/EngineServices.h"
#include "engine/UiDispatcher.h"
#include "engine/WorkThread.h"
#include "platform/Event.h"
#include "support/FakeAppEnvironment.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

// The component updater as the gate sees it: a download (Check without
// checkOnly) queues downloads that, with DownloadCompletes, have completed
// the components by the next check.
class TFakeUpdater : public IComponentUpdater {
public:
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }
    void Check(std::uint8_t mask, bool checkOnly, std::uint8_t, std::uint8_t level) override
    {
        Checks.push_back({mask, checkOnly, level, false});
        if (AgreedFlag)
            Checks.back().Agreed = *AgreedFlag;
        // The queued downloads have finished by the next look.
        if (checkOnly && downloading_)
            Basic = Branch = true;
        if (!checkOnly && DownloadCompletes)
            downloading_ = true;
    }
    bool Enabled() override { return IsEnabled; }
    bool BasicComplete() override { return Basic; }
    bool BranchComplete() override { return Branch; }
    TEvent& IdleEvent() override { return Idle; }
    std::string ManifestText() override { return "{\"enable\":true,\"v\":2}"; }
    bool HasManifest() override { return Manifest; }
    bool UpdatePending() override { return Pending; }
    std::uint16_t BranchUdSize() override { return UdSize; }
    std::uint16_t BranchEfiSize() override { return EfiSize; }
    bool Install(const TDownloadSnapshot&) override { return true; }
    void Forget(const TDownloadSnapshot&) override {}
    void Clear() override { Idle.Set(); }
    void AbortTransfer() override {}

    struct TCall {
        std::uint8_t Mask;
        bool CheckOnly;
        std::uint8_t Level;
        bool Agreed;
    };
    std::vector<TCall> Checks;
    std::atomic<bool>* AgreedFlag = nullptr;
    bool IsEnabled = true, Basic = true, Branch = true, Manifest = true, Pending = false;
    bool DownloadCompletes = false;
    std::uint16_t UdSize = 0, EfiSize = 0;
    TEvent Idle{TEvent::TReset::Manual, false};

private:
    std::recursive_mutex mutex_;
    bool downloading_ = false;
};

class TFakeNetwork : public INetworkStatus {
public:
    bool SystemConnected() override { return System; }
    bool HasNetworkList() override { return List; }
    bool NetworkListState(bool& connected, bool& internet) override
    {
        connected = ListConnected;
        internet = Internet;
        return !Raises;
    }
    bool System = false, List = false, ListConnected = false, Internet = false, Raises = false;
};

class TFakeChecker : public IConnectivityChecker {
public:
    bool Idle() override { return !Done; }
    void Start(const std::string& url, std::function<void(bool)> done) override
    {
        Urls.push_back(url);
        Done = std::move(done);
    }
    // Delivers the verdict as the checker's thread would.
    void Answer(bool reachable)
    {
        auto done = std::move(Done);
        Done = nullptr;
        done(reachable);
    }
    std::vector<std::string> Urls;
    std::function<void(bool)> Done;
};

class TFakeDisks : public IDiskRefresh {
public:
    bool Refresh() override
    {
        StopSeen = AmbientStopEvent();
        ++Calls;
        // A refresh stuck in the system (a stick that stopped answering):
        // no stop reaches it. Bounded, so a faulty worker fails the test
        // instead of hanging it.
        if (Hang)
            Release.Wait(20000);
        const bool changes = Changes;
        // The last touch of this fake: a thread that outlives its test may go on from here.
        ++Returned;
        return changes;
    }
    std::atomic<int> Calls{0};
    std::atomic<int> Returned{0};
    bool Changes = false;
    // The stop event the refresh's thread ran with.
    std::atomic<TEvent*> StopSeen{nullptr};
    bool Hang = false;
    TEvent Release;
};

// A configuration on fake drives, a user-interface thread that is the test's
// own, every service faked and a clock the test moves.
struct TEngineFixture {
    TEngineFixture()
    {
        AppConfig = &Config;
        Config.OnlineEdition = true;
        Config.ManifestStored = false;
        Config.VersionChanged = false;
        Services.Ui = &Ui;
        Services.Config = &Config;
        Services.Update = &Updater;
        Services.Network = &Network;
        Services.Checker = &Checker;
        Services.Disks = &Disks;
        Services.Ticks = [this] { return Clock.load(); };
    }
    ~TEngineFixture() { AppConfig = nullptr; }

    // Runs the calls of other threads until done() holds; false after timeoutMs.
    template <typename F>
    bool PumpUntil(F done, int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Ui.WaitAndProcess(5);
        }
        return true;
    }

    TFakeAppEnvironment Env;
    TAppConfig Config{Env};
    TQueuedUiDispatcher Ui;
    TFakeUpdater Updater;
    TFakeNetwork Network;
    TFakeChecker Checker;
    TFakeDisks Disks;
    std::atomic<std::uint32_t> Clock{100000};
    TWorkServices Services;
};
