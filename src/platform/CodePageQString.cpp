#include "platform/CodePage.h"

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

} // namespace CodePage
