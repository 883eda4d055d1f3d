// Sizes of the find and replace windows. Their controls are placed from base
// values drawn for a 12-pixel font and scaled by the window font's height, so
// the layout grows with the text instead of clipping it.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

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

// Widths that grow a row of controls to what their texts need: each
// control is at least as wide as its bounds and as Needed says, and every
// control that begins at or to the right of the right edge of a control
// that grew moves on by as much, so that controls side by side never come
// to overlap. A control's right edge also moves with the right edges of
// the controls that end under it, so a box that spans the window keeps
// ending with the buttons below it. Returns the client width, grown by the
// same rule.
struct TStretched {
    QRect Bounds;
    int Needed;
};
int StretchWidths(std::vector<TStretched>& controls, int clientWidth);

// The width a control needs to show its whole text in its own font: a
// label, check box, radio button, push button or group box title; 0 for
// anything else (a combo box's text is the user's).
int NeededWidth(const QWidget* control);

// The absolute height in pixels of the window's font.
int FontHeight(const QWidget* window);
// Gives the window's font a character height of the given pixels.
void SetFontHeight(QWidget* window, int pixels);

} // namespace DialogLayout
