#pragma once

#include "net/xldl/XlFiles.h"

#include <memory>

// The engine's files natively: Windows paths on drives mapped to host folders
// (platform/posix/HostPaths.h).
std::shared_ptr<IXlFiles> MakeXlHostFiles();
