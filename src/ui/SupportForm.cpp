/*
 * Builds the support dialog, a skinned window without menu or minimise buttons. It has three
 * pictures painted into the background and a centred label under each, all in three equal columns
 * centred on the window.
 */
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
    // Worked: (480 - 450) / 2 = 15, so the columns start at 15, 165 and 315.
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

    CentreOnOwner(owner);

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
