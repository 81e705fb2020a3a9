#pragma once

// The GDI+ headers use min and max unqualified, which NOMINMAX removes.
#include <algorithm>
#include <windows.h>
#include <objidl.h>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#include <memory>

// GDI+ is started once per program for as long as this object lives.
class TGdiPlusSession {
public:
    TGdiPlusSession();
    ~TGdiPlusSession();
    TGdiPlusSession(const TGdiPlusSession&) = delete;
    TGdiPlusSession& operator=(const TGdiPlusSession&) = delete;

    bool Started() const { return started_; }

private:
    ULONG_PTR token_ = 0;
    bool started_ = false;
};

// Resource type of the program's PNG pictures.
inline constexpr const wchar_t* kPngResourceType = L"PNG";

// Decodes a PNG picture resource (alpha kept); nullptr when it is missing or damaged.
std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(HMODULE module, int id);
// The same for a picture with a name (upper case in the resource script).
std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(HMODULE module, const wchar_t* name);
