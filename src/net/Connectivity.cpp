/*
 * Builds the probe address from the server setting and judges the probe's answer.
 */
#include "net/Connectivity.h"

std::string ConnectivityProbeUrl(std::string_view server, uint16_t port)
{
    const bool v6 = !server.empty() && server.find(':') != std::string_view::npos && server.front() != '[';
    std::string url = "http://";
    if (v6)
        url += '[';
    url += server;
    if (v6)
        url += ']';
    url += ':';
    url += std::to_string(port);
    url += "/v1/ncsi.txt";
    return url;
}

bool IsReachableStatus(uint32_t status) { return status == 200 || status == 302; }
