#include "editor/Key.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace {

// The client area the list was drawn for; a font with taller or wider
// lines gets more.
constexpr QSize BaseSize(212, 191);
constexpr int Margin = 6;

} // namespace

TKeyForm::TKeyForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("KeyForm");
    setWindowTitle(QString::fromUtf8("主要キーコマンド"));
    QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setFixedSize(BaseSize);
    // Clicked, the window takes the keyboard itself, so that its keys come
    // to it and not to the editor behind.
    setFocusPolicy(Qt::StrongFocus);
    FKeyList = new QLabel(this);
    FKeyList->setObjectName("KeyList");
    QFont bold = font;
    bold.setBold(true);
    FKeyList->setFont(bold);
    FKeyList->move(Margin, Margin);
}

QString TKeyForm::KeyText()
{
    static const char* const lines[] = {
        "印刷プレビュー  Ctrl+P",
        "セルを行頭へ  Ctrl+S",
        "セルを行末へ  Ctrl+K",
        "セル位置から行頭まで削除  Ctrl+U",
        "セル位置から行末まで削除  Ctrl+W",
        "現在行を削除  Ctrl+Y",
        "アンドウ  Ctrl+Z",
        "検索  Ctrl+F",
        "下方向への検索  F3",
        "上方向への検索  Shift+F3",
        "コピー  Ctrl+C",
        "切り取り  Ctrl+X",
        "貼り付け  Ctrl+V",
        "全て選択  Ctrl+A",
        "このフォームの表示/非表示  F2",
    };
    QStringList text;
    for (const char* line : lines)
        text << QString::fromUtf8(line);
    return text.join("\r\n");
}

void TKeyForm::showEvent(QShowEvent* e)
{
    // QLabel breaks lines at LF; the text itself keeps CR LF as it is joined.
    FKeyList->setText(KeyText().replace("\r\n", "\n"));
    FKeyList->adjustSize();
    setFixedSize(std::max(BaseSize.width(), FKeyList->width() + 2 * Margin),
                 std::max(BaseSize.height(), FKeyList->height() + 2 * Margin));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() - frameGeometry().width() - 20, area.height() - frameGeometry().height() - 40);
    }
    QWidget::showEvent(e);
}

// A tool window shares the activation of the window it belongs to, so the
// main window's menu shortcuts would fire from here. Every key is taken
// as this window's own before any shortcut sees it.
bool TKeyForm::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    // Activated by its title bar, the window has no widget with the focus
    // yet; the keys must still come here.
    if (e->type() == QEvent::WindowActivate && !focusWidget())
        setFocus(Qt::ActiveWindowFocusReason);
    return QWidget::event(e);
}

void TKeyForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F2) {
        hide();
        return;
    }
    QWidget::keyPressEvent(e);
}
