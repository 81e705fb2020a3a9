/*
 * Unchecks each sibling image radio button; FromHandle and the cast skip this button, other
 * controls and foreign windows.
 */
#include "ui/controls/ImageRadioButton.h"

void TImageRadioButton::Checking()
{
    for (HWND sibling = GetWindow(handle_, GW_HWNDFIRST); sibling;
         sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        if (sibling == handle_)
            continue;
        if (auto* other = dynamic_cast<TImageRadioButton*>(TSkinControl::FromHandle(sibling)))
            other->SetChecked(false);
    }
}
