#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A fresh folder under the system's temporary folder, removed with its contents.
class TTempFolder {
public:
    TTempFolder()
    {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("veltra-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // UTF-8 path of a name inside the folder.
    std::string Path(const std::string& name = {}) const
    {
        const std::filesystem::path full = name.empty() ? path_ : path_ / std::filesystem::u8path(name);
        const std::u8string text = full.u8string();
        return std::string(text.begin(), text.end());
    }

    std::string Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(path_ / std::filesystem::u8path(name), std::ios::binary) << content;
        return Path(name);
    }

private:
    std::filesystem::path path_;
};
