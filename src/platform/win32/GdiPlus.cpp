/*
 * Starts and stops GDI+ for the lifetime of a TGdiPlusSession and decodes PNG resources into
 * bitmaps. LoadPngResource finds the resource and copies its bytes into movable global memory. It
 * then wraps that memory in a stream that frees it on release and decodes the bitmap from the
 * stream. It returns a 32-bit ARGB clone, so the result no longer needs the stream, which is
 * released on return.
 */
#include "platform/win32/GdiPlus.h"

#include "platform/win32/ComPtr.h"

#include <cstring>
#include <objidl.h>

TGdiPlusSession::TGdiPlusSession()
{
    Gdiplus::GdiplusStartupInput input;
    // started_ records success so the destructor shuts down only a session that actually started.
    started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
}

TGdiPlusSession::~TGdiPlusSession()
{
    if (started_)
        Gdiplus::GdiplusShutdown(token_);
}

std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(HMODULE module, int id)
{
    // MAKEINTRESOURCEW puts the numeric id in the name form FindResourceW takes.
    return LoadPngResource(module, MAKEINTRESOURCEW(id));
}

std::unique_ptr<Gdiplus::Bitmap> LoadPngResource(HMODULE module, const wchar_t* name)
{
    HRSRC info = FindResourceW(module, name, kPngResourceType);
    if (!info)
        return nullptr;
    HGLOBAL resource = LoadResource(module, info);
    const DWORD size = SizeofResource(module, info);
    const void* data = resource ? LockResource(resource) : nullptr;
    // A missing or empty resource yields nullptr.
    if (!data || size == 0)
        return nullptr;

    // A resource is read-only memory; the stream needs its own movable copy,
    // which it frees on release.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy)
        return nullptr;
    std::memcpy(GlobalLock(copy), data, size);
    GlobalUnlock(copy);
    TComPtr<IStream> stream;
    // On failure the stream never took the memory, so it is freed here; on success TRUE hands it
    // to the stream.
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, stream.Out()))) {
        GlobalFree(copy);
        return nullptr;
    }

    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream.Get()));
    // Damaged data shows up as a null bitmap or a status other than Ok.
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    // The decoded bitmap may keep reading from the stream; a clone owns its pixels.
    std::unique_ptr<Gdiplus::Bitmap> owned(bitmap->Clone(0, 0, static_cast<INT>(bitmap->GetWidth()),
                                                         static_cast<INT>(bitmap->GetHeight()),
                                                         PixelFormat32bppARGB));
    // A failed clone also gives nullptr; the decoded bitmap and then the stream are released on
    // every return.
    if (!owned || owned->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    return owned;
}
