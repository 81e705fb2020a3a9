/*
 * Tests TDismClass against a fake environment. It covers which DISM executable Choose picks from
 * the system and shipped copies, what Probe learns from DISM's help and keeps, and how Run sets
 * the working folder, redirection, output chunks and exit code. It also checks how an abort byte
 * or a stop event ends a hung run. The fixture's members are built in declaration order, each from
 * those above it. The launcher reads the same stick state path that Fault updates, so a fault set
 * there is seen by the next launched DISM.
 */
#include "imaging/DismClass.h"

#include "StandInLauncher.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "core/StopScope.h"
#include "platform/Event.h"
#include "platform/FsRedirection.h"
#include "support/FakeAppEnvironment.h"
#include "support/FakeSystem.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Records whether redirection is off: Disable sets Off and returns true, Revert clears it, so a
// test can see the state during and after a run.
class TFakeRedirection : public IFsRedirection {
public:
    bool Disable() override { return Off = true; }
    void Revert() override { Off = false; }
    bool Off = false;
};

constexpr const char* kSystemDism = "C:\\Windows\\system32\\Dism.exe";
constexpr const char* kShippedDism = "C:\\Tools\\Data\\Bin\\amd64\\dism.exe";

// The program in C:\Tools, DISM as its stand-in in the system folder and
// shipped in Data\Bin\amd64; a test gives them versions.
class Dism : public testing::Test {
protected:
    // The D: drive and the program file must exist before TAppConfig is built from the
    // environment; as a member initializer this runs after env is constructed because env is
    // declared first.
    static std::unique_ptr<TAppConfig> NewConfig(TFakeAppEnvironment& env)
    {
        env.AddDrive("D:\\", {});
        env.Put(env.Exe, "program");
        return std::make_unique<TAppConfig>(env);
    }

    void System(const std::string& version)
    {
        env.Put(kSystemDism, "system dism");
        env.Versions[kSystemDism] = version;
    }
    // A verified copy gets its hash recorded from the content just written; an unverified one gets
    // different content and no recorded hash, so the check fails.
    void Shipped(const std::string& version, bool verified = true)
    {
        env.Put(kShippedDism, verified ? "shipped dism" : "shipped dism, changed since");
        env.Versions[kShippedDism] = version;
        if (verified)
            config->RecordFileHash(kShippedDism);
    }
    void Fault(const std::string& name)
    {
        // Adds one to the named fault counter in the stick state; the Update callback returns true
        // after the increment.
        TVirtualStick(state.Path("stick")).Update([&](TStickState& s) { return ++s.Faults[name], true; });
    }

    TTempFolder state;
    TFakeAppEnvironment env;
    std::unique_ptr<TAppConfig> config = NewConfig(env);
    TStandInLauncher launcher{state.Path("stick")};
    TFakeSystemInfo system;
    TFakeRedirection redirection;
    TProcessRunner runner{launcher, env};
    // Takes references to runner, config, system and redirection, so it must stay declared after
    // all of them.
    TDismClass dism{runner, *config, system, &redirection};
};

// Each case sets up one combination of copies and expects the chosen path and whether DISM is
// usable. A shipped copy wins only when it is verified and its version is strictly newer, compared
// number by number, so 10.0.14393.0 beats 6.3.9600.16384. With neither copy present, ExePath still
// names the system path but Choose returns false.
TEST_F(Dism, TheShippedCopyRunsOnlyWhenVerifiedAndNewerNumberByNumber)
{
    const struct {
        const char* label;
        const char* system;  // nullptr: no system DISM
        const char* shipped; // nullptr: none shipped
        bool verified;
        const char* chosen;
        bool usable;
    } cases[] = {
        {"newer shipped", "6.1.7601.17514", "10.0.19041.1", true, kShippedDism, true},
        {"10 beats 6.3 as a number", "6.3.9600.16384", "10.0.14393.0", true, kShippedDism, true},
        {"the same version", "10.0.19041.1", "10.0.19041.1", true, kSystemDism, true},
        {"older shipped", "10.0.22621.1", "10.0.19041.1", true, kSystemDism, true},
        {"newer but damaged", "6.1.7601.17514", "10.0.19041.1", false, kSystemDism, true},
        {"shipped without a version", "6.1.7601.17514", "", true, kSystemDism, true},
        {"no system DISM", nullptr, "10.0.19041.1", true, kShippedDism, true},
        {"none at all", nullptr, nullptr, true, kSystemDism, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both copies and all versions are cleared so nothing from the previous case leaks into
        // this one.
        env.RemoveFile(kSystemDism);
        env.RemoveFile(kShippedDism);
        env.Versions.clear();
        if (c.system)
            System(c.system);
        if (c.shipped)
            Shipped(c.shipped, c.verified);
        EXPECT_EQ(dism.Choose(), c.usable);
        EXPECT_EQ(dism.ExePath, c.chosen);
    }
    // Runs after the last case, "none at all", so Run must fail without launching anything.
    std::string output;
    EXPECT_FALSE(dism.Run("/?", output));
    EXPECT_EQ(dism.LastError, "DISM not found");
    EXPECT_TRUE(launcher.CommandLines.empty());
}

// The runs column counts launches per Reprobe. Working help is followed by the export-driver help,
// giving two runs. Help that fails or gives only two lines stops after the first run.
TEST_F(Dism, ProbeTellsWhatDismCanDoAndKeepsTheAnswer)
{
    System("10.0.19041.1");
    const struct {
        const char* label;
        const char* fault;
        bool works;
        bool exports;
        std::size_t runs;
    } cases[] = {
        {"export help names the destination", nullptr, true, true, 2},
        {"export help in lower case", "dism.lowerhelp", true, true, 2},
        {"the option unknown, named as typed", "dism.oldhelp", true, false, 2},
        {"help of two lines", "dism.shorthelp", false, false, 1},
        {"help fails", "dism.fail", false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Faults are counted up and never reset here, so a later case may still see earlier
        // counters in the stick state.
        if (c.fault)
            Fault(c.fault);
        launcher.CommandLines.clear();
        EXPECT_EQ(dism.Reprobe(), c.works);
        EXPECT_EQ(dism.Works(), c.works);
        EXPECT_EQ(dism.CanExportDrivers(), c.exports);
        EXPECT_EQ(launcher.CommandLines.size(), c.runs);
        // Probe must answer from the value Reprobe kept, so the launch count may not grow.
        EXPECT_EQ(dism.Probe(), c.works); // cached: nothing runs
        EXPECT_EQ(launcher.CommandLines.size(), c.runs);
    }
    // Both probe commands quote the executable and pass /English, the second adding /online
    // /Export-Driver.
    const std::vector<std::string> lines{
        std::string("\"") + kSystemDism + "\" /English /?",
        std::string("\"") + kSystemDism + "\" /English /online /Export-Driver /?",
    };
    launcher.CommandLines.clear();
    dism.Reprobe();
    EXPECT_EQ(launcher.CommandLines, lines);
}

// Each case chooses a copy by its version against the shipped 10.0.14393.0 and expects where DISM
// runs and whether redirection was off while it ran. Redirection is off only for the system copy
// under WOW64, and always back on after the run.
TEST_F(Dism, ExportRunsInTheRightFolderAndGivesEveryChunkAndTheExitCode)
{
    const struct {
        const char* label;
        const char* system;
        bool wow64;
        const char* workDir;
        bool redirectionOff;
    } cases[] = {
        {"system copy, 64-bit program", "10.0.19041.1", false, "C:\\Windows\\system32", false},
        {"system copy, 32-bit program on 64-bit Windows", "10.0.19041.1", true, "C:\\Windows\\system32",
         true},
        {"shipped copy", "6.1.7601.17514", true, "C:\\Tools\\Data\\Bin\\", false},
    };
    // Shipped 10.0.14393.0 loses to system 10.0.19041.1 in the first two cases and wins over
    // 6.1.7601.17514 in the third.
    Shipped("10.0.14393.0");
    // Blanks and Chinese in the folder, and a trailing backslash.
    const std::string folder = "D:\\Backup 备份\\Driver\\";
    env.ForceFolder(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        System(c.system);
        system.Wow64 = c.wow64;
        // Choose runs again in each case because System changed the system version since the last
        // choice.
        ASSERT_TRUE(dism.Choose());
        std::vector<std::string> chunks;
        bool offDuringRun = false;
        std::string output;
        // Starts at 99 so a run that never writes the code cannot pass the check for 0.
        std::uint32_t code = 99;
        EXPECT_TRUE(dism.Run(
            "  " + DriverExportArguments(folder) + " ", output,
            [&](const std::string& text) {
                chunks.push_back(text);
                // Captures the redirection state inside the callback, the only point the test can
                // see it during the run.
                offDuringRun = redirection.Off;
            },
            &code));
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(offDuringRun, c.redirectionOff);
        EXPECT_FALSE(redirection.Off);
        EXPECT_NE(output.find(std::string("Working folder: ") + c.workDir + "\r\n"), std::string::npos)
            << output;
        EXPECT_NE(output.find("Exporting 2 of 2 - oem7.inf"), std::string::npos);
        // All output arrives as one chunk equal to the trimmed full output.
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0], Trim(output));
        EXPECT_TRUE(env.FileExists(folder + "oem7.inf_amd64_0f3a\\oem7.inf"));
    }

    // A failing DISM still ran to its end; its exit code tells.
    Fault("dism.fail");
    std::string output;
    std::uint32_t code = 0;
    // Run still returns true: DISM ran to its end, and the failure shows only in the exit code,
    // 1726 here.
    EXPECT_TRUE(dism.Run(DriverExportArguments(folder), output, {}, &code));
    EXPECT_EQ(code, 1726u);
    // A destination on a missing folder gives exit code 3 while Run returns true.
    EXPECT_TRUE(dism.Run("/online /Export-Driver /Destination:D:\\Nowhere", output, {}, &code));
    EXPECT_EQ(code, 3u);
}

// A thread sets the abort byte after 50 ms; Run must return false with kRunStopped and keep the
// output printed before the stop.
TEST_F(Dism, TheAbortByteOrTheTasksStopEndsAHungDism)
{
    System("10.0.19041.1");
    std::atomic<std::uint8_t> abort{0};
    dism.AbortFlag = &abort;
    Fault("dism.hang");
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        abort = 1;
    });
    std::string output;
    std::uint32_t code = 0;
    EXPECT_FALSE(dism.Run("/online /Export-Driver /Destination:D:\\", output, {}, &code));
    stopper.join();
    EXPECT_EQ(code, kRunStopped);
    EXPECT_NE(output.find("Working folder: "), std::string::npos); // what it printed before

    // The abort byte is cleared so only the stop event ends the next run.
    abort = 0;
    {
        // A manual-reset event created already signalled; within the scope every run stops at
        // once.
        TEvent stop(TEvent::TReset::Manual, true);
        const TStopScope scope(stop);
        EXPECT_FALSE(dism.Run("/?", output, {}, &code));
        EXPECT_EQ(code, kRunStopped);
        // A probe stopped this way fails but is not kept, so once the scope ends Probe runs DISM
        // again and succeeds.
        EXPECT_FALSE(dism.Probe());
    }
    EXPECT_TRUE(dism.Probe()); // the stopped probe was not kept
}

} // namespace
