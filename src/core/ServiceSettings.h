#pragma once

#include <string>

// Addresses and passwords that operators may change, read in one place from
// the settings file (section "Config" of Data\Config). A missing key gives
// the default below, so a fresh installation works without the file.
struct TServiceSettings {
    // Host name of the update server and its HTTP port.
    std::string UpdateServer = "update.veltra.example";
    int UpdatePort = 88;
    // Password of the component archives.
    std::string ArchivePassword = "Q7rT2w#Lm9k&Zp4V";
    // Password of the personalisation resources archive Res.7z.
    std::string ResArchivePassword = "E3F95A0C71B2";
    // Address of the update manifest; empty: the https default on UpdateServer.
    // An operator may set an http address (Windows XP's TLS reaches few https
    // servers); program updates are then always asked, never silent.
    std::string UpdateManifest;
    // The product's web site, named where the program sends users for a full copy.
    std::string OfficialSite = "https://www.veltra.example";

    // "http://server:port" without a trailing slash.
    std::string UpdateBaseUrl() const;
    // UpdateManifest, or "https://<UpdateServer>/v1/update.json" when it is empty.
    std::string ManifestUrl() const;
};

// Keys of the settings file, as operators write them.
inline constexpr const char* kSettingsSection = "Config";
inline constexpr const char* kKeyUpdateServer = "UpdateServer";
inline constexpr const char* kKeyUpdatePort = "UpdatePort";
inline constexpr const char* kKeyArchivePassword = "ArchivePassword";
inline constexpr const char* kKeyResArchivePassword = "ResArchivePassword";
inline constexpr const char* kKeyOfficialSite = "OfficialSite";
inline constexpr const char* kKeyUpdateManifest = "UpdateManifest";

TServiceSettings ReadServiceSettings(const std::string& configFile);
