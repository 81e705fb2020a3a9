#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TRegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Integer and Boolean are DWORD values; Float, DateTime, Date and Time are
// 8-byte doubles (days since 30 December 1899) in binary values; Text is a
// string value.
enum class TRegistryKind { Integer, Float, Text, DateTime, Date, Time, Boolean };

// The field that matches the kind is the value.
struct TRegistryValue {
    int32_t Integer = 0;
    double Float = 0;
    std::string Text;
    bool Boolean = false;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;

    // Reads in the machine's native view (a 32-bit process on 64-bit Windows
    // reads the 64-bit keys). A key that cannot be opened gives def and true;
    // a missing text value reads as ""; a missing or mistyped value of another
    // kind gives false.
    virtual bool ReadRegistry(TRegistryRoot root, const std::string& key, const std::string& name,
                              const TRegistryValue& def, TRegistryKind kind, TRegistryValue& value) = 0;
    // The same in the process's own view.
    virtual bool ReadRegistry32(TRegistryRoot root, const std::string& key, const std::string& name,
                                const TRegistryValue& def, TRegistryKind kind, TRegistryValue& value) = 0;
    // Opens, or creates, the key in the process's own view and writes the value.
    virtual bool WriteRegistry(TRegistryRoot root, const std::string& key, const std::string& name,
                               TRegistryKind kind, const TRegistryValue& value) = 0;
    virtual bool RegistryKeyExists(TRegistryRoot root, const std::string& key) = 0;
    // The names of the key's direct subkeys in the native view; false when
    // the key cannot be opened or listed.
    virtual bool SubKeys(TRegistryRoot root, const std::string& key, std::vector<std::string>& names) = 0;
};
