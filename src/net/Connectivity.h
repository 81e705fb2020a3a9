#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The connectivity probe fetches a small file from the update server; the
// address and port are settings.
constexpr uint16_t kDefaultUpdateServerPort = 88;

// "http://<server>:<port>/v1/ncsi.txt"; an IPv6 literal gets its brackets.
std::string ConnectivityProbeUrl(std::string_view server, uint16_t port = kDefaultUpdateServerPort);

// The internet counts as reachable when the probe is answered with 200 or 302.
bool IsReachableStatus(uint32_t status);
