/*
 * Tests reading service settings from an INI-style file. Built-in defaults apply when the file or
 * a key is missing; otherwise values come from the file's Config section, and the update URLs are
 * built from them.
 */
#include "core/ServiceSettings.h"

#include "core/Ini.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceSettings, DefaultsWithoutAFileAndOverridesFromIt)
{
    TTempFolder temp;
    const std::string file = temp.Path("Config");
    // The temporary folder holds no such file yet, so every field takes its default.
    const TServiceSettings defaults = ReadServiceSettings(file);
    EXPECT_EQ(defaults.UpdateBaseUrl(), "http://update.veltra.example:88");
    EXPECT_EQ(defaults.ArchivePassword, "Q7rT2w#Lm9k&Zp4V");
    EXPECT_EQ(defaults.ResArchivePassword, "E3F95A0C71B2");
    EXPECT_EQ(defaults.ManifestUrl(), "https://update.veltra.example/v1/update.json");

    WriteSetting(file, "Config", "UpdateServer", std::string("127.0.0.1"));
    WriteSetting(file, "Config", "UpdatePort", 8088);
    WriteSetting(file, "Config", "ArchivePassword", std::string("other"));
    const TServiceSettings read = ReadServiceSettings(file);
    EXPECT_EQ(read.UpdateBaseUrl(), "http://127.0.0.1:8088");
    EXPECT_EQ(read.ArchivePassword, "other");
    // The manifest address reuses the server name but not the update port, and it stays https.
    EXPECT_EQ(read.ManifestUrl(), "https://127.0.0.1/v1/update.json");

    // An operator's own address wins, http included.
    WriteSetting(file, "Config", "UpdateManifest", std::string(" http://10.0.0.5:8080/u.json "));
    // A set UpdateManifest replaces the built address whole, after the blanks around it are
    // trimmed.
    EXPECT_EQ(ReadServiceSettings(file).ManifestUrl(), "http://10.0.0.5:8080/u.json");

    WriteSetting(file, "Config", "UpdatePort", 70000); // not a port: the default stays
    // A value such as 70000, outside the port range, is rejected and the built-in default is used.
    EXPECT_EQ(ReadServiceSettings(file).UpdatePort, 88);
}

} // namespace
