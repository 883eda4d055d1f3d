// Views, blocks and the status bar: the edited text handed to the document,
// the four view modes, moving between blocks, the edit control's lines and
// the nine status panels.
#include "editor/Frame.h"

#include "lists/Representation.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <QLabel>
#include <QMenu>

#include <cmath>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const ModeNames[4] = {"ﾃｷｽﾄﾓｰﾄﾞ", "ｸﾘｽﾀﾙﾓｰﾄﾞ", "ﾀﾞﾝﾌﾟﾓｰﾄﾞ", "ﾊﾞｲﾅﾘﾓｰﾄﾞ"};

} // namespace

void TFrameForm::RenderBlock(int32_t index)
{
    FEditor->SetText(FDocument.BlockText(index, View()));
}

bool TFrameForm::CommitBlock()
{
    bool storedOtherwise = false;
    if ((FView.Mode == vmText || FView.Mode == vmDump) && FEditor->Modified()) {
        // Where the text does not read as it should, the user decides, with
        // going back to editing as the default; the caret shows the place.
        auto askAbout = [&](int64_t place, TBrokenText kind) {
            const int32_t pos = static_cast<int32_t>(place);
            const int64_t line = FEditor->LineFromChar(pos) + 1 + FDocument.LinesBefore(FDocument.BlockIndex());
            const char* const question =
                kind == TBrokenText::Notation
                    ? "このブロックのバイナリ表記 (~16進数~) が %1 行目で崩れています。\r\n\r\n"
                      "保存すると、崩れていない ~16進数~ はそのバイトに戻し、\r\n"
                      "崩れている所の文字だけを入力されたとおりの文字として保存します。\r\n\r\n"
                      "保存しますか ?\r\n(いいえ: 編集に戻ります)"
                    : "ダンプの形式が %1 行目で崩れているため、そこから後ろを読み取れません。\r\n\r\n"
                      "保存すると、読み取れた所までのデータだけが残り、後ろのデータはなくなります。\r\n\r\n"
                      "保存しますか ?\r\n(いいえ: 編集に戻ります)";
            const int answer = TDialogs::Current().MessageBox(this, U(question).arg(line), U("Kobaru"), mtWarning,
                                                              mbYesNoDefaultNo);
            if (answer == mrYes)
                return true;
            FEditor->SetSelStart(pos);
            FEditor->ScrollCaret();
            UpdateStatus();
            return false;
        };
        const TCommitResult result = FDocument.CommitText(View(), FEditor->Text(), askAbout);
        if (result == TCommitResult::Declined)
            throw EAbort();
        storedOtherwise = result == TCommitResult::StoredAsRead;
        // The window shows what the block now holds, not the text that was
        // read only in part.
        if (storedOtherwise)
            KeepingPlace([this] { RenderBlock(FDocument.BlockIndex()); });
    }
    FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
    FEditor->SetModified(false);
    // The caret now stands in the text shown anew.
    if (storedOtherwise)
        UpdateStatus();
    return FDocument.Modified();
}

void TFrameForm::ShowBlock(int32_t index)
{
    const int32_t count = FDocument.BlockCount();
    const int32_t k = std::clamp(index, 0, count - 1);
    ShowCodePage();
    FDocument.ResetLineCounts();
    // The other blocks are counted as the edit control would show them,
    // without putting them into it; only block k is shown.
    for (int32_t n = 1; n < count; ++n) {
        const int32_t i = (k + n) % count;
        FDocument.SetLineCount(i, FEditor->CountLines(FDocument.BlockText(i, View())));
    }
    FEditor->SetText(FDocument.BlockText(k, View()));
    FDocument.SetLineCount(k, EditorLineCount());
    FEditor->SetModified(false);
}

bool TFrameForm::PrevBlock()
{
    if (FDocument.BlockIndex() < 1)
        return false;
    CommitBlock();
    CheckBinary();
    FDocument.SetBlockIndex(FDocument.BlockIndex() - 1);
    RenderBlock(FDocument.BlockIndex());
    FEditor->SetModified(false);
    FEditor->SetSelStart(std::max(0, FEditor->LineIndex(EditorLineCount() - 1)));
    FEditor->ScrollCaret();
    return true;
}

bool TFrameForm::NextBlock()
{
    if (FDocument.BlockIndex() >= FDocument.BlockCount() - 1)
        return false;
    CommitBlock();
    CheckBinary();
    FDocument.SetBlockIndex(FDocument.BlockIndex() + 1);
    RenderBlock(FDocument.BlockIndex());
    FEditor->SetModified(false);
    return true;
}

void TFrameForm::SetMode(TViewMode mode)
{
    if (FView.Mode == mode)
        return;
    CommitBlock();
    CheckBinary();
    const int64_t oldLength = FEditor->TextLength();
    const bool keepLine = mode == vmBinary;
    int64_t top = keepLine ? TopLine() : TopCharIndex();
    int64_t caret = FEditor->SelStart();
    FView.Mode = mode;
    FStatusPanels[4]->setText(U(ModeNames[mode]));
    FEditor->SetViewOnly(mode == vmCrystal || mode == vmBinary);
    // The Dump view stores only what its hex digits say: a composition in its
    // character column would show text that is never stored.
    FEditor->SetInputMethodText(mode == vmText);
    // Tab stops are set in Text mode only; a size changed meanwhile applies
    // when the text comes back.
    SetTabStops(FView.TabSize);
    ShowBlock(FDocument.BlockIndex());
    const int64_t newLength = FEditor->TextLength();
    if (oldLength != 0 && newLength != 0) {
        top = top * newLength / oldLength;
        caret = caret * newLength / oldLength;
        if (keepLine)
            SetTopLine(static_cast<int32_t>(top));
        else
            SetTopCharIndex(static_cast<int32_t>(top));
        FEditor->SetSelStart(static_cast<int32_t>(caret));
    }
    FEditor->SetModified(false);
    UpdateStatus();
}

void TFrameForm::OptionMenuShow()
{
    QAction* items[4] = {TextViewAction, CrystalViewAction, DumpViewAction, BinaryViewAction};
    for (int m = 0; m < 4; ++m) {
        items[m]->setChecked(m == FView.Mode);
        items[m]->setEnabled(m != FView.Mode);
    }
}

void TFrameForm::DocumentStartClick()
{
    CommitBlock();
    CheckBinary();
    if (FDocument.BlockCount() > 1) {
        FDocument.SetBlockIndex(0);
        RenderBlock(FDocument.BlockIndex());
        FEditor->SetModified(false);
    }
    FEditor->SetSelStart(0);
    FEditor->ScrollCaret();
    UpdateStatus();
}

void TFrameForm::DocumentEndClick()
{
    CommitBlock();
    CheckBinary();
    if (FDocument.BlockCount() > 1) {
        FDocument.SetBlockIndex(FDocument.BlockCount() - 1);
        RenderBlock(FDocument.BlockIndex());
        FEditor->SetModified(false);
    }
    FEditor->SetSelStart(FEditor->TextLength());
    FEditor->ScrollCaret();
    UpdateStatus();
}

void TFrameForm::JumpClick()
{
    CommitBlock();
    CheckBinary();
    FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
    QString value = QString::fromStdString(FJumpLine);
    if (!TDialogs::Current().InputQuery(this, U("ジャンプ"), U("表示行番号"), value))
        return;
    int32_t n = 0;
    if (!TryStrToInt(value.toStdString(), n) || value.trimmed() != value || value.startsWith('$') ||
        value.startsWith('+'))
        n = value.toInt();
    const int64_t total = FDocument.LineTotal();
    n = n > 0 ? static_cast<int32_t>(std::min<int64_t>(n, total)) : 1;
    FJumpLine = std::to_string(n);
    int32_t line = 1, block = 0;
    const std::vector<int32_t>& counts = FDocument.LineCounts();
    for (int32_t j = 0; j < FDocument.BlockCount() && n > 0; ++j) {
        line = n;
        block = j;
        n -= counts[static_cast<size_t>(j)];
    }
    FDocument.SetBlockIndex(block);
    RenderBlock(FDocument.BlockIndex());
    FEditor->SetModified(false);
    SetTopLine(line);
    UpdateStatus();
}

void TFrameForm::FormResize()
{
    KeepingPlace([this] {
        CommitBlock();
        CheckBinary();
        ShowBlock(FDocument.BlockIndex());
    });
    UpdateStatus();
}

void TFrameForm::KeepingPlace(const std::function<void()>& work)
{
    const int32_t start = FEditor->SelStart();
    const int32_t length = FEditor->SelLength();
    const int32_t top = TopCharIndex();
    work();
    SetTopCharIndex(top);
    if (length > 0)
        FEditor->Select(start, length);
    else
        FEditor->SetSelStart(start);
}

// ---- positions ------------------------------------------------------------------------------

int32_t TFrameForm::EditorLineCount()
{
    return FEditor->LineCount();
}

int32_t TFrameForm::CaretLine()
{
    return FEditor->LineFromChar(FEditor->SelStart()) + 1;
}

int32_t TFrameForm::TopLine()
{
    return FEditor->FirstVisibleLine() + 1;
}

void TFrameForm::SetTopLine(int32_t line)
{
    FEditor->SetSelStart(std::max(0, FEditor->LineIndex(EditorLineCount() - 1)));
    const int32_t start = FEditor->LineIndex(line - 1);
    FEditor->SetSelStart(start < 0 ? 0 : start);
}

int32_t TFrameForm::TopCharIndex()
{
    return std::max(0, FEditor->LineIndex(TopLine() - 1));
}

void TFrameForm::SetTopCharIndex(int32_t pos)
{
    SetTopLine(FEditor->LineFromChar(pos) + 1);
}

int32_t TFrameForm::VisibleLineCount()
{
    // The font height in pixels, as the original's negative font height.
    const QFont& font = FEditor->font();
    double fontHeight = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * FEditor->logicalDpiY() / 72.0;
    if (fontHeight <= 0)
        fontHeight = FEditor->fontMetrics().height();
    return static_cast<int32_t>(std::lround(FEditor->viewport()->height() * 75.0 / (fontHeight * 100.0)));
}

// ---- binary check and status --------------------------------------------------------------------

bool TFrameForm::CheckBinary()
{
    const bool binary = FDocument.HasBinaryBlock();
    if (binary && !FDocument.BinaryOperation()) {
        FDocument.SetBinaryOperation(true);
        FSettings.WriteBool("BinaryOperation", true);
    }
    FStatusPanels[5]->setText(binary ? U("ﾊﾞｲﾅﾘﾃﾞｰﾀ") : U("ﾃｷｽﾄﾃﾞｰﾀ"));
    return binary;
}

void TFrameForm::UpdateStatus()
{
    const int32_t caret = FEditor->SelStart();

    const int32_t lineInBlock = FEditor->LineFromChar(caret);
    const int64_t line = lineInBlock + 1 + FDocument.LinesBefore(FDocument.BlockIndex());
    const int32_t column = CaretColumn(std::max(0, FEditor->LineIndex(lineInBlock)), caret) + 1;
    FStatusPanels[0]->setText(QString("%1,%2").arg(line).arg(column));

    FStatusPanels[1]->setText(CaretCharacterCode());

    const bool changed = FDocument.Modified() || ((FView.Mode == vmText || FView.Mode == vmDump) && FEditor->Modified());
    FStatusPanels[2]->setText(changed ? U("変更あり") : QString());

    int64_t size = FDocument.HeldSize();
    size = size > 0 && size < 1024 ? 1 : size / 1024;
    FStatusPanels[6]->setText(QString("%1 KB").arg(size));
    FStatusPanels[7]->setText(FDocument.BCount() != 0
                           ? QString("%1/%2").arg(FDocument.BlockIndex() + 1).arg(FDocument.BlockCount())
                           : U("連続"));

    if (caret != FSearch.StatusCaret) {
        FSearch.FoundPos = 0;
        FSearch.Unheld = false;
        FStatusPanels[8]->setText(PartlyHeldNotice());
        FSearch.StatusCaret = caret;
    } else if (FSearch.Unheld) {
        const QString name = QString::fromLatin1(CodePage::DisplayName(FDocument.CodePage()));
        FStatusPanels[8]->setText(U("検索文字列を %1 で表せません。").arg(name));
    } else if (FSearch.FoundPos == -1) {
        FStatusPanels[8]->setText(U("文字列が見つかりません。"));
    } else {
        FStatusPanels[8]->setText(PartlyHeldNotice());
    }
}
