#pragma once

#include "platform/FirewallPolicy.h"

#include <string>
#include <vector>

// A firewall policy with the profiles and rules the test sets; either question
// can be made to fail with an HRESULT (wine answers E_NOTIMPL).
class TFakeFirewallPolicy : public IFirewallPolicy {
public:
    std::int32_t CurrentProfileTypes(std::int32_t& types) override
    {
        ++Questions;
        types = Profiles;
        return ProfilesResult;
    }
    std::int32_t Rules(std::vector<TFirewallRule>& rules) override
    {
        ++Questions;
        rules = RuleList;
        return RulesResult;
    }

    std::int32_t Profiles = kFirewallProfilePrivate;
    std::vector<TFirewallRule> RuleList;
    std::int32_t ProfilesResult = 0;
    std::int32_t RulesResult = 0;
    int Questions = 0;
};
