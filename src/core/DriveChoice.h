#pragma once

#include <string>

class IDrives;

// The first letter C..Z, as "X:", that is not a logical drive or whose drive
// is not ready; "" when there is none. A: and B: are never offered.
std::string FirstFreeDriveLetter(IDrives& drives);

// The ready, fixed, writable drive with the most bytes available to the
// caller (a later drive wins only with strictly more), as listed ("D:\").
// The Windows drive is considered only when no other drive qualifies.
std::string BestDataDrive(IDrives& drives);
