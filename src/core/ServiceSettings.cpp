#include "core/ServiceSettings.h"

#include "core/Ini.h"

std::string TServiceSettings::UpdateBaseUrl() const
{
    return "http://" + UpdateServer + ":" + std::to_string(UpdatePort);
}

TServiceSettings ReadServiceSettings(const std::string& configFile)
{
    TServiceSettings settings;
    settings.UpdateServer = ReadSetting(configFile, kSettingsSection, kKeyUpdateServer, settings.UpdateServer);
    const int port = ReadSetting(configFile, kSettingsSection, kKeyUpdatePort, settings.UpdatePort);
    if (port > 0 && port < 65536)
        settings.UpdatePort = port;
    settings.ArchivePassword =
        ReadSetting(configFile, kSettingsSection, kKeyArchivePassword, settings.ArchivePassword);
    settings.ResArchivePassword =
        ReadSetting(configFile, kSettingsSection, kKeyResArchivePassword, settings.ResArchivePassword);
    settings.OfficialSite = ReadSetting(configFile, kSettingsSection, kKeyOfficialSite, settings.OfficialSite);
    return settings;
}
