// Views, blocks and the status bar: storing the edited text back into its
// block, the four view modes, moving between blocks, the position
// operations and the nine status panels.
#include "editor/Frame.h"

#include "lists/Representation.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <QLabel>
#include <QMenu>

#include <cmath>
#include <numeric>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const ModeNames[4] = {"ﾃｷｽﾄﾓｰﾄﾞ", "ｸﾘｽﾀﾙﾓｰﾄﾞ", "ﾀﾞﾝﾌﾟﾓｰﾄﾞ", "ﾊﾞｲﾅﾘﾓｰﾄﾞ"};

} // namespace

std::string TFrameForm::BlockText(int32_t index) const
{
    switch (FMode) {
    case 1:
        return InfoList1.GetItemCrystal(index);
    case 2:
        return InfoList1.GetItemDump(index);
    case 3:
        return InfoList1.GetItemBinary(index);
    default:
        return InfoList1.GetItemText(index);
    }
}

void TFrameForm::RenderBlock(int32_t index)
{
    FEditor->SetText(BlockText(index));
}

bool TFrameForm::CommitBlock()
{
    bool storedOtherwise = false;
    if ((FMode == 0 || FMode == 2) && FEditor->Modified()) {
        const std::string& text = FEditor->Text();
        // Where the text does not read as it should, the user decides, with
        // going back to editing as the default; the caret shows the place.
        auto askAbout = [&](int64_t place, const char* question) {
            const int32_t pos = static_cast<int32_t>(place);
            int64_t line = FEditor->LineFromChar(pos) + 1;
            for (int32_t i = 0; i < FBlockIndex; ++i)
                line += FLineCounts[static_cast<size_t>(i)];
            const int answer = TDialogs::Current().MessageBox(this, U(question).arg(line), U("Kobaru"), mtWarning,
                                                              mbYesNoDefaultNo);
            if (answer == mrYes)
                return;
            FEditor->SetSelStart(pos);
            FEditor->ScrollCaret();
            UpdateStatus();
            throw EAbort();
        };
        if (FMode == 0) {
            if (InfoList1.BinaryOperation() || InfoList1.IsNotation(FBlockIndex)) {
                const TNotationReading reading = TextToDataKeeping(text);
                if (reading.Broken >= 0) {
                    askAbout(reading.Broken,
                             "このブロックのバイナリ表記 (~16進数~) が %1 行目で崩れています。\r\n\r\n"
                             "保存すると、崩れていない ~16進数~ はそのバイトに戻し、\r\n"
                             "崩れている所の文字だけを入力されたとおりの文字として保存します。\r\n\r\n"
                             "保存しますか ?\r\n(いいえ: 編集に戻ります)");
                    storedOtherwise = true;
                }
                InfoList1.Replace(FBlockIndex, TInfoBlock{reading.Bytes.data(),
                                                          static_cast<int32_t>(reading.Bytes.size()), {}});
            } else {
                InfoList1.SetItemText(FBlockIndex, text);
            }
        } else {
            const int64_t stop = DumpStopOffset(text);
            if (stop >= 0) {
                askAbout(stop, "ダンプの形式が %1 行目で崩れているため、そこから後ろを読み取れません。\r\n\r\n"
                               "保存すると、読み取れた所までのデータだけが残り、後ろのデータはなくなります。\r\n\r\n"
                               "保存しますか ?\r\n(いいえ: 編集に戻ります)");
                storedOtherwise = true;
            }
            InfoList1.SetItemDump(FBlockIndex, text);
        }
        FModified = true;
        // The window shows what the block now holds, not the text that was
        // read only in part.
        if (storedOtherwise)
            KeepingPlace([this] { RenderBlock(FBlockIndex); });
    }
    FLineCounts[static_cast<size_t>(FBlockIndex)] = EditorLineCount();
    FEditor->SetModified(false);
    // The caret now stands in the text shown anew.
    if (storedOtherwise)
        UpdateStatus();
    return FModified;
}

void TFrameForm::ShowBlock(int32_t index)
{
    const int32_t k = std::clamp(index, 0, FBlockCount - 1);
    FLineCounts.assign(static_cast<size_t>(FBlockCount), 1);
    // The other blocks are counted as the edit control would show them,
    // without putting them into it; only block k is shown.
    for (int32_t n = 1; n < FBlockCount; ++n) {
        const int32_t i = (k + n) % FBlockCount;
        FLineCounts[static_cast<size_t>(i)] = FEditor->CountLines(BlockText(i));
    }
    FEditor->SetText(BlockText(k));
    FLineCounts[static_cast<size_t>(k)] = EditorLineCount();
    FEditor->SetModified(false);
}

bool TFrameForm::PrevBlock()
{
    if (FBlockIndex < 1)
        return false;
    CommitBlock();
    CheckBinary();
    --FBlockIndex;
    RenderBlock(FBlockIndex);
    FEditor->SetModified(false);
    FEditor->SetSelStart(std::max(0, FEditor->LineIndex(EditorLineCount() - 1)));
    FEditor->ScrollCaret();
    return true;
}

bool TFrameForm::NextBlock()
{
    if (FBlockIndex >= FBlockCount - 1)
        return false;
    CommitBlock();
    CheckBinary();
    ++FBlockIndex;
    RenderBlock(FBlockIndex);
    FEditor->SetModified(false);
    return true;
}

void TFrameForm::SetMode(int32_t mode)
{
    if (FMode == mode)
        return;
    CommitBlock();
    CheckBinary();
    const int64_t oldLength = FEditor->TextLength();
    const bool keepLine = mode == 3;
    int64_t top = keepLine ? TopLine() : TopCharIndex();
    int64_t caret = FEditor->SelStart();
    FMode = mode;
    Panels[4]->setText(U(ModeNames[mode]));
    FEditor->SetViewOnly(mode == 1 || mode == 3);
    // The Dump view stores only what its hex digits say: a composition in its
    // character column would show text that is never stored.
    FEditor->SetInputMethodText(mode == 0);
    // Tab stops are set in Text mode only; a size changed meanwhile applies
    // when the text comes back.
    SetTabStops(FTabSize);
    ShowBlock(FBlockIndex);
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
        items[m]->setChecked(m == FMode);
        items[m]->setEnabled(m != FMode);
    }
}

void TFrameForm::DocumentStartClick()
{
    CommitBlock();
    CheckBinary();
    if (FBlockCount > 1) {
        FBlockIndex = 0;
        RenderBlock(FBlockIndex);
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
    if (FBlockCount > 1) {
        FBlockIndex = FBlockCount - 1;
        RenderBlock(FBlockIndex);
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
    FLineCounts[static_cast<size_t>(FBlockIndex)] = EditorLineCount();
    QString value = QString::fromStdString(FJumpLine);
    if (!TDialogs::Current().InputQuery(this, U("ジャンプ"), U("表示行番号"), value))
        return;
    int32_t n = 0;
    if (!TryStrToInt(value.toStdString(), n) || value.trimmed() != value || value.startsWith('$') ||
        value.startsWith('+'))
        n = value.toInt();
    const int64_t total = std::accumulate(FLineCounts.begin(), FLineCounts.end(), int64_t{0});
    n = n > 0 ? static_cast<int32_t>(std::min<int64_t>(n, total)) : 1;
    FJumpLine = std::to_string(n);
    int32_t line = 1, block = 0;
    for (int32_t j = 0; j < FBlockCount && n > 0; ++j) {
        line = n;
        block = j;
        n -= FLineCounts[static_cast<size_t>(j)];
    }
    FBlockIndex = block;
    RenderBlock(FBlockIndex);
    FEditor->SetModified(false);
    SetTopLine(line);
    UpdateStatus();
}

void TFrameForm::FormResize()
{
    KeepingPlace([this] {
        CommitBlock();
        CheckBinary();
        ShowBlock(FBlockIndex);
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

int32_t TFrameForm::ToDocumentPos(int32_t pos)
{
    int64_t result = std::clamp(pos, 0, std::max(0, FEditor->TextLength() - 1));
    for (int32_t i = 0; i < FBlockIndex; ++i)
        result += static_cast<int64_t>(BlockText(i).size());
    return static_cast<int32_t>(result);
}

int32_t TFrameForm::DocumentTextLength()
{
    int64_t total = 0;
    for (int32_t i = 0; i < FBlockCount; ++i)
        total += static_cast<int64_t>(BlockText(i).size());
    return static_cast<int32_t>(total);
}

int32_t TFrameForm::FirstBlockTextLength()
{
    return static_cast<int32_t>(BlockText(0).size());
}

int32_t TFrameForm::ToBlockPos(int32_t pos)
{
    int64_t q = std::clamp<int64_t>(pos, 0, std::max(0, DocumentTextLength() - 1));
    int64_t position = 0;
    for (int32_t i = 0; i < FBlockCount && q >= 0; ++i) {
        position = q;
        q -= static_cast<int64_t>(BlockText(i).size());
    }
    return static_cast<int32_t>(position);
}

int32_t TFrameForm::BlockOfPos(int32_t pos)
{
    int64_t q = std::clamp<int64_t>(pos, 0, std::max(0, DocumentTextLength() - 1));
    int32_t block = 0;
    for (int32_t i = 0; i < FBlockCount && q >= 0; ++i) {
        block = i;
        q -= static_cast<int64_t>(BlockText(i).size());
    }
    return block;
}

// ---- binary check and status --------------------------------------------------------------------

bool TFrameForm::CheckBinary()
{
    bool binary = false;
    for (int32_t i = 0; i < FBlockCount && !binary; ++i)
        binary = InfoList1.IsBinary(i);
    if (binary && !InfoList1.BinaryOperation()) {
        InfoList1.SetBinaryOperation(true);
        Parameter1.WriteBool("BinaryOperation", true);
    }
    Panels[5]->setText(binary ? U("ﾊﾞｲﾅﾘﾃﾞｰﾀ") : U("ﾃｷｽﾄﾃﾞｰﾀ"));
    return binary;
}

void TFrameForm::UpdateStatus()
{
    const int32_t caret = FEditor->SelStart();
    const std::string& text = FEditor->Text();
    const std::string two = text.substr(static_cast<size_t>(std::min<int32_t>(caret, FEditor->TextLength())), 2);

    const int32_t lineInBlock = FEditor->LineFromChar(caret);
    int64_t line = lineInBlock + 1;
    for (int32_t i = 0; i < FBlockIndex; ++i)
        line += FLineCounts[static_cast<size_t>(i)];
    const int32_t column = caret - std::max(0, FEditor->LineIndex(lineInBlock)) + 1;
    Panels[0]->setText(QString("%1,%2").arg(line).arg(column));

    // The character at the caret and its code: "あ: 82A0", " A: 41", "  : 0D".
    std::string panel = "  : ";
    if (!two.empty()) {
        if (two.size() == 2 && TextByteType(two, 1) == mbLeadByte) {
            panel = two + ": " + Format("%02X%02X", static_cast<unsigned char>(two[0]), static_cast<unsigned char>(two[1]));
        } else {
            const auto b = static_cast<unsigned char>(two[0]);
            if (b > 32)
                panel[1] = static_cast<char>(b);
            panel += Format("%02X", b);
        }
    }
    Panels[1]->setText(CodePage::ToQString(panel));

    const bool changed = FModified || ((FMode == 0 || FMode == 2) && FEditor->Modified());
    Panels[2]->setText(changed ? U("変更あり") : QString());

    int64_t size = InfoList1.Size();
    size = size > 0 && size < 1024 ? 1 : size / 1024;
    Panels[6]->setText(QString("%1 KB").arg(size));
    Panels[7]->setText(FBCount != 0 ? QString("%1/%2").arg(FBlockIndex + 1).arg(FBlockCount) : U("連続"));

    if (caret != FSearch.StatusCaret) {
        FSearch.FoundPos = 0;
        Panels[8]->setText(PartlyHeldNotice());
        FSearch.StatusCaret = caret;
    } else if (FSearch.FoundPos == -1) {
        Panels[8]->setText(U("文字列が見つかりません。"));
    } else {
        Panels[8]->setText(PartlyHeldNotice());
    }
}
