#pragma once

#include <cstdint>
#include <string>

// Start types as the service manager numbers them.
inline constexpr std::uint32_t kServiceAutoStart = 2;
inline constexpr std::uint32_t kServiceDemandStart = 3;
inline constexpr std::uint32_t kServiceDisabled = 4;

// The start type of an installed service, by its service name ("VSS").
class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    // False when the service cannot be opened or asked (missing, access refused).
    virtual bool StartType(const std::string& service, std::uint32_t& startType) = 0;
    virtual bool SetStartType(const std::string& service, std::uint32_t startType) = 0;
};
