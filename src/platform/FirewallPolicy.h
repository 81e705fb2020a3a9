#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The Windows Firewall's policy ("HNetCfg.FwPolicy2"): its rules and the
// profile types now in force. Each call answers S_OK (0) or the failing HRESULT.
constexpr std::int32_t kFirewallProfileDomain = 1;
constexpr std::int32_t kFirewallProfilePrivate = 2;
constexpr std::int32_t kFirewallProfilePublic = 4;
constexpr std::int32_t kFirewallActionAllow = 1;
constexpr std::int32_t kFirewallNotImplemented = static_cast<std::int32_t>(0x80004001u); // E_NOTIMPL

struct TFirewallRule {
    std::string ApplicationName; // full path of the program; "" for a rule about no program
    std::int32_t Profiles = 0;
    bool Enabled = false;
    std::int32_t Action = 0;
};

class IFirewallPolicy {
public:
    virtual ~IFirewallPolicy() = default;
    virtual std::int32_t CurrentProfileTypes(std::int32_t& types) = 0;
    virtual std::int32_t Rules(std::vector<TFirewallRule>& rules) = 0;
};
