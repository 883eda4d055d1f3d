// The printer as the printing routines see it: its device capabilities in
// printer pixels, the paper information record derived from them, and a
// canvas that measures and draws Shift-JIS text at the printer's resolution.
//
// Qt's printer paints with its origin at the corner of the page rectangle,
// so the page layout's margins are the unprintable strips: a real (CUPS)
// printer reports its hardware margins there, a PDF printer whatever margins
// its page layout was given.
#pragma once

#include "platform/CodePage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;
class QPrinter;

// The capabilities of the printer device, in printer pixels, as a Windows
// printer reports them (HORZRES, PHYSICALWIDTH, LOGPIXELSX, PHYSICALOFFSETX...).
struct TDeviceCaps {
    int32_t HorzRes = 0;
    int32_t VertRes = 0;
    int32_t PhysicalWidth = 0;
    int32_t PhysicalHeight = 0;
    int32_t LogPixelsX = 0;
    int32_t LogPixelsY = 0;
    int32_t PhysicalOffsetX = 0;
    int32_t PhysicalOffsetY = 0;
    // Percent. Qt passes no scale to the print system, so a printer prints at 100.
    int32_t Scale = 100;
};

struct TPaperInfo {
    int32_t HorzRes = 0;
    int32_t VertRes = 0;
    double PrintWidthMM = 0;
    double PrintHeightMM = 0;
    int32_t PaperWidth = 0;
    int32_t PaperHeight = 0;
    double PaperWidthMM = 0;
    double PaperHeightMM = 0;
    int32_t LogPixelsX = 0;
    int32_t LogPixelsY = 0;
    int32_t OffsetLeft = 0;
    int32_t OffsetTop = 0;
    int32_t OffsetRight = 0;
    int32_t OffsetBottom = 0;
    // Hundredths of an inch, rounded up.
    int32_t MinLeftMargin = 0;
    int32_t MinTopMargin = 0;
    int32_t MinRightMargin = 0;
    int32_t MinBottomMargin = 0;
    double OffsetLeftMM = 0;
    double OffsetTopMM = 0;
    double OffsetRightMM = 0;
    double OffsetBottomMM = 0;
    int32_t Scale = 100;
    // Sheets are painted straight onto the printer (or an image) in printer
    // pixels, so no recorded picture rounds their size: both stay 100.
    int32_t PictureRatioX = 100;
    int32_t PictureRatioY = 100;
    double ScaledPrintWidthMM = 0;
    double ScaledPrintHeightMM = 0;
    double ScaledPaperWidthMM = 0;
    double ScaledPaperHeightMM = 0;
    double ScaledOffsetLeftMM = 0;
    double ScaledOffsetTopMM = 0;
    double ScaledOffsetRightMM = 0;
    double ScaledOffsetBottomMM = 0;
};

TDeviceCaps GetDeviceCaps(const QPrinter& printer);
// The record for these capabilities; a resolution of 0 gives zero millimetres
// and margins rather than a division fault.
TPaperInfo PaperInfoOf(const TDeviceCaps& caps);
TPaperInfo GetPaperInfo(const QPrinter& printer);

// The current printer: the system's default printer when there is one, else
// Qt's PDF printer at its default page, at 600 pixels per inch.
std::unique_ptr<QPrinter> NewCurrentPrinter();
// Qt's PDF printer at its default page and 600 pixels per inch, writing fileName.
std::unique_ptr<QPrinter> NewPdfPrinter(const QString& fileName);

// Measures text, and draws it when it has a painter, in printer pixels: a
// font's point size is turned into pixels at the printer's vertical pixels
// per inch, so a text measured here (on no device at all) has the width it
// gets on the printer and on a preview image painted in printer pixels.
// Glyph hinting is off, because hinted advances depend on the device, and so
// is kerning: a text's width is then the sum of its characters' advances,
// which the canvas keeps once measured, so measuring a row is cheap.
class TPrintCanvas {
public:
    explicit TPrintCanvas(int32_t logPixelsY, QPainter* painter = nullptr);

    void SetFont(const QFont& font);
    // The font at printer resolution (its size in pixels).
    const QFont& Font() const { return FFont; }
    QPainter* Painter() const { return FPainter; }

    // The code page byte texts are read in; Shift-JIS until set.
    void SetCodePage(TCodePageId cp);
    TCodePageId CodePage() const { return FCodePage; }
    // Widths in whole pixels, rounded up; bytes are in the code page, read
    // into characters as CodePage::ToQString reads them.
    int32_t TextWidth(std::string_view bytes);
    int32_t TextWidth(const QString& text);
    // The height of one line of text in the font, the same for every text.
    int32_t TextHeight() const { return FHeight; }
    // Draws with (x, y) the top left corner of the text's line; nothing
    // without a painter.
    void TextOut(int32_t x, int32_t y, std::string_view bytes);
    void TextOut(int32_t x, int32_t y, const QString& text);

    // How many texts were measured since construction.
    int64_t Measurements() const { return FMeasurements; }

private:
    float Advance(uint32_t code, char32_t c);
    float WideAdvance(char32_t c);

    int32_t FLogPixelsY;
    QPainter* FPainter;
    QFont FFont;
    QFontMetricsF FMetrics;
    int32_t FHeight = 0;
    int64_t FMeasurements = 0;
    TCodePageId FCodePage{};
    // By character code (a byte, or lead << 8 | trail) in Shift-JIS and
    // EUC-JP (its three-byte codes aside), by code point below U+10000 in
    // UTF-8; negative: not yet measured.
    std::vector<float> FAdvances;
    // The other characters: UTF-8's from U+10000 on, EUC-JP's three-byte
    // codes and bytes of no character.
    std::unordered_map<char32_t, float> FWideAdvances;
};
