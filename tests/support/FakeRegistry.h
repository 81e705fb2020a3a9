/*
 * Keeps registry keys and typed values in maps keyed by the root's number and the lower-cased key
 * path, so key and value names match in any case. Set and WriteRegistry register the key before
 * storing the value. ReadRegistry checks, in order, that the key exists, that the value is there,
 * and that the stored and requested kinds share one stored form. SubKeys lists direct children by
 * prefix over the spelling map. ReadRegistry32 reads the same store.
 */
#pragma once

#include "base/PathText.h"
#include "platform/Registry.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// Keys and values in memory with the stored kind of each value; reads follow
// the Windows layer's rules (missing key: default; missing text: "";
// missing or mistyped other value: failure).
class TFakeRegistry : public IRegistry {
public:
    void AddKey(TRegistryRoot root, const std::string& key)
    {
        // Only presence matters here; RegistryKeyExists tests it with count.
        keys_[Key(root, key)] = true;
        // emplace keeps the first spelling, so adding "SOFTWARE" after "Software" still lists
        // "Software".
        spelling_.emplace(Key(root, key), key);
    }
    void Set(TRegistryRoot root, const std::string& key, const std::string& name, TRegistryKind kind,
             const TRegistryValue& value)
    {
        // Adding the key first means every stored value sits under a key that exists; otherwise
        // ReadRegistry would answer the default.
        AddKey(root, key);
        // For example, root 1, key "Software\App" and name "Path" are stored as
        // "1:software\app|path".
        values_[Key(root, key) + "|" + Lowered(name)] = {kind, value};
    }

    bool ReadRegistry(TRegistryRoot root, const std::string& key, const std::string& name,
                      const TRegistryValue& def, TRegistryKind kind, TRegistryValue& value) override
    {
        // A missing key leaves the default in place and succeeds.
        value = def;
        if (!RegistryKeyExists(root, key))
            return true;
        const auto it = values_.find(Key(root, key) + "|" + Lowered(name));
        if (it == values_.end()) {
            value = {};
            return kind == TRegistryKind::Text;
        }
        // Integer and Boolean share one form, so a value written as Boolean reads back as Integer;
        // on a mismatch the output keeps the default.
        if (Stored(it->second.first) != Stored(kind))
            return false;
        value = it->second.second;
        return true;
    }
    bool ReadRegistry32(TRegistryRoot root, const std::string& key, const std::string& name,
                        const TRegistryValue& def, TRegistryKind kind, TRegistryValue& value) override
    {
        return ReadRegistry(root, key, name, def, kind, value);
    }
    bool WriteRegistry(TRegistryRoot root, const std::string& key, const std::string& name, TRegistryKind kind,
                       const TRegistryValue& value) override
    {
        Set(root, key, name, kind, value);
        return true;
    }
    bool RegistryKeyExists(TRegistryRoot root, const std::string& key) override
    {
        return keys_.count(Key(root, key)) != 0;
    }
    // The first name below key of every key added beneath it, spelled as
    // first added, each once; the root always opens.
    bool SubKeys(TRegistryRoot root, const std::string& key, std::vector<std::string>& names) override
    {
        names.clear();
        if (!key.empty() && !RegistryKeyExists(root, key))
            return false;
        // For an empty key the prefix is just "<root>:", so every key under the root matches.
        const std::string prefix = Key(root, key) + (key.empty() ? "" : "\\");
        for (const auto& [stored, spelled] : spelling_) {
            if (stored.rfind(prefix, 0) != 0)
                continue;
            // Lowering keeps the length, so the tail of the first spelling lines up with the tail
            // of the stored key: stored "1:software\app\sub", prefix "1:software\", spelled
            // "Software\App\Sub" gives "App\Sub", then "App".
            std::string rest = spelled.substr(spelled.size() - (stored.size() - prefix.size()));
            rest = rest.substr(0, rest.find('\\'));
            const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                return Lowered(n) == Lowered(rest);
            });
            // An empty first segment, e.g. from a doubled backslash, is not listed.
            if (!rest.empty() && !listed)
                names.push_back(rest);
        }
        return true;
    }

private:
    // The stored form: 0 DWORD, 1 binary double, 2 string.
    static int Stored(TRegistryKind kind)
    {
        switch (kind) {
        case TRegistryKind::Integer:
        case TRegistryKind::Boolean: return 0;
        case TRegistryKind::Text: return 2;
        default: return 1;
        }
    }
    static std::string Lowered(std::string text)
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    }
    static std::string Key(TRegistryRoot root, const std::string& key)
    {
        // The root number keeps the same path under different roots apart.
        return std::to_string(static_cast<int>(root)) + ":" + Lowered(key);
    }

    std::map<std::string, bool> keys_;
    std::map<std::string, std::string> spelling_; // stored key -> the key as first added
    std::map<std::string, std::pair<TRegistryKind, TRegistryValue>> values_;
};
