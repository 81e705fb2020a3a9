#pragma once

#include "ui/controls/BaseSkin.h"
#include "ui/controls/SkinLabel.h"

// "关于我们": where users find the maker; it has no other function.
class TSupportForm : public TBaseSkin {
public:
    // Created hidden, 480 x 300, centred on owner.
    bool Create(HWND owner);

    static constexpr const wchar_t* kWindowClass = L"TSupportForm";

protected:
    void PaintBackground(Gdiplus::Graphics& g, int width, int height) override;

private:
    TPicture pictures_[3];
    TSkinLabel labels_[3];
};
