// The document's code page in the window: the Option menu's 文字ｺｰﾄﾞ items
// that take the same bytes in another code page, the code page's status
// panel, the character code panel, and the code page a file opens in as
// the command line and the settings choose it.
#include "editor/Frame.h"

#include "editor/TabConvert.h"
#include "lists/Representation.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QEvent>
#include <QLayout>
#include <QMenu>

#include <algorithm>
#include <optional>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

struct TCodePageItem {
    TCodePageId Id;
    const char* Name;
    const char* Caption;
};

const TCodePageItem CodePageItems[] = {
    {TCodePageId::ShiftJis, "ShiftJisAction", "ｼﾌﾄJIS(&S)"},
    {TCodePageId::Utf8, "Utf8Action", "UTF-8(&U)"},
    {TCodePageId::EucJp, "EucJpAction", "EUC-JP(&E)"},
};

// The widest text the character code panel shows in a code page, so that
// the panel keeps its width while the caret moves.
QString WidestCharacterCode(TCodePageId cp)
{
    switch (cp) {
    case TCodePageId::Utf8:
        return U("\xE3\x81\x82: U+10FFFF");
    case TCodePageId::EucJp:
        return U("\xE3\x81\x82: 8FFEFE");
    case TCodePageId::ShiftJis:
        break;
    }
    return U("\xE3\x81\x82: 82A0");
}

// The character code panel's width in Shift-JIS, its width of old.
constexpr int CharacterCodePanelWidth = 62;

// The notices of the last panel come and go, and at the window's first
// width a long one needs the room of the code page's panel: while it does,
// that panel steps aside, and it is back when the notice fits beside it.
class TNoticeRoom : public QObject {
public:
    TNoticeRoom(QWidget* row, QLabel* notice, QLabel* codePage)
        : QObject(row), FRow(row), FNotice(notice), FCodePage(codePage)
    {
        row->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == FRow && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize))
            Fit();
        return false;
    }

private:
    void Fit()
    {
        const QString text = FNotice->text();
        const int needed = text.isEmpty() ? 0
                                          : FNotice->fontMetrics().horizontalAdvance(text) + 2 * FNotice->frameWidth() +
                                                2 * FNotice->margin() + 2;
        const int spacing = FRow->layout() ? FRow->layout()->spacing() : 0;
        const int codePage = FCodePage->sizeHint().width() + spacing;
        const int room = FNotice->width() + (FCodePage->isVisible() ? codePage : 0);
        const bool show = needed + codePage <= room;
        if (show == FCodePage->isVisible())
            return;
        FCodePage->setVisible(show);
        if (FRow->layout())
            FRow->layout()->activate();
    }

    QWidget* FRow;
    QLabel* FNotice;
    QLabel* FCodePage;
};

} // namespace

void TFrameForm::WatchNoticeRoom(QWidget* row)
{
    new TNoticeRoom(row, FStatusPanels[8], FStatusPanels[9]);
}

void TFrameForm::CreateCodePageMenu()
{
    CodePageMenu = OptionMenu->addMenu(U("文字ｺｰﾄﾞ(&K)"));
    CodePageMenu->setObjectName("CodePageMenu");
    auto* group = new QActionGroup(CodePageMenu);
    for (const TCodePageItem& item : CodePageItems) {
        QAction* action = CodePageMenu->addAction(U(item.Caption));
        action->setObjectName(item.Name);
        action->setCheckable(true);
        group->addAction(action);
        const TCodePageId id = item.Id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand([this, id] { ReopenInCodePage(id); }); });
    }
    connect(CodePageMenu, &QMenu::aboutToShow, this, [this] { RunCommand([this] { CodePageMenuShow(); }); });
}

void TFrameForm::CodePageMenuShow()
{
    for (const TCodePageItem& item : CodePageItems)
        if (QAction* action = CodePageMenu->findChild<QAction*>(QString::fromLatin1(item.Name)))
            action->setChecked(item.Id == FDocument.CodePage());
}

namespace {

// Where a view's text stands for its bytes one way, the byte of a text
// position in the block, and back: the Text view (the bytes themselves, or
// their notation) and the Binary view (a character for each byte). Elsewhere
// nothing: the Dump and Crystal views keep a place by its share.
std::optional<int64_t> ByteOfTextPos(TViewMode view, bool notation, TCodePageId cp, std::string_view text, int64_t pos)
{
    if (view != vmText && view != vmBinary)
        return std::nullopt;
    const std::string_view before = text.substr(0, static_cast<size_t>(std::clamp<int64_t>(pos, 0, static_cast<int64_t>(text.size()))));
    if (view == vmText && notation)
        return static_cast<int64_t>(TextToDataKeeping(before, cp).Bytes.size());
    return static_cast<int64_t>(before.size());
}

int64_t TextPosOfByte(TViewMode view, bool notation, bool dataOption, TCodePageId cp, std::string_view bytes,
                      int64_t offset)
{
    // A byte inside a character is taken at the character's start.
    const size_t end = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(bytes.size())));
    size_t start = 0;
    while (start < end) {
        const size_t next = start + static_cast<size_t>(std::max(1, CodePage::CharLength(cp, bytes, start)));
        if (next > end)
            break;
        start = next;
    }
    if (view == vmText && notation) {
        std::string text;
        DataToNotation(bytes.substr(0, start), dataOption, text, cp);
        return static_cast<int64_t>(text.size());
    }
    return static_cast<int64_t>(start);
}

} // namespace

void TFrameForm::ReopenInCodePage(TCodePageId cp)
{
    if (cp == FDocument.CodePage()) {
        CodePageMenuShow();
        return;
    }
    // The edits of the block shown go into the document first: the bytes it
    // then holds are what is taken in the other code page, none of them
    // changed by that.
    CommitBlock();
    CheckBinary();
    const bool modified = FDocument.Modified();
    const int64_t oldLength = FEditor->TextLength();
    int64_t top = TopCharIndex();
    int64_t caret = FEditor->SelStart();
    // The caret stays at its byte where the view tells it: the next key
    // typed goes where it went before.
    const int32_t oldBlock = FDocument.BlockIndex();
    std::optional<int64_t> caretByte =
        ByteOfTextPos(View(), FDocument.ShownAsNotation(oldBlock), FDocument.CodePage(), FEditor->Text(), caret);
    if (caretByte)
        *caretByte += FDocument.BlockStart(oldBlock);
    // The blocks are cut anew by the code page's characters; the bytes stay.
    FDocument.Reinterpret(cp);
    FDocument.SetModified(modified);
    FEditor->SetCodePage(FDocument.CodePage());
    if (caretByte) {
        // An edge may have moved past the caret's byte.
        int32_t block = FDocument.BlockIndex();
        while (block > 0 && FDocument.BlockStart(block) > *caretByte)
            --block;
        while (block + 1 < FDocument.BlockCount() &&
               FDocument.BlockStart(block) + FDocument.BlockLength(block) < *caretByte)
            ++block;
        FDocument.SetBlockIndex(block);
    }
    ShowBlock(FDocument.BlockIndex());
    const int64_t newLength = FEditor->TextLength();
    if (caretByte) {
        const int32_t block = FDocument.BlockIndex();
        const int64_t pos = TextPosOfByte(View(), FDocument.ShownAsNotation(block), FDocument.DataOption(),
                                          FDocument.CodePage(), FDocument.BlockBytes(block),
                                          *caretByte - FDocument.BlockStart(block));
        if (oldLength != 0 && newLength != 0)
            SetTopCharIndex(static_cast<int32_t>(top * newLength / oldLength));
        FEditor->SetSelStart(static_cast<int32_t>(pos));
        FEditor->ScrollCaret();
    } else if (oldLength != 0 && newLength != 0) {
        // The same bytes are other characters now: the places are kept by the
        // share of the block before them, as a change of the view keeps them.
        top = top * newLength / oldLength;
        caret = caret * newLength / oldLength;
        SetTopCharIndex(static_cast<int32_t>(top));
        FEditor->SetSelStart(static_cast<int32_t>(caret));
    }
    FEditor->SetModified(false);
    CheckBinary();
    ShowCodePage();
    UpdateStatus();
}

void TFrameForm::ChooseCodePage(std::optional<TCodePageId> choice, const std::vector<std::string>& unknown)
{
    for (const std::string& name : unknown)
        TDialogs::Current().MessageBox(
            this,
            U("/K%1 は文字ｺｰﾄﾞの名前ではないため、この指定は使いません。\r\n"
              "/Ksjis、/Kutf8、/Keucjp のどれかを指定してください。")
                .arg(QString::fromLocal8Bit(name.c_str())),
            U("Kobaru"), mtInformation, mbOK);
    if (choice)
        FCodePageChoice = choice;
    FDocument.SetCodePageChoice(FCodePageChoice);
    // The untitled document the window starts with is text of the chosen
    // code page too, until a file opens in its own.
    if (FCodePageChoice && FDocument.FileName().empty() && FEditor->TextLength() == 0 &&
        *FCodePageChoice != FDocument.CodePage()) {
        FDocument.SetCodePage(*FCodePageChoice);
        ShowCodePage();
    }
}

std::vector<std::string> TFrameForm::CodePageSwitch() const
{
    if (!FCodePageChoice)
        return {};
    return {"/K" + std::string(CodePage::SwitchName(*FCodePageChoice))};
}

void TFrameForm::ShowCodePage()
{
    const TCodePageId cp = FDocument.CodePage();
    FEditor->SetCodePage(cp);
    SyncSearchCodePage();
    FStatusPanels[9]->setText(QString::fromUtf8(CodePage::DisplayName(cp)));
    QLabel& code = *FStatusPanels[1];
    const int needed = code.fontMetrics().horizontalAdvance(WidestCharacterCode(cp)) + 2 * code.frameWidth() + 6;
    code.setMinimumWidth(std::max(CharacterCodePanelWidth, needed));
}

int32_t TFrameForm::CaretColumn(int32_t lineStart, int32_t caret) const
{
    const TCodePageId cp = FDocument.CodePage();
    if (cp == TCodePageId::ShiftJis || caret <= lineStart)
        return caret - lineStart;
    const std::string_view text(FEditor->Text());
    const auto end = static_cast<size_t>(std::min<int64_t>(caret, static_cast<int64_t>(text.size())));
    int32_t columns = 0;
    for (auto i = static_cast<size_t>(lineStart); i < end;) {
        const auto length = static_cast<size_t>(std::max(1, CodePage::CharLength(cp, text, i)));
        columns += CharColumns(cp, text.substr(i, length));
        i += length;
    }
    return columns;
}

// "あ: 82A0", " A: 41", "  : 0D" in Shift-JIS and EUC-JP (a three-byte EUC-JP
// code has six digits); "あ: U+3042", " A: U+0041" in UTF-8. A character one
// column wide stands after a blank, a wide one in place of both; a byte that
// is no character shows as a byte, two digits, in every code page.
QString TFrameForm::CaretCharacterCode() const
{
    const std::string& text = FEditor->Text();
    const auto caret = static_cast<size_t>(std::clamp(FEditor->SelStart(), 0, FEditor->TextLength()));
    if (caret >= text.size())
        return U("  : ");
    const TCodePageId cp = FDocument.CodePage();
    const auto length = static_cast<size_t>(std::max(1, CodePage::CharLength(cp, text, caret)));
    const std::string_view character = std::string_view(text).substr(caret, length);
    const auto first = static_cast<unsigned char>(character[0]);
    QString code;
    if (cp == TCodePageId::Utf8 && !(length == 1 && first >= 0x80)) {
        code = QString("U+%1").arg(static_cast<uint>(CodePage::Decode(cp, character)), 4, 16, QChar('0')).toUpper();
    } else {
        for (const char b : character)
            code += QString("%1").arg(static_cast<unsigned char>(b), 2, 16, QChar('0')).toUpper();
    }
    QString shown;
    if (length == 1 && first <= 32)
        shown = U("  ");
    else if (CharColumns(cp, character) >= 2)
        shown = CodePage::ToQString(cp, character);
    else
        shown = U(" ") + CodePage::ToQString(cp, character);
    return shown + U(": ") + code;
}
