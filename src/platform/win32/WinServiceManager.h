#pragma once

#include "platform/Services.h"

// The service control manager of this computer.
class TWinServiceManager : public IServiceManager {
public:
    bool StartType(const std::string& service, std::uint32_t& startType) override;
    bool SetStartType(const std::string& service, std::uint32_t startType) override;
};
