#pragma once

#include "net/XunleiClass.h"

class IFirewallPolicy;
class TAppConfig;
class TProcessRunner;

// The adapter's view of Windows: the engine library loaded after the
// component check, the system's tick count and pauses, file sizes from the
// directory entry. firewall and runner must outlive the adapter.
TXunleiSystem WinXunleiSystem(TAppConfig& config, IFirewallPolicy& firewall, TProcessRunner& runner);
