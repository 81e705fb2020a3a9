#pragma once

#include "ui/controls/ImageCheckBase.h"

// A radio button drawn from a strip of twelve frames; checking it unchecks
// the other radio buttons of its parent.
class TImageRadioButton : public TImageCheckBase {
public:
    TImageRadioButton() : TImageCheckBase(true) {}

    TPicture PngRadioButton;

protected:
    const TPicture& Strip() const override { return PngRadioButton; }
    void Checking() override;
};
