#pragma once

// Owns one reference to a COM object (or any object with a COM-style
// Release) and drops it in its destructor.
template <typename T> class TComPtr {
public:
    TComPtr() = default;
    // Takes over a reference the caller holds.
    explicit TComPtr(T* adopted) : p_(adopted) {}
    ~TComPtr() { Reset(); }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;

    void Reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    // For a creating call's out parameter; a reference held before is dropped first.
    T** Out()
    {
        Reset();
        return &p_;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
