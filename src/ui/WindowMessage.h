#pragma once

#include <windows.h>

#include <string>

// A message box of the main window. A standard dialog that is the main window's
// last active pop-up is ended first with "No", so two questions never stack.
// mainWindow: whose pop-ups are looked at; owner: the message box's owner.
int ShowWindowMessage(HWND mainWindow, HWND owner, const std::string& text, UINT flags,
                      const std::string& caption);
