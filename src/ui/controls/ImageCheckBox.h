#pragma once

#include "ui/controls/ImageCheckBase.h"

// A check box drawn from a strip of twelve frames (unchecked, checked, mixed
// x normal, over, pressed, disabled).
class TImageCheckBox : public TImageCheckBase {
public:
    TImageCheckBox() : TImageCheckBase(false) {}

    TPicture PngCheckBox;
    bool ReadOnly = false;   // clicks leave the state alone
    bool EndElipsis = false; // an ellipsis ends a caption that does not fit

protected:
    const TPicture& Strip() const override { return PngCheckBox; }
    bool ReadOnlyNow() const override { return ReadOnly; }
    bool EllipsisNow() const override { return EndElipsis; }
};
