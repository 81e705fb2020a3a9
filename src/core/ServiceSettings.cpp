/*
 * Reads the update and site settings from one INI section, each key falling back to the value the
 * struct starts with, and builds the update URLs from them.
 */
#include "core/ServiceSettings.h"

#include "base/Text.h"
#include "core/Ini.h"

std::string TServiceSettings::UpdateBaseUrl() const
{
    return "http://" + UpdateServer + ":" + std::to_string(UpdatePort);
}

std::string TServiceSettings::ManifestUrl() const
{
    const std::string configured = Trim(UpdateManifest);
    // A blank or all-space manifest setting falls back to a fixed path over https on UpdateServer,
    // without UpdatePort.
    return configured.empty() ? "https://" + UpdateServer + "/v1/update.json" : configured;
}

TServiceSettings ReadServiceSettings(const std::string& configFile)
{
    TServiceSettings settings;
    settings.UpdateServer =
        ReadSetting(configFile, kSettingsSection, kKeyUpdateServer, settings.UpdateServer);
    const int port = ReadSetting(configFile, kSettingsSection, kKeyUpdatePort, settings.UpdatePort);
    // A port outside 1..65535 keeps the default instead of being used.
    if (port > 0 && port < 65536)
        settings.UpdatePort = port;
    settings.ArchivePassword =
        ReadSetting(configFile, kSettingsSection, kKeyArchivePassword, settings.ArchivePassword);
    settings.ResArchivePassword =
        ReadSetting(configFile, kSettingsSection, kKeyResArchivePassword, settings.ResArchivePassword);
    settings.UpdateManifest =
        Trim(ReadSetting(configFile, kSettingsSection, kKeyUpdateManifest, std::string()));
    settings.OfficialSite =
        ReadSetting(configFile, kSettingsSection, kKeyOfficialSite, settings.OfficialSite);
    return settings;
}
