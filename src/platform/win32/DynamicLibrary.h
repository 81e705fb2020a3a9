#pragma once

#include <string>

// A loaded DLL, freed when the owner goes. Loaded by full path only, so the
// search order can never pick up a planted copy.
class TDynamicLibrary {
public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary();
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

    bool Load(const std::string& path);
    void Free();
    bool Loaded() const { return module_ != nullptr; }

    // nullptr when the library lacks the export.
    void* Symbol(const char* name) const;

    template <typename F>
    F Function(const char* name) const
    {
        return reinterpret_cast<F>(Symbol(name));
    }

    std::string LastError;

private:
    void* module_ = nullptr;
};
