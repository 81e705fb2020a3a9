/*
 * Splits a command line, maps its program and path arguments to host form, and spawns the child in
 * its own process group with stdout and stderr sharing one pipe. What the pipe yields goes to a
 * sink until end of file or until the sink asks to abort. Run and Capture both go through Stream:
 * Run discards the output, and Capture keeps up to kCaptureLimit bytes. Every call appends to
 * CommandLines and Arguments before anything can fail.
 */
#include "support/PipeLauncher.h"

#include "base/CommandLine.h"
#include "platform/posix/HostPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// Appends chunks to the given string until it holds kCaptureLimit bytes, cutting the last chunk to
// fit; with a null string it drops everything, and it never asks to abort.
class TDrainSink : public IOutputSink {
public:
    explicit TDrainSink(std::string* keep) : keep_(keep) {}
    void OnChunk(std::string_view bytes) override
    {
        if (keep_ != nullptr && keep_->size() < kCaptureLimit)
            keep_->append(bytes.substr(0, kCaptureLimit - keep_->size()));
    }
    bool AbortRequested() override { return false; }

private:
    std::string* keep_;
};

// For a word like "--out=X", only the text after the first '=' goes through HostPath and "--out="
// is kept; any other word is converted whole.
std::string HostArgument(const std::string& word)
{
    if (word.rfind("--", 0) == 0) {
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos)
            return word.substr(0, equals + 1) + HostPath(word.substr(equals + 1));
    }
    return HostPath(word);
}

} // namespace

std::vector<std::string> TPipeLauncher::HostArguments(const std::string& commandLine) const
{
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    std::vector<std::string> host;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto program = Programs.find(words[i]);
        // Only the first word is looked up in Programs, and a match expands into all of its host
        // words; a later word equal to a program name is still converted as an argument.
        if (i == 0 && program != Programs.end())
            host.insert(host.end(), program->second.begin(), program->second.end());
        else
            host.push_back(HostArgument(words[i]));
    }
    return host;
}

bool TPipeLauncher::Stream(const std::string& commandLine, const std::string& workDir, IOutputSink& sink,
                           uint32_t& exitCode)
{
    CommandLines.push_back(commandLine);
    exitCode = 0;
    const std::vector<std::string> words = HostArguments(commandLine);
    Arguments.push_back(words);
    // Nothing can be spawned here, so this returns false with exitCode 0, after the call has been
    // recorded.
    if (words.empty() || words[0].empty())
        return false;
    int ends[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the dup2 actions give it copies on 1 and 2,
    // which stay open across exec.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, HostPath(workDir).c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // With process group 0, the child leads a new group whose id is its own pid, so kill(-child)
    // also reaches anything it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent drops its write end so read reports end of file once every process holding the
    // other copies has closed them.
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return false;
    }

    std::string chunk(kStreamChunk, '\0');
    bool stopped = false;
    for (;;) {
        if (sink.AbortRequested()) {
            stopped = true;
            kill(-child, SIGKILL);
            break;
        }
        pollfd wait{ends[0], POLLIN, 0};
        // A 1 ms poll lets the loop check AbortRequested between reads instead of blocking in
        // read; a return of 0 or less just tries again.
        if (poll(&wait, 1, 1) <= 0)
            continue;
        const ssize_t got = read(ends[0], chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes means end of file; any other read failure also ends the loop, and the child
        // is then waited for as usual.
        if (got <= 0)
            break;
        sink.OnChunk(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    close(ends[0]);
    int status = 0;
    // Waits without limit, retrying only when a signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) {
        exitCode = kRunStopped;
        return false;
    }
    // A child ended by a signal reports 128 plus the signal number, so one killed by SIGKILL (9)
    // gives 137.
    exitCode = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 128u + WTERMSIG(status);
    return true;
}

// The window mode, time-out and stop event are not used, and the output is discarded.
bool TPipeLauncher::Run(const std::string& commandLine, const std::string& workDir, int, uint32_t, TEvent*,
                        uint32_t& exitCode)
{
    TDrainSink drain(nullptr);
    return Stream(commandLine, workDir, drain, exitCode);
}

bool TPipeLauncher::Capture(const std::string& commandLine, const std::string& workDir, TEvent*,
                            std::string& rawOutput, uint32_t& exitCode)
{
    rawOutput.clear();
    TDrainSink keep(&rawOutput);
    return Stream(commandLine, workDir, keep, exitCode);
}
