#pragma once

#include <string>

// Full path of the running executable, however long.
std::string ExecutablePath();
