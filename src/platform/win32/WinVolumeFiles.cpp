#include "platform/win32/WinVolumeFiles.h"

#include "platform/win32/WinText.h"

#include <windows.h>

bool TWinVolumeFiles::SetAttributes(const std::string& path, std::uint32_t attributes)
{
    return SetFileAttributesW(Widen(path).c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) != 0;
}

bool TWinVolumeFiles::MoveFileOver(const std::string& source, const std::string& destination)
{
    const std::wstring target = Widen(destination);
    // A read-only file of the same name would refuse to be replaced.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return MoveFileExW(Widen(source).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool TWinVolumeFiles::RemoveEmptyFolder(const std::string& folder)
{
    const std::wstring path = Widen(folder);
    // A read-only or system folder (one that shows an icon) is removed as well.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return RemoveDirectoryW(path.c_str()) != 0;
}

bool TWinVolumeFiles::SetLabel(const std::string& root, const std::string& label)
{
    return SetVolumeLabelW(Widen(root).c_str(), Widen(label).c_str()) != 0;
}
