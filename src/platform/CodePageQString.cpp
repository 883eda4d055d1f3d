/*
 * Qt's side of the conversions: text passes through a UTF-32 string both ways, so the code page
 * sees one element for a character that QString holds as a surrogate pair. The explicit forms hand
 * Shift-JIS to the short forms, which pair bytes by the lead bytes in effect. The two file name
 * functions are built on those short forms, and one checks its result with the other.
 */
#include "platform/CodePage.h"

#include <QFile>
#include <QList>
#include <QString>

namespace CodePage {

QString ToQString(std::string_view bytes)
{
    const std::u32string text = ToUnicode(bytes);
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text, int* unmappable)
{
    const QList<uint> ucs4 = text.toUcs4();
    std::u32string u32(ucs4.begin(), ucs4.end());
    return FromUnicode(u32, unmappable);
}

QString ToQString(TCodePageId cp, std::string_view bytes)
{
    if (cp == TCodePageId::ShiftJis)
        return ToQString(bytes);
    const std::u32string text = ToUnicode(cp, bytes);
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(TCodePageId cp, const QString& text, int* unmappable)
{
    if (cp == TCodePageId::ShiftJis)
        return FromQString(text, unmappable);
    const QList<uint> ucs4 = text.toUcs4();
    std::u32string u32(ucs4.begin(), ucs4.end());
    return FromUnicode(cp, u32, unmappable);
}

std::string FileNameToText(const std::string& fileName)
{
    int unmappable = 0;
    // An empty result therefore means an empty name or one that cannot be held.
    std::string text = FromQString(QFile::decodeName(QByteArray::fromStdString(fileName)), &unmappable);
    // A name that is not the system's encoding decodes to replacement
    // characters; only a text that gives the same bytes back is the name.
    if (unmappable != 0 || TextToFileName(text) != fileName)
        return {};
    return text;
}

std::string TextToFileName(std::string_view text)
{
    return QFile::encodeName(ToQString(text)).toStdString();
}

} // namespace CodePage
