/*
 * Implements TWinRegistry on the Win32 registry API. TRegKey owns one opened handle and closes it
 * when it goes out of scope. The shared Read helper opens a key in the requested view and queries
 * the value's type and size, then its data, and converts that into the field of TRegistryValue
 * that the kind asks for. ReadRegistry and SubKeys add KEY_WOW64_64KEY under WOW64, while
 * ReadRegistry32 and RegistryKeyExists use the process's default view. Writes create the key when
 * needed and store text as REG_SZ, integers and booleans as REG_DWORD, and any other kind as an
 * 8-byte REG_BINARY double.
 */
#include "platform/win32/WinRegistry.h"

#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <cstring>

namespace {

// Any root not listed, LocalMachine included, maps to HKEY_LOCAL_MACHINE.
HKEY RootKey(TRegistryRoot root)
{
    switch (root) {
    case TRegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case TRegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    case TRegistryRoot::Users: return HKEY_USERS;
    case TRegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case TRegistryRoot::LocalMachine: break;
    }
    return HKEY_LOCAL_MACHINE;
}

// An open registry key, closed with its owner.
class TRegKey {
public:
    TRegKey() = default;
    ~TRegKey()
    {
        if (key_)
            RegCloseKey(key_);
    }
    TRegKey(const TRegKey&) = delete;
    TRegKey& operator=(const TRegKey&) = delete;

    bool OpenForRead(TRegistryRoot root, const std::string& path, REGSAM view)
    {
        return RegOpenKeyExW(RootKey(root), Widen(path).c_str(), 0, KEY_READ | view, &key_) == ERROR_SUCCESS;
    }
    // No view flag is added here, so writes go to the process's default view.
    bool OpenOrCreate(TRegistryRoot root, const std::string& path)
    {
        return RegCreateKeyExW(RootKey(root), Widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A key that cannot be opened returns true with value equal to def. Once the key is open, value is
// reset to empty and the kind decides: a missing text value returns true with empty text rather
// than def, while a missing number or double returns false.
bool Read(TRegistryRoot root, const std::string& key, const std::string& name, const TRegistryValue& def,
          TRegistryKind kind, TRegistryValue& value, REGSAM view)
{
    value = def;
    TRegKey opened;
    if (!opened.OpenForRead(root, key, view))
        return true;
    value = {};
    const std::wstring valueName = Widen(name);
    DWORD type = 0, size = 0;
    // This first query passes no buffer, so it only reports the value's type and its size in
    // bytes.
    const bool present = RegQueryValueExW(opened.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) ==
                         ERROR_SUCCESS;
    std::string data(size, '\0');
    if (present && size > 0 &&
        RegQueryValueExW(opened.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS)
        return false;
    // Trims the data to the byte count the second query actually returned.
    data.resize(size);

    switch (kind) {
    case TRegistryKind::Text: {
        if (!present)
            return true;
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return false;
        // Example: "ab" stored with its terminator is 6 bytes, giving 3 wide characters, and the
        // loop below drops the trailing zero. An odd byte count loses its last byte.
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        value.Text = Narrow(text);
        return true;
    }
    case TRegistryKind::Integer:
    case TRegistryKind::Boolean: {
        if (!present || type != REG_DWORD || data.size() != sizeof(DWORD))
            return false;
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        // The DWORD is reinterpreted as signed, so 0xFFFFFFFF reads as -1. Both Integer and
        // Boolean are filled, whichever of the two kinds asked.
        value.Integer = static_cast<int32_t>(number);
        value.Boolean = number != 0;
        return true;
    }
    default:
        if (!present || type != REG_BINARY || data.size() != sizeof(double))
            return false;
        std::memcpy(&value.Float, data.data(), sizeof(double));
        return true;
    }
}

} // namespace

bool TWinRegistry::ReadRegistry(TRegistryRoot root, const std::string& key, const std::string& name,
                                const TRegistryValue& def, TRegistryKind kind, TRegistryValue& value)
{
    // A 32-bit process on 64-bit Windows would otherwise read the redirected copies.
    return Read(root, key, name, def, kind, value, IsWow64() ? KEY_WOW64_64KEY : 0);
}

// No view flag, so under WOW64 this reads the redirected copy that a 32-bit process sees.
bool TWinRegistry::ReadRegistry32(TRegistryRoot root, const std::string& key, const std::string& name,
                                  const TRegistryValue& def, TRegistryKind kind, TRegistryValue& value)
{
    return Read(root, key, name, def, kind, value, 0);
}

bool TWinRegistry::WriteRegistry(TRegistryRoot root, const std::string& key, const std::string& name,
                                 TRegistryKind kind, const TRegistryValue& value)
{
    TRegKey opened;
    if (!opened.OpenOrCreate(root, key))
        return false;
    const std::wstring valueName = Widen(name);
    LONG result;
    switch (kind) {
    case TRegistryKind::Text: {
        const std::wstring text = Widen(value.Text);
        // The size counts the terminating zero, as REG_SZ data is expected to include it.
        result = RegSetValueExW(opened.Get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        break;
    }
    case TRegistryKind::Integer:
    case TRegistryKind::Boolean: {
        // A Boolean is stored as exactly 1 or 0. A negative Integer is stored as its
        // two's-complement bit pattern, which Read turns back into the same number.
        const DWORD number = kind == TRegistryKind::Boolean ? (value.Boolean ? 1 : 0) : static_cast<DWORD>(value.Integer);
        result = RegSetValueExW(opened.Get(), valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                sizeof number);
        break;
    }
    default:
        result = RegSetValueExW(opened.Get(), valueName.c_str(), 0, REG_BINARY,
                                reinterpret_cast<const BYTE*>(&value.Float), sizeof value.Float);
        break;
    }
    return result == ERROR_SUCCESS;
}

// Opens in the default view, unlike ReadRegistry; the handle is closed when opened goes out of
// scope.
bool TWinRegistry::RegistryKeyExists(TRegistryRoot root, const std::string& key)
{
    TRegKey opened;
    return opened.OpenForRead(root, key, 0);
}

// names is cleared first. An enumeration error after some entries returns false and leaves the
// entries read so far in names.
bool TWinRegistry::SubKeys(TRegistryRoot root, const std::string& key, std::vector<std::string>& names)
{
    names.clear();
    TRegKey opened;
    if (!opened.OpenForRead(root, key, IsWow64() ? KEY_WOW64_64KEY : 0))
        return false;
    // Key names are at most 255 characters.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // Reset on each pass because the call overwrites length with the length of the name it
        // returned.
        DWORD length = 256;
        const LONG result =
            RegEnumKeyExW(opened.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            return true;
        if (result != ERROR_SUCCESS)
            return false;
        names.push_back(Narrow(std::wstring(name, length)));
    }
}
