/*
 * Open handles and registered callbacks live in private containers, and each create, temporary
 * path, mount and unmount is recorded for tests. Most calls first consult the Failing map, and
 * each failure path stores a code that LastError returns. A mount lists the image, sends messages
 * to callbacks registered with a null handle, applies the image, then removes the files a callback
 * declined. An unmount can first save the folder back into the image, then empties the folder.
 */
#pragma once

// The WIM library natively, over real WIM files through wimlib-imagex: the XML
// is `info --xml`, a mount is `apply` into the folder (after one
// WIM_MSG_PROCESS per file, whose answer decides whether the file is applied)
// and a commit is `update … add`. Errors and extra messages are scripted.
#include "imaging/Wimgapi.h"
#include "support/HostShell.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class TFakeWimgapi : public IWimgapi {
public:
    struct TMessage {
        std::uint32_t Message;
        std::u16string Text; // wParam
        std::intptr_t LParam;
    };

    TWimHandle Create(const std::string& path, std::uint32_t access, std::uint32_t disposition,
                      std::uint32_t flags, std::uint32_t, std::uint32_t* creationResult) override
    {
        // Recorded before any failure check, so failed creates appear too.
        CreateCalls.push_back({path, access, disposition, flags});
        if (Fails("CreateFile"))
            return nullptr;
        // A missing file fails with code 2.
        if (!std::filesystem::exists(path)) {
            SetError(2);
            return nullptr;
        }
        const std::string info = Shell("wimlib-imagex info " + ShellQuote(path));
        // Output without "Image Count:" is taken as not a WIM file.
        if (info.find("Image Count:") == std::string::npos) {
            SetError(kWimErrorBadFormat);
            return nullptr;
        }
        // LZMS compression in the info text, or an .esd name, counts as solid, and opening one
        // requires kWimFlagSolid.
        const bool solid = info.find("Compression:    LZMS") != std::string::npos || path.ends_with(".esd");
        if (solid && !(flags & kWimFlagSolid)) {
            SetError(kWimErrorBadFormat);
            return nullptr;
        }
        if (creationResult)
            *creationResult = 1;
        auto handle = std::make_unique<THandle>();
        handle->Path = path;
        // Parses after the 12-character label; stoul skips the spaces, so "Image Count:    3"
        // gives 3.
        handle->Count = static_cast<std::uint32_t>(std::stoul(info.substr(info.find("Image Count:") + 12)));
        THandle* raw = handle.get();
        // The map owns the handle, and its address is the handle value the caller gets back.
        handles_[raw] = std::move(handle);
        return raw;
    }
    bool Close(TWimHandle handle) override
    {
        if (Fails("CloseHandle"))
            return false;
        // SetError returns false, so an unknown handle fails with code 6.
        return handles_.erase(handle) > 0 || SetError(6);
    }
    bool SetTemporaryPath(TWimHandle handle, const std::string& path) override
    {
        TemporaryPaths.push_back(path);
        // The path is recorded even when the call fails.
        return !Fails("SetTemporaryPath") && (handles_.count(handle) || SetError(6));
    }
    std::uint32_t GetImageCount(TWimHandle handle) override
    {
        const auto at = handles_.find(handle);
        // An unknown handle gives 0 images and sets no error.
        return at == handles_.end() ? 0 : at->second->Count;
    }
    bool GetImageInformation(TWimHandle handle, std::u16string& xml) override
    {
        const auto at = handles_.find(handle);
        if (Fails("GetImageInformation") || (at == handles_.end() && !SetError(6)))
            return false;
        const std::string bytes =
            Shell("wimlib-imagex info --xml " + ShellQuote(at->second->Path) + " 2>/dev/null");
        // Reads the output as UTF-16 little-endian: bytes 0x3C 0x00 give u'<'. An odd last byte is
        // dropped.
        xml.assign(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < xml.size(); ++i)
            xml[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        return true;
    }
    std::uint32_t RegisterMessageCallback(TWimHandle handle, TWimMessageCallback callback,
                                          void* user) override
    {
        if (Fails("RegisterMessageCallback"))
            return kWimInvalidCallback;
        callbacks_.push_back({handle, callback, user});
        // The callback's position in the list serves as its id.
        return static_cast<std::uint32_t>(callbacks_.size() - 1);
    }
    bool UnregisterMessageCallback(TWimHandle handle, TWimMessageCallback callback) override
    {
        if (Fails("UnregisterMessageCallback"))
            return false;
        // Removes the first entry matching both handle and callback; with no match the error is
        // 87.
        for (auto at = callbacks_.begin(); at != callbacks_.end(); ++at)
            if (at->Handle == handle && at->Callback == callback) {
                callbacks_.erase(at);
                return true;
            }
        return SetError(87);
    }

    bool MountImage(const std::string& mountPath, const std::string& wimPath, std::uint32_t index,
                    const std::string&) override
    {
        Mounts.push_back(wimPath + " " + std::to_string(index) + " " + mountPath);
        if (Fails("MountImage"))
            return false;
        std::vector<std::string> files;
        std::istringstream listing(
            Shell("wimlib-imagex dir " + ShellQuote(wimPath) + " " + std::to_string(index)));
        // Lines of one character or less are dropped; each other line is a path inside the image
        // starting with '/'.
        for (std::string line; std::getline(listing, line);)
            if (line.size() > 1)
                files.push_back(line);
        std::set<std::string> skipped;
        // The range message carries the file count in lParam.
        if (Send(kWimMsgSetRange, u"", static_cast<std::intptr_t>(files.size())))
            return Aborted(mountPath);
        for (const TMessage& extra : Script)
            if (Send(extra.Message, extra.Text, extra.LParam))
                return Aborted(mountPath);
        for (const std::string& file : files) {
            // "/Windows/a.dll" becomes "C:\Windows\a.dll".
            std::string windows = "C:" + file;
            for (char& c : windows)
                if (c == '/')
                    c = '\\';
            // Passed to callbacks by pointer in lParam; a callback that sets it to 0 marks the
            // file for removal after the apply.
            std::int32_t keep = 1;
            if (Send(kWimMsgProcess, std::u16string(windows.begin(), windows.end()),
                     reinterpret_cast<std::intptr_t>(&keep)))
                return Aborted(mountPath);
            if (!keep)
                skipped.insert(file);
        }
        int status = -1;
        const std::string output = Shell("wimlib-imagex apply " + ShellQuote(wimPath) + " " +
                                             std::to_string(index) + " " + ShellQuote(mountPath),
                                         &status);
        // A failed apply fails with code 31 and removes no skipped files.
        if (status != 0)
            return SetError(31);
        std::error_code error;
        for (const std::string& file : skipped)
            std::filesystem::remove_all(mountPath + file, error);
        return true;
    }
    bool UnmountImage(const std::string& mountPath, const std::string& wimPath, std::uint32_t index,
                      bool commit) override
    {
        Unmounts.push_back(wimPath + " " + std::to_string(index) + " " + mountPath +
                           (commit ? " commit" : ""));
        if (Fails("UnmountImage"))
            return false;
        if (commit) {
            int status = -1;
            // The mount folder's contents are added at the image root.
            Shell("wimlib-imagex update " + ShellQuote(wimPath) + " " + std::to_string(index) +
                      " --command=" + ShellQuote("add " + mountPath + " /"),
                  &status);
            if (status != 0)
                return SetError(31);
        }
        std::error_code error;
        // The folder is emptied whether or not it was saved; the folder itself stays.
        for (const auto& entry : std::filesystem::directory_iterator(mountPath, error))
            std::filesystem::remove_all(entry.path(), error);
        // With FailAfterCommit set, the work is done but the call still fails with that code.
        return !FailAfterCommit || SetError(FailAfterCommit);
    }
    std::uint32_t LastError() override { return lastError_; }

    struct TCreate {
        std::string Path;
        std::uint32_t Access, Disposition, Flags;
    };
    std::vector<TCreate> CreateCalls;
    std::vector<std::string> TemporaryPaths, Mounts, Unmounts;
    // Operation name -> error code it fails with.
    std::map<std::string, std::uint32_t> Failing;
    // An unmount that saved the image and still reports this error.
    std::uint32_t FailAfterCommit = 0;
    // Messages sent during a mount, after the range and before the files.
    std::vector<TMessage> Script;
    // Let tests check that every handle and callback was released.
    std::size_t OpenHandles() const { return handles_.size(); }
    std::size_t Callbacks() const { return callbacks_.size(); }

private:
    struct THandle {
        std::string Path;
        std::uint32_t Count = 0;
    };
    struct TCallback {
        TWimHandle Handle;
        TWimMessageCallback Callback;
        void* User;
    };

    bool SetError(std::uint32_t code)
    {
        // Always returns false, so a failure can be written as `return SetError(x)` or `||
        // SetError(x)`.
        lastError_ = code;
        return false;
    }
    bool Fails(const std::string& name)
    {
        const auto at = Failing.find(name);
        // True only for a named operation, after storing its code.
        return at != Failing.end() && !SetError(at->second);
    }
    // true when a callback asked to abort.
    bool Send(std::uint32_t message, const std::u16string& text, std::intptr_t lParam)
    {
        // Sends over a copy, so a callback may register or unregister without breaking the loop.
        const std::vector<TCallback> callbacks = callbacks_;
        for (const TCallback& callback : callbacks)
            if (!callback.Handle && callback.Callback(message, reinterpret_cast<std::uintptr_t>(text.c_str()),
                                                      lParam, callback.User) == kWimMsgAbortImage)
                return true;
        return false;
    }
    bool Aborted(const std::string& mountPath)
    {
        std::error_code error;
        // An aborted mount leaves the folder empty and fails with kWimErrorRequestAborted.
        for (const auto& entry : std::filesystem::directory_iterator(mountPath, error))
            std::filesystem::remove_all(entry.path(), error);
        return SetError(kWimErrorRequestAborted);
    }

    std::map<TWimHandle, std::unique_ptr<THandle>> handles_;
    std::vector<TCallback> callbacks_;
    std::uint32_t lastError_ = 0;
};
