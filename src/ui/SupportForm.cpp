#include "ui/SupportForm.h"

#include "res/ResourceIds.h"
#include "ui/logic/MainTexts.h"

namespace {

constexpr int kWidth = 480, kHeight = 300;
constexpr int kTile = 84;    // the pictures' size
constexpr int kColumn = 150; // each picture and its label share a column
constexpr int kTileTop = 84;
constexpr int kLabelTop = kTileTop + kTile + 12;

int ColumnLeft(int index)
{
    return (kWidth - 3 * kColumn) / 2 + index * kColumn;
}

} // namespace

bool TSupportForm::Create(HWND owner)
{
    if (!TBaseSkin::Create(kWindowClass, kSupportCaption, owner, kWidth, kHeight))
        return false;
    btnMenu.SetVisible(false);
    btnMin.SetVisible(false);
    PlaceButtons();

    // Centred on the owner, yet inside the work area.
    RECT ownerRect{}, work{};
    if (owner && GetWindowRect(owner, &ownerRect)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        int x = ownerRect.left + (ownerRect.right - ownerRect.left - kWidth) / 2;
        int y = ownerRect.top + (ownerRect.bottom - ownerRect.top - kHeight) / 2;
        x = std::max<int>(work.left, std::min<int>(x, work.right - kWidth));
        y = std::max<int>(work.top, std::min<int>(y, work.bottom - kHeight));
        SetWindowPos(handle_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    const int ids[3] = {IDP_SUPPORT_FOLLOW, IDP_SUPPORT_TUTORIALS, IDP_SUPPORT_GROUP};
    const char* texts[3] = {kSupportFollow, kSupportTutorials, kSupportGroup};
    for (int i = 0; i < 3; ++i) {
        pictures_[i] = LoadPicture(ids[i]);
        TSkinLabel& label = labels_[i];
        label.FontSize = 10;
        label.Alignment = TTextAlign::Center;
        if (!label.Create(handle_, texts[i], ColumnLeft(i), kLabelTop, kColumn, 24))
            return false;
        label.SetColour(FontColor);
    }
    return true;
}

void TSupportForm::PaintBackground(Gdiplus::Graphics& g, int width, int height)
{
    TBaseSkin::PaintBackground(g, width, height);
    for (int i = 0; i < 3; ++i)
        if (pictures_[i])
            g.DrawImage(pictures_[i].get(), ColumnLeft(i) + (kColumn - kTile) / 2, kTileTop, kTile, kTile);
}
