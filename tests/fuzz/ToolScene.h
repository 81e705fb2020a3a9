#pragma once

#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "support/FakeAppEnvironment.h"
#include "support/ScriptedLauncher.h"

#include <memory>
#include <string>

// The tool adapters' scene of tests/tools/ToolFixture.h: a program folder
// C:\Tools with the tools in Data\Bin, recorded in the component manifest,
// and a scripted launcher. A tool's fingerprint is its content here: the
// sampled digest of a file costs far more than the output parsing fuzzed.
class TToolScene {
public:
    class TEnvironment : public TFakeAppEnvironment {
    public:
        std::string FileHash(const std::string& file) override
        {
            std::string bytes;
            return ReadFile(file, bytes) ? "content " + bytes : std::string();
        }
    };

    TToolScene()
    {
        env.Exe = "C:\\Tools\\Veltra.exe";
        env.Put(env.Exe, "program");
        config = std::make_unique<TAppConfig>(env);
        for (const char* tool : {"fbinst.exe", "GDisk32.exe", "BOOTICEx86.exe", "PACmd.7z"}) {
            env.Put(Bin(tool), std::string("the tool ") + tool);
            config->RecordFileHash(Bin(tool));
        }
    }

    std::string Bin(const std::string& name) const { return "C:\\Tools\\Data\\Bin\\" + name; }

    // The next runs print (or, with the effect, write) this; the calls recorded so far are forgotten.
    void Answer(TScriptedLauncher::TReply reply)
    {
        launcher.Calls.clear();
        launcher.Default = std::move(reply);
    }

    TEnvironment env;
    std::unique_ptr<TAppConfig> config;
    TScriptedLauncher launcher;
    TProcessRunner runner{launcher, env};
};
