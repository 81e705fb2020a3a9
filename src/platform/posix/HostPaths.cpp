/*
 * Maps drive letters to host folders and rewrites Windows paths on mapped drives, with one mutex
 * guarding the shared map.
 */
#include "platform/posix/HostPaths.h"

#include <map>
#include <mutex>

namespace {

std::mutex lock;
// A function-local static; every access to it is made under the mutex above.
std::map<char, std::string>& Drives()
{
    static std::map<char, std::string> drives;
    return drives;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

void MapHostDrive(char letter, const std::string& folder)
{
    std::lock_guard<std::mutex> guard(lock);
    if (folder.empty())
        Drives().erase(Upper(letter));
    else
        Drives()[Upper(letter)] = folder;
}

std::string HostPath(const std::string& path)
{
    // Only paths whose second character is a colon are candidates.
    if (path.size() < 2 || path[1] != ':')
        return path;
    std::lock_guard<std::mutex> guard(lock);
    const auto it = Drives().find(Upper(path[0]));
    if (it == Drives().end())
        return path;
    std::string rest = path.substr(2);
    for (char& c : rest) {
        if (c == '\\')
            c = '/';
    }
    // With C mapped to "/tmp/c", "C:\Data\x" gives "/tmp/c/Data/x" and "C:x" gives "/tmp/c/x"; the
    // slash is added when the rest lacks one.
    if (rest.empty() || rest[0] != '/')
        rest.insert(rest.begin(), '/');
    return it->second + rest;
}
