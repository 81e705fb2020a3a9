/*
 * Maps a check box or radio look to one of the twelve picture frames, and maps a click to the next
 * check state.
 */
#include "skin/CheckFrames.h"

int CheckFrame(const TCheckLook& look)
{
    int state = static_cast<int>(look.State);
    if (look.Radio && state == 2)
        state = 0;
    int sub = 0;
    if (!look.Enabled)
        sub = 3;
    else if (look.Pressed && look.Over)
        sub = look.Radio ? 1 : 2;
    else if (look.Over)
        sub = 1;
    // Example: a checked box, pressed with the mouse over it, gives 4 x 1 + 2 = 6.
    return 4 * state + sub;
}

TCheckState ClickedState(TCheckState state, bool radio, bool readOnly)
{
    if (readOnly)
        return state;
    if (radio)
        return TCheckState::Checked;
    return state == TCheckState::Checked ? TCheckState::Unchecked : TCheckState::Checked;
}
