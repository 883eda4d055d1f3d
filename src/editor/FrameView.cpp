// Views, blocks and the status bar: the edited text handed to the document,
// the four view modes, moving between blocks, the edit control's lines and
// the nine status panels.
#include "editor/Frame.h"

#include "lists/Representation.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const ModeNames[4] = {"ﾃｷｽﾄﾓｰﾄﾞ", "ｸﾘｽﾀﾙﾓｰﾄﾞ", "ﾀﾞﾝﾌﾟﾓｰﾄﾞ", "ﾊﾞｲﾅﾘﾓｰﾄﾞ"};

// Up to this many bytes in the blocks the window counts every block's lines
// whenever it shows one, as the edit control shows them: that is quick. A
// larger document is counted by the document's scan in the background.
constexpr int64_t CountAtOnceLimit = 1048576;

// The last panel while a large document's lines are counted.
const char* const ScanNoticeStart = "行数を数えています ";

// Where the blocks of the document end: the bytes they cover.
int64_t CoveredBytes(const TDocument& document)
{
    const int32_t last = document.BlockCount() - 1;
    return last < 0 ? 0 : document.BlockStart(last) + document.BlockLength(last);
}

} // namespace

void TFrameForm::RenderBlock(int32_t index)
{
    FEditor->SetText(FDocument.BlockText(index, View()));
}

void TFrameForm::MoveToBlock(int32_t index)
{
    // A block that cannot be read (its file was rewritten under the
    // document) throws here, before the document moves: the shown text is
    // never stored as another block's.
    std::string text = FDocument.BlockText(index, View());
    FDocument.SetBlockIndex(index);
    FEditor->SetText(text);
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
    if (static_cast<size_t>(FDocument.BlockIndex()) < FLines.Wrapped.size())
        FLines.Wrapped[static_cast<size_t>(FDocument.BlockIndex())] = true;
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
    if (CountsAtOnce()) {
        FLines.ScanValid = false;
        FDocument.ResetLineCounts();
        // The other blocks are counted as the edit control would show them,
        // without putting them into it; only block k is shown.
        for (int32_t n = 1; n < count; ++n) {
            const int32_t i = (k + n) % count;
            FDocument.SetLineCount(i, FEditor->CountLines(FDocument.BlockText(i, View())));
        }
        FLines.Wrapped.assign(static_cast<size_t>(count), true);
    } else if (!FLines.ScanValid || FLines.ScannedView != View() || FLines.ScannedWrap != FEditor->WordWrap() ||
               FLines.ScannedCodePage != FDocument.CodePage()) {
        // Only the block shown is read now; the others are counted in the
        // background, edited ones as they are now.
        FDocument.ResetLineCounts();
        RestartScan();
        FLines.Wrapped.assign(static_cast<size_t>(count), false);
    } else if (FEditor->WordWrap()) {
        // Wrapped counts hold for the width and font they were counted at;
        // without word wrap a new width changes no count.
        FLines.Wrapped.assign(static_cast<size_t>(count), false);
    }
    FLines.Wrapped.resize(static_cast<size_t>(count), false);
    FEditor->SetText(FDocument.BlockText(k, View()));
    FDocument.SetLineCount(k, EditorLineCount());
    FLines.Wrapped[static_cast<size_t>(k)] = true;
    FEditor->SetModified(false);
}

bool TFrameForm::CountsAtOnce() const
{
    return CoveredBytes(FDocument) <= CountAtOnceLimit;
}

void TFrameForm::RestartScan()
{
    FDocument.StartScan(View());
    FLines.ScanValid = true;
    FLines.ScannedView = View();
    FLines.ScannedWrap = FEditor->WordWrap();
    FLines.ScannedCodePage = FDocument.CodePage();
    FLines.ScanSeen = std::chrono::steady_clock::now();
    PollScan();
    if (!FDocument.ScanProgress().Finished)
        FScanTimer->start();
}

void TFrameForm::PollScan()
{
    // The count's progress stands in the last panel where it has no notice
    // to show; a notice stays until the caret moves, as always.
    QLabel& last = *FStatusPanels[8];
    const bool counting = last.text().isEmpty() || last.text().startsWith(U(ScanNoticeStart));
    if (!FDocument.ScanProgress().Finished) {
        if (counting)
            last.setText(PartlyHeldNotice());
        return;
    }
    const bool wasRunning = FScanTimer->isActive();
    FScanTimer->stop();
    if (counting)
        last.setText(PartlyHeldNotice());
    if (!wasRunning)
        return;
    // Only the panel: switching the binary notation on changes how the
    // shown text reads back, so that waits for the next block move (the
    // binary check after the shown text is stored).
    FStatusPanels[5]->setText(FDocument.HasBinaryBlock() ? U("ﾊﾞｲﾅﾘﾃﾞｰﾀ") : U("ﾃｷｽﾄﾃﾞｰﾀ"));
    UpdateStatus();
}

QString TFrameForm::ScanNotice() const
{
    const TDocument::TScanProgress p = FDocument.ScanProgress();
    // A count that ends within a moment is not flashed in the panel.
    if (p.Finished || std::chrono::steady_clock::now() - FLines.ScanSeen < std::chrono::milliseconds(400))
        return {};
    const int64_t percent = p.Total > 0 ? std::clamp<int64_t>(p.Done * 100 / p.Total, 0, 99) : 0;
    return U(ScanNoticeStart) + QString("%1%").arg(percent);
}

bool TFrameForm::WaitForScan(const QString& caption)
{
    // Counts known already (of blocks seen or counted before) need no wait
    // for the rest of the scan.
    TDocument::TScanProgress p = FDocument.ScanProgress();
    if (p.Finished || FDocument.LineCountsKnown())
        return true;
    std::unique_ptr<TProgress> progress =
        TDialogs::Current().BeginProgress(this, caption, U("ファイルの終わりまで調べています..."));
    while (!(p = FDocument.ScanProgress()).Finished && !FDocument.LineCountsKnown()) {
        if (!progress->Step(p.Done, p.Total))
            return false;
        // The window is painted meanwhile; the user's keys wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(5);
    }
    PollScan();
    return true;
}

std::optional<int64_t> TFrameForm::KnownLinesBefore(int32_t index)
{
    if (index <= 0 || CountsAtOnce() || !FLines.ScanValid)
        return FDocument.LinesBefore(index);
    if (!FDocument.LineCountsKnown())
        return std::nullopt;
    if (FEditor->WordWrap()) {
        for (int32_t i = 0; i < index; ++i)
            if (static_cast<size_t>(i) >= FLines.Wrapped.size() || !FLines.Wrapped[static_cast<size_t>(i)])
                return std::nullopt;
    }
    return FDocument.LinesBefore(index);
}

bool TFrameForm::CountWrappedUpTo(int64_t n, const QString& caption)
{
    if (!FEditor->WordWrap() || CountsAtOnce())
        return true;
    const int32_t count = FDocument.BlockCount();
    FLines.Wrapped.resize(static_cast<size_t>(count), false);
    std::unique_ptr<TProgress> progress;
    std::vector<int32_t> counts = FDocument.LineCounts();
    int64_t lines = 0;
    for (int32_t i = 0; i < count && lines < n; ++i) {
        if (!FLines.Wrapped[static_cast<size_t>(i)]) {
            if (!progress)
                progress = TDialogs::Current().BeginProgress(this, caption, U("折り返した行数を数えています..."));
            if (!progress->Step(i, count))
                return false;
            const int32_t counted = i == FDocument.BlockIndex() ? EditorLineCount()
                                                                : FEditor->CountLines(FDocument.BlockText(i, View()));
            // A control that cannot measure yet keeps the count without wrap.
            if (counted > 0) {
                FDocument.SetLineCount(i, counted);
                counts[static_cast<size_t>(i)] = counted;
            }
            FLines.Wrapped[static_cast<size_t>(i)] = true;
        }
        lines += counts[static_cast<size_t>(i)];
    }
    return true;
}

bool TFrameForm::PrevBlock()
{
    if (FDocument.BlockIndex() < 1)
        return false;
    CommitBlock();
    CheckBinary();
    MoveToBlock(FDocument.BlockIndex() - 1);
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
    MoveToBlock(FDocument.BlockIndex() + 1);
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
        MoveToBlock(0);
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
    // The line number of the end needs every block's count: the command
    // waits for the scan. Word-wrapped counts are not waited for (some GB
    // take minutes to wrap); the line panel reads "?" until a jump counts them.
    if (!WaitForScan(U("文書の末尾"))) {
        UpdateStatus();
        return;
    }
    if (FDocument.BlockCount() > 1) {
        MoveToBlock(FDocument.BlockCount() - 1);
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
    // Cancelling the wait leaves the window as it was.
    if (!WaitForScan(U("ジャンプ")) || !CountWrappedUpTo(std::max(n, 1), U("ジャンプ"))) {
        UpdateStatus();
        return;
    }
    // The scan's counts are those without word wrap: the block shown is
    // counted as the control shows it.
    FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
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
    MoveToBlock(block);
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
    // Of a large document, the blocks read or scanned so far: the scan's
    // end tells the rest, and no block is read for this.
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
    const std::optional<int64_t> before = KnownLinesBefore(FDocument.BlockIndex());
    const int32_t column = CaretColumn(std::max(0, FEditor->LineIndex(lineInBlock)), caret) + 1;
    // A line number not known yet is a question mark, not a wrong number.
    FStatusPanels[0]->setText(before ? QString("%1,%2").arg(lineInBlock + 1 + *before).arg(column)
                                     : QString("?,%1").arg(column));

    FStatusPanels[1]->setText(CaretCharacterCode());

    const bool changed = FDocument.Modified() || ((FView.Mode == vmText || FView.Mode == vmDump) && FEditor->Modified());
    FStatusPanels[2]->setText(changed ? U("変更あり") : QString());

    FStatusPanels[6]->setText(SizePanelText());
    FStatusPanels[7]->setText(BlockPanelText());

    // The document counts again by itself after a save or a new notation
    // rule: the panel follows that count too.
    if (!FScanTimer->isActive() && !FDocument.ScanProgress().Finished) {
        FLines.ScanSeen = std::chrono::steady_clock::now();
        FScanTimer->start();
        PollScan();
    }

    if (FSearch.Questioned > 0 && !FSearch.QuestionTold) {
        // The typing itself moved the caret: the notice stands from here.
        FSearch.QuestionTold = true;
        FSearch.StatusCaret = caret;
        FStatusPanels[8]->setText(U("?に置換(%1)").arg(FSearch.Questioned));
    } else if (caret != FSearch.StatusCaret) {
        FSearch.FoundPos = 0;
        FSearch.Unheld = false;
        FSearch.Questioned = 0;
        FStatusPanels[8]->setText(PartlyHeldNotice());
        FSearch.StatusCaret = caret;
    } else if (FSearch.Questioned > 0) {
        FStatusPanels[8]->setText(U("?に置換(%1)").arg(FSearch.Questioned));
    } else if (FSearch.Unheld) {
        const QString name = QString::fromLatin1(CodePage::DisplayName(FDocument.CodePage()));
        FStatusPanels[8]->setText(U("検索文字列を %1 で表せません。").arg(name));
    } else if (FSearch.FoundPos == -1) {
        FStatusPanels[8]->setText(U("文字列が見つかりません。"));
    } else {
        FStatusPanels[8]->setText(PartlyHeldNotice());
    }
}

// The whole document's size, in the unit that keeps the number within four
// digits: a 4 GB file reads "4096 MB", not a number wider than its panel.
QString TFrameForm::SizePanelText() const
{
    const int64_t size = FDocument.DocumentSize();
    if (size < int64_t{10000} << 10)
        return QString("%1 KB").arg(size > 0 && size < 1024 ? 1 : size / 1024);
    if (size < int64_t{10000} << 20)
        return QString("%1 MB").arg(size >> 20);
    return QString("%1 GB").arg(size >> 30);
}

// The block shown of all blocks; for a large document also how far into it
// the block ends, so that the last block of any file reads 100%.
QString TFrameForm::BlockPanelText() const
{
    const int32_t count = FDocument.BlockCount();
    const int32_t k = FDocument.BlockIndex();
    if (FDocument.BCount() == 0 && count <= 1)
        return U("連続");
    QString text = QString("%1/%2").arg(k + 1).arg(count);
    const int64_t size = FDocument.DocumentSize();
    if (size > CountAtOnceLimit) {
        const int64_t end = FDocument.BlockStart(k) + FDocument.BlockLength(k);
        text += QString(" %1%").arg(std::clamp<int64_t>(end * 100 / size, 0, 100));
    }
    return text;
}
