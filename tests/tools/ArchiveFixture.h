#pragma once

#include "core/AppConfig.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeAppEnvironment.h"
#include "support/Pack7z.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

// The program folder C:\Tools with the real 7-Zip library of the host as
// Data\Bin\7za.dll, recorded in the component manifest, and archives made by
// the host's 7z from files staged in a folder of the host.
class TArchiveFixture {
public:
    static constexpr const char* kLibrary = "/usr/lib/p7zip/7z.so";
    static constexpr const char* kPassword = "Q7rT2w#Lm9k&Zp4V";

    TArchiveFixture()
    {
        env.Exe = "C:\\Tools\\Veltra.exe";
        env.Put(env.Exe, "program");
        config = std::make_unique<TAppConfig>(env);
        env.ForceFolder(config->BinDir);
        std::filesystem::create_symlink(kLibrary, HostPath(config->BinDir + "7za.dll"));
        config->RecordFileHash(config->BinDir + "7za.dll");
    }

    // Writes the files (name with '/', bytes) below the staging folder name.
    void Stage(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> files)
    {
        for (const auto& [file, bytes] : files) {
            const std::filesystem::path path(TTempFolder::ToU8(stage.Path(name + "/" + file)));
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
    }

    // Packs everything staged under name into the archive at the Windows path
    // archive; options are added to 7z's command line (say "-mhe=on").
    void Pack(const std::string& name, const std::string& archive, const std::string& password = kPassword,
              const std::string& options = "")
    {
        env.ForceFolder(archive.substr(0, archive.find_last_of('\\')));
        ASSERT_TRUE(PackWith7z(stage.Path(name), HostPath(archive), password, options)) << archive;
    }

    // Renames an item inside the archive, as 7z rn does.
    void Rename(const std::string& archive, const std::string& from, const std::string& to,
                const std::string& password = kPassword)
    {
        const std::string command = "7z rn -bd -bso0 -bsp0 '-p" + password + "' '" + HostPath(archive) +
                                    "' '" + from + "' '" + to + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::string Host(const std::string& path) const { return HostPath(path); }

    TFakeAppEnvironment env;
    std::unique_ptr<TAppConfig> config;
    TTempFolder stage;
};
