// Sizes of the find and replace windows. Their controls are placed from base
// values drawn for a 12-pixel font and scaled by the window font's height, so
// the layout grows with the text instead of clipping it.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace DialogLayout {

// number * numerator / denominator with a 64-bit product, rounded half away
// from zero; -1 for a zero denominator or a result outside 32 bits, as the
// original platform's MulDiv answers.
int MulDiv(int number, int numerator, int denominator);

// A control's place in base units (font height 12).
struct TBaseBounds {
    int Left;
    int Top;
    int Width;
    int Height;
};

constexpr int BaseFontHeight = 12;

QRect Scaled(const TBaseBounds& bounds, int fontHeight);
QSize Scaled(const QSize& size, int fontHeight);

// The absolute height in pixels of the window's font.
int FontHeight(const QWidget* window);
// Gives the window's font a character height of the given pixels.
void SetFontHeight(QWidget* window, int pixels);

} // namespace DialogLayout
