/*
 * Declares TWinRegistry, the IRegistry implementation backed by the Windows registry. Under WOW64,
 * ReadRegistry reads the 64-bit view, while ReadRegistry32 reads the process's default view.
 */
#pragma once

#include "platform/Registry.h"

/* Holds no state: every call opens and closes its own key handle. */
class TWinRegistry : public IRegistry {
public:
    bool ReadRegistry(TRegistryRoot root, const std::string& key, const std::string& name,
                      const TRegistryValue& def, TRegistryKind kind, TRegistryValue& value) override;
    bool ReadRegistry32(TRegistryRoot root, const std::string& key, const std::string& name,
                        const TRegistryValue& def, TRegistryKind kind, TRegistryValue& value) override;
    bool WriteRegistry(TRegistryRoot root, const std::string& key, const std::string& name, TRegistryKind kind,
                       const TRegistryValue& value) override;
    bool RegistryKeyExists(TRegistryRoot root, const std::string& key) override;
    bool SubKeys(TRegistryRoot root, const std::string& key, std::vector<std::string>& names) override;
};
