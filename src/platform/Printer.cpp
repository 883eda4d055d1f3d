/*
 * Describes a printer's sheet in pixels, millimetres and hundredths of an inch, makes QPrinter
 * objects, and measures and draws text for printing. A QPrinter is first read into TDeviceCaps,
 * from which PaperInfoOf derives the rest by arithmetic alone. TPrintCanvas keeps one font, its
 * metrics and a cache of character widths; SetFont and SetCodePage empty that cache, since its
 * entries hold for one font and one code page. TextWidth sums cached widths for bytes, while a
 * QString is measured whole.
 */
#include "platform/Printer.h"

#include "platform/CodePage.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace {

constexpr double MillimetresPerInch = 25.4;
constexpr int32_t PdfResolution = 600;

// A resolution of zero gives 0 instead of a division by zero; 300 pixels at 600 dpi give 12.7.
double ToMM(int32_t pixels, int32_t dpi)
{
    return dpi > 0 ? static_cast<double>(pixels) / dpi * MillimetresPerInch : 0.0;
}

// Hundredths of an inch, rounded up, so that a margin of this value is
// never inside the strip.
int32_t MinMargin(int32_t strip, int32_t dpi)
{
    if (dpi <= 0)
        return 0;
    // Widened to 64 bits before the multiplication, which could overflow 32. A strip of 100 pixels
    // at 600 dpi is 10000 / 600 = 16 with a remainder, so 17.
    const int64_t scaled = static_cast<int64_t>(strip) * 100;
    return static_cast<int32_t>(scaled / dpi + (scaled % dpi != 0 ? 1 : 0));
}

int32_t Round(qreal value)
{
    return static_cast<int32_t>(std::lround(value));
}

} // namespace

// Offsets are the distance from the paper's corner to the printable area's corner. Scale is not
// read from the printer and keeps the value TDeviceCaps starts with.
TDeviceCaps GetDeviceCaps(const QPrinter& printer)
{
    TDeviceCaps caps;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    caps.HorzRes = printer.width();
    caps.VertRes = printer.height();
    caps.PhysicalWidth = Round(paper.width());
    caps.PhysicalHeight = Round(paper.height());
    caps.LogPixelsX = printer.logicalDpiX();
    caps.LogPixelsY = printer.logicalDpiY();
    caps.PhysicalOffsetX = Round(page.left() - paper.left());
    caps.PhysicalOffsetY = Round(page.top() - paper.top());
    return caps;
}

TPaperInfo PaperInfoOf(const TDeviceCaps& caps)
{
    TPaperInfo info;
    info.HorzRes = caps.HorzRes;
    info.VertRes = caps.VertRes;
    info.LogPixelsX = caps.LogPixelsX;
    info.LogPixelsY = caps.LogPixelsY;
    info.PrintWidthMM = ToMM(caps.HorzRes, caps.LogPixelsX);
    info.PrintHeightMM = ToMM(caps.VertRes, caps.LogPixelsY);
    info.PaperWidth = caps.PhysicalWidth;
    info.PaperHeight = caps.PhysicalHeight;
    info.PaperWidthMM = ToMM(caps.PhysicalWidth, caps.LogPixelsX);
    info.PaperHeightMM = ToMM(caps.PhysicalHeight, caps.LogPixelsY);
    info.OffsetLeft = caps.PhysicalOffsetX;
    info.OffsetTop = caps.PhysicalOffsetY;
    // The far strips are what remains of the sheet: 5000 pixels of paper with 4800 printable and
    // 120 on the left leave 80 on the right.
    info.OffsetRight = caps.PhysicalWidth - caps.HorzRes - caps.PhysicalOffsetX;
    info.OffsetBottom = caps.PhysicalHeight - caps.VertRes - caps.PhysicalOffsetY;
    info.MinLeftMargin = MinMargin(info.OffsetLeft, caps.LogPixelsX);
    info.MinTopMargin = MinMargin(info.OffsetTop, caps.LogPixelsY);
    info.MinRightMargin = MinMargin(info.OffsetRight, caps.LogPixelsX);
    info.MinBottomMargin = MinMargin(info.OffsetBottom, caps.LogPixelsY);
    info.OffsetLeftMM = ToMM(info.OffsetLeft, caps.LogPixelsX);
    info.OffsetTopMM = ToMM(info.OffsetTop, caps.LogPixelsY);
    info.OffsetRightMM = ToMM(info.OffsetRight, caps.LogPixelsX);
    info.OffsetBottomMM = ToMM(info.OffsetBottom, caps.LogPixelsY);
    info.Scale = caps.Scale;
    // Scale is a percentage, so 50 halves the millimetre values below; pixel values and minimum
    // margins stay unscaled.
    const double scale = info.Scale / 100.0;
    info.ScaledPrintWidthMM = scale * info.PrintWidthMM;
    info.ScaledPrintHeightMM = scale * info.PrintHeightMM;
    info.ScaledPaperWidthMM = scale * info.PaperWidthMM;
    info.ScaledPaperHeightMM = scale * info.PaperHeightMM;
    info.ScaledOffsetLeftMM = scale * info.OffsetLeftMM;
    info.ScaledOffsetTopMM = scale * info.OffsetTopMM;
    info.ScaledOffsetRightMM = scale * info.OffsetRightMM;
    info.ScaledOffsetBottomMM = scale * info.OffsetBottomMM;
    return info;
}

TPaperInfo GetPaperInfo(const QPrinter& printer)
{
    return PaperInfoOf(GetDeviceCaps(printer));
}

std::unique_ptr<QPrinter> NewCurrentPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Without a default printer the output becomes PDF, so callers still get a usable page
    // geometry at a fixed resolution.
    if (QPrinterInfo::defaultPrinter().isNull() || printer->outputFormat() == QPrinter::PdfFormat) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(PdfResolution);
    }
    return printer;
}

std::unique_ptr<QPrinter> NewPdfPrinter(const QString& fileName)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(PdfResolution);
    printer->setOutputFileName(fileName);
    return printer;
}

// --- TPrintCanvas -----------------------------------------------------------

TPrintCanvas::TPrintCanvas(int32_t logPixelsY, QPainter* painter)
    : FLogPixelsY(logPixelsY), FPainter(painter), FMetrics(FFont)
{
}

void TPrintCanvas::SetFont(const QFont& font)
{
    FFont = font;
    // Points become device pixels, 12 points at 600 dpi giving 100, and never less than 1. A font
    // set in pixels reports a point size of -1 and keeps its size.
    if (font.pointSizeF() > 0)
        FFont.setPixelSize(std::max(1, Round(font.pointSizeF() * FLogPixelsY / 72.0)));
    FFont.setHintingPreference(QFont::PreferNoHinting);
    // Byte strings are measured by adding up single characters, which matches the drawn text only
    // if no pair is moved closer together.
    FFont.setKerning(false);
    FMetrics = QFontMetricsF(FFont);
    FHeight = static_cast<int32_t>(std::ceil(FMetrics.height()));
    // -1 marks a width not measured yet; there is one slot for each 16-bit code.
    FAdvances.assign(0x10000, -1.0f);
    FWideAdvances.clear();
    if (FPainter != nullptr)
        FPainter->setFont(FFont);
}

void TPrintCanvas::SetCodePage(TCodePageId cp)
{
    if (cp == FCodePage)
        return;
    FCodePage = cp;
    // The cache's index is the code page's character code.
    FAdvances.assign(0x10000, -1.0f);
    FWideAdvances.clear();
}

// Caches by character instead of by code, for characters that have no slot of their own in
// FAdvances.
float TPrintCanvas::WideAdvance(char32_t c)
{
    const auto found = FWideAdvances.find(c);
    if (found != FWideAdvances.end())
        return found->second;
    const auto advance = static_cast<float>(FMetrics.horizontalAdvance(QString::fromUcs4(&c, 1)));
    FWideAdvances.emplace(c, advance);
    return advance;
}

int32_t TPrintCanvas::TextWidth(const QString& text)
{
    ++FMeasurements;
    return static_cast<int32_t>(std::ceil(FMetrics.horizontalAdvance(text)));
}

// The code picks the slot and c is what gets measured on first use. The code must be below 0x10000
// and FAdvances already filled, as there is no bounds check.
float TPrintCanvas::Advance(uint32_t code, char32_t c)
{
    float& advance = FAdvances[code];
    if (advance < 0)
        advance = static_cast<float>(FMetrics.horizontalAdvance(QString::fromUcs4(&c, 1)));
    return advance;
}

int32_t TPrintCanvas::TextWidth(std::string_view bytes)
{
    ++FMeasurements;
    // Covers a canvas measured before SetFont or SetCodePage has filled the cache.
    if (FAdvances.empty())
        FAdvances.assign(0x10000, -1.0f);
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    double width = 0;
    if (FCodePage != TCodePageId::ShiftJis) {
        // A byte of no character is measured alone, as it is shown.
        const bool euc = FCodePage == TCodePageId::EucJp;
        for (size_t i = 0; i < n;) {
            if (d[i] < 0x80) {
                width += Advance(d[i], d[i]);
                ++i;
                continue;
            }
            // A1..FE A1..FE is always one EUC-JP character (the common case of
            // kana and kanji), known without the full rule.
            const bool pair = euc && i + 1 < n && d[i] >= 0xA1 && d[i] != 0xFF && d[i + 1] >= 0xA1 && d[i + 1] != 0xFF;
            // At least one byte is taken even when CharLength finds no character, otherwise the
            // loop would never advance.
            const int length = pair ? 2 : std::max(1, CodePage::CharLength(FCodePage, bytes, i));
            const std::string_view character = bytes.substr(i, static_cast<size_t>(length));
            i += static_cast<size_t>(length);
            // EUC-JP's two-byte codes index the cache by their bytes, as
            // Shift-JIS does, so that a measured character is not decoded again.
            if (euc && length == 2) {
                // Bytes A4 A2 give slot 0xA4A2.
                const uint32_t code = static_cast<uint32_t>(static_cast<unsigned char>(character[0])) << 8 |
                                      static_cast<unsigned char>(character[1]);
                if (FAdvances[code] < 0)
                    Advance(code, CodePage::Decode(FCodePage, character));
                width += FAdvances[code];
                continue;
            }
            const char32_t c = CodePage::Decode(FCodePage, character);
            // In EUC-JP the slots above 7F belong to byte pairs, so a character of another length
            // goes to the map, where its code point cannot clash with them. For other code pages
            // the code point itself is the slot, if it fits in 16 bits.
            width += !euc && c < 0x10000 ? Advance(c, c) : WideAdvance(c);
        }
        // A sum of 100.0004 gives 100, while 100.3 gives 101.
        return static_cast<int32_t>(std::ceil(width - 1e-3));
    }
    for (size_t i = 0; i < n;) {
        // A lead byte at the end of the text, or without a valid trail byte after it, falls
        // through and is measured as a single byte. A pair such as 82 A0 uses slot 0x82A0.
        if (i + 1 < n && CodePage::IsLeadByte(d[i]) && CodePage::IsTrailByte(d[i + 1])) {
            width += Advance(static_cast<uint32_t>(d[i]) << 8 | d[i + 1], CodePage::DecodePair(d[i], d[i + 1]));
            i += 2;
        } else {
            width += Advance(d[i], CodePage::DecodeSingle(d[i]));
            ++i;
        }
    }
    // Advances are fractions of a pixel; a sum that is whole up to rounding
    // noise stays that whole number.
    return static_cast<int32_t>(std::ceil(width - 1e-3));
}

// y is the top of the line, whereas drawText expects the baseline, hence the added ascent. Without
// a painter the canvas only measures.
void TPrintCanvas::TextOut(int32_t x, int32_t y, const QString& text)
{
    if (FPainter != nullptr)
        FPainter->drawText(QPointF(x, y + FMetrics.ascent()), text);
}

// Decodes with the current code page, so SetCodePage must match the bytes before they are measured
// or drawn.
void TPrintCanvas::TextOut(int32_t x, int32_t y, std::string_view bytes)
{
    if (FPainter != nullptr)
        TextOut(x, y, CodePage::ToQString(FCodePage, bytes));
}
