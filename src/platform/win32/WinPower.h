#pragma once

// Restarts Windows: the shutdown privilege of this process is enabled first,
// and without it nothing happens. Never called by a test.
bool RestartWindows();
