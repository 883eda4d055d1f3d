#include "search/DialogLayout.h"

#include <QFontInfo>
#include <QWidget>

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
