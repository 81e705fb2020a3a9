#pragma once

#include <string>

class IFirewallPolicy;

// Whether the firewall lets program (a full path) through: no domain, private
// or public profile in force, or an enabled allow rule for that program in a
// profile in force. A policy that answers E_NOTIMPL (there is no firewall to
// ask) lets it through; any other failure to ask does not.
bool FirewallLetsThrough(IFirewallPolicy& policy, const std::string& program);
