#pragma once

#include <string>
#include <vector>

// Decisions of the message box with options, kept apart from the window so
// they can be tested without one. All sizes are pixels in the dialog's client area.

struct TBoxRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const TBoxRect&) const = default;
};

// One check box of the dialog, from a non-empty check text.
struct TCheckItem {
    std::string Caption;
    std::string Hint;     // text after the first "|", shown as the box's hint
    bool EndsRow = false; // the text held a line break: the next box starts a new row
    bool operator==(const TCheckItem&) const = default;
};

// Boxes for the non-empty (after trimming) check texts, in order; Source holds
// each box's index in the caller's list, so states map back.
struct TCheckItems {
    std::vector<TCheckItem> Items;
    std::vector<size_t> Source;
};
TCheckItems ParseCheckTexts(const std::vector<std::string>& checkTexts);

// Height added below the text for the boxes: 36 when there is any box, plus 24
// for every row break that another box follows.
int CheckExtraHeight(const TCheckItems& checks);

// The standard dialog before any option is applied: icon and text above a
// centred row of buttons, in dialog units of the dialog's font.
struct TBaseDialogInput {
    int AverageCharWidth = 6; // of the dialog's font
    int CharHeight = 13;
    int IconSize = 32; // 0 without an icon
    int TextWidth = 0; // the message measured at most half a screen wide
    int TextHeight = 0;
    std::vector<int> ButtonTextWidths; // caption widths, in creation order
};
struct TDialogLayout {
    int ClientWidth = 0, ClientHeight = 0;
    TBoxRect Icon, Text;
    std::vector<TBoxRect> Buttons; // in creation order
    std::vector<bool> ButtonVisible;
    std::vector<TBoxRect> Checks; // one per TCheckItems::Items entry
};
TDialogLayout LayOutBaseDialog(const TBaseDialogInput& input);

// Applies captions and check boxes to a base layout. captionCount: how many
// buttons get a caption of the caller (the rest are hidden; with none, every
// button keeps its standard caption and stays). checkCaptionWidths: measured
// caption width per box; checkHeight: the height of one box.
TDialogLayout ApplyOptions(TDialogLayout layout, size_t captionCount, const TCheckItems& checks,
                           const std::vector<int>& checkCaptionWidths, int checkHeight);

// "%s(%d)": the caption of a counting button with the seconds left.
std::string CountDownCaption(const std::string& caption, int remaining);

// The count-down of one button: a tick a second until it is pressed.
class TCountDown {
public:
    TCountDown(std::string caption, int countDown);
    std::string Caption() const;
    // One tick; true when the button is to be pressed now (and the count-down ends).
    bool Tick();
    int Elapsed() const { return elapsed_; }
    bool Pressed() const { return pressed_; }

private:
    std::string caption_;
    int countDown_;
    int elapsed_ = 0;
    bool pressed_ = false;
};

// The standard buttons a dialog can have, as a set of flags.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11,
};
using TMsgDlgButtons = unsigned;
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Modal results: the system's IDOK..IDHELP, and three more for the "to all" buttons.
inline constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                     mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

struct TStandardButton {
    TMsgDlgBtn Button;
    int ModalResult;
    std::string Caption; // the standard caption, before the caller's
};
// The buttons of a set in the order a dialog creates them.
std::vector<TStandardButton> StandardButtons(TMsgDlgButtons buttons);
// The title a dialog of this type has when the caller gives none.
std::string DialogTypeTitle(TMsgDlgType type);
// The button that Enter presses: OK, else Yes, else the first.
size_t DefaultButtonIndex(const std::vector<TStandardButton>& buttons);
