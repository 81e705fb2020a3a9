/*
 * Moves a picture button between its states as mouse and property events arrive. Resting gives the
 * state without the mouse (Disabled, Down or Normal), and events fall back to it. pressed_ links
 * MouseDown to MouseUp. A release counts as a click only inside the button and through Click,
 * which toggles down_ for btDown.
 */
#include "skin/ImageButtonLogic.h"

TButtonState TImageButtonLogic::Resting() const
{
    if (!enabled_)
        return TButtonState::Disabled;
    return ButtonType == TButtonType::btDown && down_ ? TButtonState::Down : TButtonState::Normal;
}

void TImageButtonLogic::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    pressed_ = false;
    state_ = Resting();
}

void TImageButtonLogic::SetDown(bool down)
{
    down_ = ButtonType == TButtonType::btDown && down;
    state_ = Resting();
}

void TImageButtonLogic::MouseEnter()
{
    if (enabled_)
        state_ = TButtonState::Over;
}

void TImageButtonLogic::MouseLeave()
{
    pressed_ = false;
    state_ = Resting();
}

void TImageButtonLogic::MouseDown()
{
    if (!enabled_ || !AllowClick)
        return;
    pressed_ = true;
    state_ = TButtonState::Click;
}

bool TImageButtonLogic::MouseUp(bool inside)
{
    if (!pressed_)
        return false;
    pressed_ = false;
    const bool clicked = inside && Click();
    // If the button was disabled during the press, SetEnabled has already set its picture.
    if (!enabled_)
        return clicked;
    if (ButtonType == TButtonType::btDown && down_)
        state_ = TButtonState::Down;
    else
        state_ = TButtonState::Over;
    if (!inside)
        MouseLeave();
    return clicked;
}

bool TImageButtonLogic::Click()
{
    if (!enabled_ || !AllowClick)
        return false;
    if (ButtonType == TButtonType::btDown)
        down_ = !down_;
    return true;
}
