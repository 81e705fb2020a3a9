#pragma once

// The states of a picture button and how mouse and property changes move
// between them; the window only draws the picture of State().

enum class TButtonType { btNone, btDown };
enum class TButtonState { Normal, Over, Click, Down, Disabled };

class TImageButtonLogic {
public:
    TButtonType ButtonType = TButtonType::btNone;
    bool AllowClick = true;

    TButtonState State() const { return state_; }
    bool Down() const { return down_; }
    bool Enabled() const { return enabled_; }

    void SetEnabled(bool enabled);
    // A push button is never down; a disabled button keeps its disabled picture.
    void SetDown(bool down);

    void MouseEnter();
    void MouseLeave();
    void MouseDown();
    // inside: whether the mouse is still over the button. True when this
    // release is a click (the caller then runs the click event).
    bool MouseUp(bool inside);
    // A click from the keyboard or the program: toggles Down of a btDown button.
    // False when clicks are not allowed.
    bool Click();

private:
    TButtonState Resting() const;

    TButtonState state_ = TButtonState::Normal;
    bool down_ = false;
    bool enabled_ = true;
    bool pressed_ = false;
};
