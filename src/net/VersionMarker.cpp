/*
 * Builds and writes a version marker file. The constructor cleans the channel once, FileName joins
 * version and channel, and WriteVersionMarker writes that name into an existing folder.
 */
#include "net/VersionMarker.h"

#include "base/PathText.h"
#include "platform/AppEnvironment.h"
#include "platform/FileSystem.h"

#include <utility>

namespace {

constexpr std::size_t kChannelLimit = 12;

bool IsLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

std::string ReportChannel(std::string_view channel)
{
    std::string result;
    for (const char c : channel) {
        // The limit counts kept characters, not input ones: "beta-1 rc2" gives "beta1rc2".
        if (result.size() == kChannelLimit)
            break;
        if (IsLetterOrDigit(c))
            result += c;
    }
    return result;
}

TVersionMarker::TVersionMarker(IAppEnvironment& env, std::string version, std::string_view channel)
    : env_(env), version_(std::move(version)), channel_(ReportChannel(channel))
{
}

std::string TVersionMarker::FileName() const
{
    std::string name = "Ver_" + version_;
    if (!channel_.empty())
        name += "_" + channel_;
    return name;
}

bool TVersionMarker::WriteVersionMarker(const std::string& folder)
{
    if (folder.empty() || !env_.Files().DirectoryExists(folder))
        return false;
    // The content only makes the file differ from one job to the next.
    const std::string content = env_.TempFileName();
    // An empty temporary name counts as a failure, so no marker with empty content is written.
    if (content.empty())
        return false;
    // IncludeTrailingDelimiter lets folder come with or without its final delimiter.
    return env_.WriteFile(IncludeTrailingDelimiter(folder) + FileName(), content);
}
