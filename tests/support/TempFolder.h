#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends. Paths are UTF-8 with the platform's separator.
class TTempFolder {
public:
    TTempFolder()
    {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("veltra-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~TTempFolder()
    {
        std::error_code error;
        // Read-only files left by a test must not keep the folder alive.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // Full UTF-8 path of a name inside the folder ('/' in the name allowed).
    std::string Path(const std::string& name = "") const
    {
        const auto full = (path_ / std::filesystem::path(ToU8(name))).make_preferred();
        const auto text = full.u8string();
        return std::string(text.begin(), text.end());
    }

    // Writes the file and gives its full path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(std::filesystem::path(ToU8(Path(name))), std::ios::binary) << bytes;
        return Path(name);
    }

    static std::u8string ToU8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

private:
    std::filesystem::path path_;
};
