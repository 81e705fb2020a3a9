/*
 * Gives access to RCDATA resources embedded in the running executable and writes them out to
 * files. ProgramResources returns one function-local static TWinResources. Has and Extract look a
 * name up through Find in the main module, which is why the module handle passed is null.
 */
#include "platform/Resources.h"

#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

#include <windows.h>

namespace {

class TWinResources : public IResources {
public:
    bool Has(const std::string& name) override { return Find(name) != nullptr; }

    bool Extract(const std::string& name, const std::string& file) override
    {
        HRSRC info = Find(name);
        HGLOBAL loaded = info ? LoadResource(nullptr, info) : nullptr;
        const void* data = loaded ? LockResource(loaded) : nullptr;
        const DWORD size = info ? SizeofResource(nullptr, info) : 0;
        if (!data)
            return false;
        const std::wstring path = Widen(file);
        BOOL ok = FALSE;
        DWORD written = 0;
        {
            // The handle lives only inside this block, so the file is closed before DeleteFileW
            // below tries to remove a short or failed write.
            TWinHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!handle.Valid())
                return false;
            ok = WriteFile(handle.Get(), data, size, &written, nullptr);
        }
        if (ok && written == size)
            return true;
        DeleteFileW(path.c_str()); // a part-written component would only fail its check later
        return false;
    }

private:
    static HRSRC Find(const std::string& name)
    {
        return FindResourceW(nullptr, Widen(name).c_str(), MAKEINTRESOURCEW(10)); // RT_RCDATA
    }
};

} // namespace

IResources& ProgramResources()
{
    static TWinResources resources;
    return resources;
}
