#pragma once

#include "net/xldl/XlFiles.h"

#include <memory>

// The engine's files on Windows (wide-character file calls).
std::shared_ptr<IXlFiles> MakeXlWinFiles();
