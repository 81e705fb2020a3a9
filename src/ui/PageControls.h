#pragma once

#include "ui/controls/ImageButton.h"
#include "ui/logic/PageBoxes.h"

#include <windows.h>

#include <string>
#include <vector>

// What the pages' views share.

// The push button's four pictures, stretched to the button.
void SetButtonPictures(TImageButton& button);
// Fills a drop-down list; selected: -1 for none.
void FillList(HWND list, const std::vector<std::string>& items, int selected);
// Enables or disables every control of the page, the nested ones too.
void EnablePageControls(HWND page, bool enabled);
// A message box owned by the page, through the main window's ShowMessage.
TPageAnswer AskOnPage(HWND page, const std::string& text, const std::string& caption, TPageButtons buttons,
                      TPageIcon icon, bool cancelDefault);
