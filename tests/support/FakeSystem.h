/*
 * Three test doubles for system queries, each answering from public fields that tests set
 * directly. TFakeSystemInfo reports a set Windows version and WOW64 flag. TFakeDrives answers
 * drive questions from a map by root and lists drives in a separate order. TFakeFingerprintSource
 * hands out scripted disk identify blocks, CPUID registers and an adapter address, and records
 * each disk number it is asked for.
 */
#pragma once

#include "base/PathText.h"
#include "platform/Drives.h"
#include "platform/FingerprintSource.h"
#include "platform/SystemInfo.h"

#include <map>
#include <string>
#include <vector>

class TFakeSystemInfo : public ISystemInfo {
public:
    TWindowsVersion WindowsVersion() override { return Version; }
    bool IsWow64() override { return Wow64; }
    // Fixed text; it does not follow the Version field.
    std::string SystemDir() override { return "C:\\Windows\\system32"; }

    TWindowsVersion Version{.Major = 6, .Minor = 1, .ServicePack = 1, .Build = 7601};
    bool Wow64 = false;
};

// Drives by root with their state; a drive missing from the map is not ready.
class TFakeDrives : public IDrives {
public:
    struct TDrive {
        bool Ready = true;
        bool Fixed = true;
        bool Writable = true;
        bool AnswersFreeSpace = true;
        uint64_t Available = 0;
    };

    // Only roots given to Add are listed; entries put straight into Drives are answered but not
    // listed.
    std::vector<std::string> LogicalDrives() override { return Order; }
    bool DriveReady(const std::string& drive) override { return Get(drive).Ready; }
    bool IsFixed(const std::string& drive) override { return Get(drive).Fixed; }
    bool FreeSpace(const std::string& drive, uint64_t& available, uint64_t& total, uint64_t& totalFree) override
    {
        const TDrive d = Get(drive);
        // All three outputs get the same number, and a drive that does not answer reports 0.
        available = d.AnswersFreeSpace ? d.Available : 0;
        total = totalFree = available;
        return d.AnswersFreeSpace;
    }
    // The folder text itself is the lookup key, so only text equal to a stored root finds a drive;
    // any other folder reads as not writable.
    bool IsWritable(const std::string& folder) override { return Get(folder).Writable; }
    std::string WindowsDir() override { return Windows; }

    void Add(const std::string& root, TDrive drive)
    {
        // Adding a root twice lists it twice, while the map keeps the later state.
        Order.push_back(root);
        Drives[root] = drive;
    }

    std::vector<std::string> Order;
    std::map<std::string, TDrive> Drives;
    std::string Windows = "C:\\Windows";

private:
    TDrive Get(const std::string& root)
    {
        const auto it = Drives.find(root);
        return it == Drives.end()
                   ? TDrive{.Ready = false, .Fixed = false, .Writable = false, .AnswersFreeSpace = false}
                   : it->second;
    }
};

// Disks answer IDENTIFY by drive number; the rest as set.
class TFakeFingerprintSource : public IFingerprintSource {
public:
    bool IdentifyDisk(int drive, std::array<uint8_t, 512>& identify) override
    {
        // Every number asked is recorded, including those with no disk.
        Asked.push_back(drive);
        const auto it = Disks.find(drive);
        if (it == Disks.end())
            return false;
        identify = it->second;
        return true;
    }
    bool Cpuid0(uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) override
    {
        eax = Cpu[0];
        ebx = Cpu[1];
        ecx = Cpu[2];
        edx = Cpu[3];
        // The registers are filled even when HasCpuid is false.
        return HasCpuid;
    }
    TAdapterAnswer FirstAdapterAddress(std::array<uint8_t, 6>& address) override
    {
        address = Mac;
        return Adapter;
    }

    // An identify block with the strings stored as ATA words (high byte first), space padded.
    static std::array<uint8_t, 512> IdentifyBlock(const std::string& model, const std::string& revision,
                                                   const std::string& serial)
    {
        std::array<uint8_t, 512> block{};
        const auto put = [&](const std::string& text, int first, int last) {
            std::string padded = text;
            // Pads or cuts the text to the field's byte length; words 10 to 19 hold 20 bytes.
            padded.resize(static_cast<size_t>(2 * (last - first + 1)), ' ');
            for (int w = first; w <= last; ++w) {
                // The first character of each pair goes to the odd byte: "AB" at word 27 gives
                // block[55] = 'A' and block[54] = 'B'.
                block[2 * w + 1] = static_cast<uint8_t>(padded[2 * (w - first)]);
                block[2 * w] = static_cast<uint8_t>(padded[2 * (w - first) + 1]);
            }
        };
        put(serial, 10, 19);
        put(revision, 23, 26);
        put(model, 27, 46);
        return block;
    }

    std::map<int, std::array<uint8_t, 512>> Disks;
    std::vector<int> Asked;
    bool HasCpuid = true;
    uint32_t Cpu[4] = {0, 0, 0, 0}; // EAX, EBX, ECX, EDX
    TAdapterAnswer Adapter = TAdapterAnswer::NoAdapters;
    std::array<uint8_t, 6> Mac{};
};
