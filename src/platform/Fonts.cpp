/*
 * Empties both substitution lists before filling them, because insertSubstitutions appends to what
 * is already there and earlier entries would be tried first.
 */
#include "platform/Fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

void RegisterJapaneseFonts()
{
    const QString gothic = QString::fromUtf8("ＭＳ ゴシック");
    const QString pGothic = QString::fromUtf8("ＭＳ Ｐゴシック");
    QFont::removeSubstitutions(gothic);
    QFont::removeSubstitutions(pGothic);
    QFont::insertSubstitutions(gothic, {"IPAGothic", "Noto Sans Mono CJK JP", "VL Gothic"});
    QFont::insertSubstitutions(pGothic, {"IPAPGothic", "Noto Sans CJK JP", "VL PGothic"});
}
