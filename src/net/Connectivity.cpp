#include "net/Connectivity.h"

std::string ConnectivityProbeUrl(std::string_view server, uint16_t port)
{
    const bool v6 = !server.empty() && server.find(':') != std::string_view::npos && server.front() != '[';
    std::string host = v6 ? "[" + std::string(server) + "]" : std::string(server);
    return "http://" + host + ":" + std::to_string(port) + "/v1/ncsi.txt";
}

bool IsReachableStatus(uint32_t status) { return status == 200 || status == 302; }
