/*
 * Asks a firewall policy whether a program may pass. It checks the profiles in force first and
 * then the rules.
 */
#include "net/EngineFirewall.h"

#include "base/Text.h"
#include "platform/FirewallPolicy.h"

#include <vector>

bool FirewallLetsThrough(IFirewallPolicy& policy, const std::string& program)
{
    constexpr std::int32_t kProfiles =
        kFirewallProfileDomain | kFirewallProfilePrivate | kFirewallProfilePublic;
    std::int32_t current = 0;
    std::int32_t result = policy.CurrentProfileTypes(current);
    if (result == kFirewallNotImplemented)
        return true;
    if (result != 0)
        return false;
    // With none of the three profiles in force, no rule can apply and the program passes.
    if ((current & kProfiles) == 0)
        return true;
    std::vector<TFirewallRule> rules;
    result = policy.Rules(rules);
    if (result == kFirewallNotImplemented)
        return true;
    if (result != 0)
        return false;
    // A rule counts only when it is enabled, allows traffic, names the program (case ignored) and
    // covers at least one profile in force.
    for (const TFirewallRule& rule : rules) {
        if ((rule.Profiles & current) != 0 && rule.Enabled && rule.Action == kFirewallActionAllow &&
            SameText(rule.ApplicationName, program))
            return true;
    }
    return false;
}
