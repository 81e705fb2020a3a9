#pragma once

#include <string>

// Adjusts a privilege of this process; out error: the system's message on failure.
bool EnablePrivilege(const std::string& name, bool enable, std::string* error = nullptr);
