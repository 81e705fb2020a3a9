#pragma once

#include "platform/FirewallPolicy.h"

// The Windows Firewall's policy through "HNetCfg.FwPolicy2". Each call
// initialises COM for its own thread (the worker asks, not the main thread)
// and creates the policy object anew.
class TWinFirewallPolicy : public IFirewallPolicy {
public:
    std::int32_t CurrentProfileTypes(std::int32_t& types) override;
    std::int32_t Rules(std::vector<TFirewallRule>& rules) override;
};
