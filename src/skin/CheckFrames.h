#pragma once

// Frame of a check box or radio button picture: twelve equal frames side by
// side, frame = 4 x state + sub-state.

enum class TCheckState { Unchecked = 0, Checked = 1, Mixed = 2 };

inline constexpr int kCheckFrameCount = 12;

struct TCheckLook {
    TCheckState State = TCheckState::Unchecked;
    bool Enabled = true;
    bool Over = false;    // mouse inside
    bool Pressed = false; // left button held down on it
    bool Radio = false;   // radio buttons have neither a mixed state nor a pressed picture
};

int CheckFrame(const TCheckLook& look);

// The state after a click: a check box toggles (mixed becomes checked), a
// radio button becomes checked; read-only boxes keep their state.
TCheckState ClickedState(TCheckState state, bool radio, bool readOnly);
