#include "search/DialogLayout.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>

#include <cstdint>
#include <limits>

namespace DialogLayout {

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t{number} * numerator;
    int64_t quotient = product / denominator;
    const int64_t remainder = product % denominator;
    const int64_t absRemainder = remainder < 0 ? -remainder : remainder;
    const int64_t absDenominator = denominator < 0 ? -int64_t{denominator} : int64_t{denominator};
    if (2 * absRemainder >= absDenominator)
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    if (quotient < std::numeric_limits<int>::min() || quotient > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(quotient);
}

QRect Scaled(const TBaseBounds& bounds, int fontHeight)
{
    return {MulDiv(bounds.Left, fontHeight, BaseFontHeight), MulDiv(bounds.Top, fontHeight, BaseFontHeight),
            MulDiv(bounds.Width, fontHeight, BaseFontHeight), MulDiv(bounds.Height, fontHeight, BaseFontHeight)};
}

QSize Scaled(const QSize& size, int fontHeight)
{
    return {MulDiv(size.width(), fontHeight, BaseFontHeight), MulDiv(size.height(), fontHeight, BaseFontHeight)};
}

int StretchWidths(std::vector<TStretched>& controls, int clientWidth)
{
    const size_t n = controls.size();
    std::vector<int> left(n), right(n), grow(n);
    for (size_t i = 0; i < n; ++i) {
        left[i] = controls[i].Bounds.left();
        right[i] = left[i] + controls[i].Bounds.width();
        grow[i] = std::max(0, controls[i].Needed - controls[i].Bounds.width());
    }
    // How far a point moves: as far as the right edge of the control that
    // ends furthest left of it moved.
    std::vector<int> endShift(n, 0);
    auto shiftAt = [&](int x, size_t except) {
        int shift = 0;
        for (size_t k = 0; k < n; ++k)
            if (k != except && right[k] <= x)
                shift = std::max(shift, endShift[k]);
        return shift;
    };
    // The shifts only grow and are bounded by the sum of the growths, so
    // this ends; for a dialog's few controls it takes a few rounds.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < n; ++i) {
            const int shift = std::max(shiftAt(left[i], i) + grow[i], shiftAt(right[i], i));
            if (shift > endShift[i]) {
                endShift[i] = shift;
                changed = true;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const int newLeft = left[i] + shiftAt(left[i], i);
        controls[i].Bounds.moveLeft(newLeft);
        controls[i].Bounds.setWidth(right[i] + endShift[i] - newLeft);
    }
    return clientWidth + shiftAt(clientWidth, n);
}

int NeededWidth(const QWidget* control)
{
    const QFontMetrics metrics = control->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return metrics.horizontalAdvance(label->text()) + 2 * label->frameWidth() + 2 * label->margin();
    // The style's own size for a check box or radio button: its mark, the
    // gap and the text.
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))
        return control->sizeHint().width();
    // Not the push button's size hint: the style makes every button with a
    // text at least 80 pixels wide, whatever its text needs.
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        const QStyle* style = button->style();
        return metrics.horizontalAdvance(button->text()) + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    }
    // The title sits inside the frame with room on either side.
    if (const auto* group = qobject_cast<const QGroupBox*>(control))
        return metrics.horizontalAdvance(group->title()) + 2 * MulDiv(8, FontHeight(control), BaseFontHeight);
    return 0;
}

int FontHeight(const QWidget* window)
{
    return QFontInfo(window->font()).pixelSize();
}

void SetFontHeight(QWidget* window, int pixels)
{
    QFont font = window->font();
    font.setPixelSize(pixels);
    window->setFont(font);
}

} // namespace DialogLayout
