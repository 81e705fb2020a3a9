#pragma once

// Owns a kernel handle (process, thread, pipe, file, event) and closes it in
// its destructor without disturbing the thread's last error.
class TWinHandle {
public:
    TWinHandle() = default;
    explicit TWinHandle(void* handle) : handle_(handle) {}
    ~TWinHandle() { Close(); }
    TWinHandle(const TWinHandle&) = delete;
    TWinHandle& operator=(const TWinHandle&) = delete;

    void* Get() const { return handle_; }
    // Valid: neither null nor INVALID_HANDLE_VALUE.
    bool Valid() const;
    void Reset(void* handle = nullptr)
    {
        Close();
        handle_ = handle;
    }
    void Close();

private:
    void* handle_ = nullptr;
};
