#pragma once

#include <cstdint>

// Top-level windows of processes.

// window: an HWND.
bool BringToFront(void* window);
// The first visible, enabled top-level window of the process; nullptr for 0.
void* FindProcessWindow(uint32_t processId);
