#include "localmode/LocalAdapters.h"

#include "core/AppConfig.h"
#include "disk/DiskManager.h"
#include "tools/BCDEditClass.h"
#include "tools/OscdimgClass.h"
#include "tools/SevenZipClass.h"

bool TBcdEditLocal::UsesBcdStore()
{
    return bcd_.UsesBcdStore();
}

bool TBcdEditLocal::EntryExists(const std::string& store, const std::string& id)
{
    return bcd_.EntryExists(store, id);
}

bool TBcdEditLocal::CreateEntry(const std::string& store, const std::string& id,
                                const std::string& application, const std::string& description)
{
    std::string named = id;
    return bcd_.CreateEntry(store, named, application, description);
}

bool TBcdEditLocal::SetValue(const std::string& store, const std::string& id, const std::string& name,
                             const std::string& value)
{
    return bcd_.SetValue(store, id, value, name);
}

bool TBcdEditLocal::DeleteValue(const std::string& store, const std::string& id, const std::string& name)
{
    return bcd_.DeleteValue(store, id, name);
}

bool TBcdEditLocal::DeleteEntry(const std::string& store, const std::string& id)
{
    return bcd_.DeleteEntry(store, id);
}

bool TBcdEditLocal::SetDefault(const std::string& store, const std::string& id)
{
    return bcd_.SetDefault(store, id);
}

bool TBcdEditLocal::AddToDisplayOrder(const std::string& store, const std::string& id)
{
    return bcd_.AddToDisplayOrder(store, id);
}

bool TBcdEditLocal::SetTimeout(const std::string& store, int seconds)
{
    return bcd_.SetTimeout(store, seconds);
}

bool TBcdEditLocal::DeleteByDescription(const std::string& store, const std::string& description)
{
    return bcd_.DeleteByDescription(store, description);
}

bool TBcdEditLocal::GetDevice(const std::string& store, const std::string& id, std::string& device)
{
    bcd_.LastError.clear();
    device = bcd_.GetDevice(store, id, true);
    return !(device.empty() && bcd_.LastError.rfind(kBcdNotAHive, 0) == 0);
}

bool TBcdEditLocal::Enumerate(const std::string& store, bool verbose, std::string& text)
{
    // All entries: the ramdisk options are no boot entry.
    return bcd_.Enumerate(store, true, verbose, text);
}

std::string TBcdEditLocal::Error()
{
    return bcd_.LastError;
}

bool TSevenZipLocal::ExtractBoot()
{
    const bool ok = sevenZip_.ExtractBoot();
    error_ = sevenZip_.LastError;
    return ok;
}

bool TSevenZipLocal::ExtractSelectedImages()
{
    const bool ok =
        sevenZip_.ExtractSelectedImages(selectedImages_ ? selectedImages_() : std::vector<std::string>{});
    error_ = sevenZip_.LastError;
    return ok;
}

bool TSevenZipLocal::ExtractDriver(const std::string& folder)
{
    return sevenZip_.ExtractAll(config_.DriverArchive, folder, config_.Services.ArchivePassword, error_);
}

bool TSevenZipLocal::PersonalisationIntact()
{
    return sevenZip_.DefaultsIntact();
}

std::string TOscdimgLocal::LoaderFile()
{
    return oscdimg_.Grldr;
}

bool TOscdimgLocal::Make(bool grldr, const std::string& folder, const std::string& isoFile)
{
    return grldr ? oscdimg_.MakeGrldrIso(folder, isoFile, "") : oscdimg_.MakeUdfIso(folder, isoFile, "");
}

std::string TOscdimgLocal::Error()
{
    return oscdimg_.LastError;
}

bool TSystemBootPartition::Mount(std::string& root)
{
    std::string letter;
    if (!disks_.SystemPartitionLetter(true, letter))
        return false;
    root = letter + "\\";
    return true;
}

void TSystemBootPartition::Unmount()
{
    std::string letter;
    disks_.SystemPartitionLetter(false, letter);
}

bool TSystemBootPartition::Exists()
{
    return disks_.SystemPartition() != nullptr;
}

int TSystemBootPartition::Disk()
{
    return static_cast<int>(disks_.SystemPartitionDisk());
}
