#pragma once

#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "support/FakeAppEnvironment.h"
#include "support/ScriptedLauncher.h"

#include <memory>
#include <string>

// A program folder C:\Tools with the partitioning tools in Data\Bin, each
// recorded in the component manifest, and a scripted process launcher.
class TToolFixture {
public:
    TToolFixture()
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
    // The tool changed after it was recorded: it no longer passes the check.
    void Damage(const std::string& name) { env.Put(Bin(name), "damaged"); }

    TFakeAppEnvironment env;
    std::unique_ptr<TAppConfig> config;
    TScriptedLauncher launcher;
    TProcessRunner runner{launcher, env};
};
