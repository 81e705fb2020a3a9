#pragma once

#include <string>

class IDrives;

// The ready, fixed, writable drive with the most bytes available to the
// caller (a later drive wins only with strictly more), as listed ("D:\").
// The Windows drive is considered only when no other drive qualifies.
std::string BestDataDrive(IDrives& drives);
