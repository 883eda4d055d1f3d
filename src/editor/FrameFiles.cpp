// The file commands of the window and the questions they ask: the document
// itself (its blocks, loading and saving) is TDocument.
#include "editor/Frame.h"

#include "config/SettingKeys.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// QString::fromStdString decodes the bytes as UTF-8, the encoding toStdString produces, so names
// taken from the dialogs come back unchanged.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

const char* const OpenFilter = "ﾃｷｽﾄ文書(*.txt)|*.txt|Cﾌﾟﾛｸﾞﾗﾑ(*.c;*.cpp;*.h;*.hpp)|*.c;*.cpp;*.h;*.hpp|"
                               "Pascalﾌﾟﾛｸﾞﾗﾑ(*.pas)|*.pas|HTMLドｷｭﾒﾝﾄ(*.htm;*.html)|*.htm;*.html|"
                               "全てのﾌｧｲﾙ(*.*)|*.*";
// The order of the entries matters: filter indexes count from 1, and ChooseSaveName uses 1 for
// *.txt and 2 for all files.
const char* const SaveFilter = "ﾃｷｽﾄ文書(*.txt)|*.txt|全てのﾌｧｲﾙ(*.*)|*.*";

// Where the blocks of the document end: the bytes they cover.
int64_t CoveredBytes(const TDocument& document)
{
    const int32_t last = document.BlockCount() - 1;
    // The end of the last block is its start plus its length: a last block starting at 1000 with
    // 500 bytes gives 1500. Without blocks the result is 0.
    return last < 0 ? 0 : document.BlockStart(last) + document.BlockLength(last);
}

} // namespace

bool TFrameForm::ConfirmOverwriteChanged(const std::string& fileName)
{
    if (!FDocument.ChangedOnDisk(fileName))
        return true;
    const int answer = TDialogs::Current().MessageBox(
        this, Q(fileName) + U(" は開いた後で他のプログラムによって変更されています。\r\n\r\n上書きしますか ?"),
        U("Kobaru"), mtWarning, mbYesNo);
    return answer == mrYes;
}

bool TFrameForm::ConfirmWriteProtected(const std::string& fileName)
{
    if (!IsWriteProtected(fileName))
        return true;
    // Unlike the question about a changed file, this one has No as its default button.
    const int answer = TDialogs::Current().MessageBox(
        this, Q(fileName) + U(" は書き込みが禁止されています。\r\n\r\n上書きしますか ?"), U("Kobaru"), mtWarning,
        mbYesNoDefaultNo);
    return answer == mrYes;
}

// CommitBlock comes first because FDocument.Save writes what the document holds, not the text of
// the edit control. A refused question throws EAbort, so the callers skip the lines after this
// call: the modified flags, the file name and the caption stay as they were. When the first
// question is refused, the second is not asked.
void TFrameForm::SaveDocument(const std::string& fileName)
{
    CommitBlock();
    CheckBinary();
    if (!ConfirmWriteProtected(fileName) || !ConfirmOverwriteChanged(fileName))
        throw EAbort();
    FDocument.Save(fileName);
}

// The text in the edit control belongs to a block of the old division, so it is committed before
// the document is split anew. The editor still shows the old text on return; Resplit is the
// variant that also shows the new block.
void TFrameForm::SplitAgain(int32_t index)
{
    CommitBlock();
    CheckBinary();
    FDocument.SplitAgain(index);
    // New blocks: their lines are counted anew.
    FLines.ScanValid = false;
}

void TFrameForm::Resplit(int32_t index)
{
    SplitAgain(index);
    // Read after SplitAgain, so that an edit just committed there is counted, and put back as the
    // last step, so that showing the block and updating the status cannot alter it.
    const bool modified = FDocument.Modified();
    ShowBlock(FDocument.BlockIndex());
    FEditor->SetModified(false);
    UpdateStatus();
    FDocument.SetModified(modified);
}

// A save that was stopped while it wrote the file in place left the
// complete new content beside it: offered in place of the file's bytes.
bool TFrameForm::TakeUnfinishedSave(const std::string& fileName)
{
    const std::string copy = UnfinishedSaveCopy(fileName);
    if (copy.empty())
        return false;
    const int answer = TDialogs::Current().MessageBox(
        this,
        Q(fileName) + U(" の前回の保存は終わらないうちに止まりました。\r\n保存しようとした内容は ") + Q(copy) +
            U(" に残っています。\r\n\r\nその内容を開きますか ?\r\n"
              "(いいえ: ファイルを今の内容で開きます。残った内容は次にこのファイルを保存するときに消えます)"),
        U("Kobaru"), mtWarning, mbYesNo);
    if (answer != mrYes)
        return false;
    // The copy stays until a save of the document has put its bytes in the file.
    FDocument.LoadSource(copy);
    return true;
}

void TFrameForm::OpenFile(const std::string& fileName)
{
    // The blocks the loading chooses for a large file are that file's: the
    // user's rules stay as they were, for the dialog and the settings file.
    const int32_t userCount = FDocument.BCount();
    const int32_t userSize = FDocument.BSize();
    FDocument.LoadFile(fileName);
    const bool recovered = TakeUnfinishedSave(fileName);
    // Put back after TakeUnfinishedSave, since that may load a second source.
    FDocument.SetBCount(userCount);
    FDocument.SetBSize(userSize);
    FLines.ScanValid = false;
    // The name is that of the requested file even when the bytes came from the copy, so a later
    // save goes to the file and not to the copy.
    FDocument.SetFileName(fileName);
    CheckBinary();
    // The stored block, caret and top line describe one particular file. Any other file starts at
    // block 0, and its view is not moved.
    const bool remembered = fileName == CodePage::TextToFileName(SettingString("LastFileName"));
    FDocument.SetBlockIndex(remembered ? SettingInteger("LastBIndex") : 0);
    ShowBlock(FDocument.BlockIndex());
    // Of a file read when needed, the block shown is the first one looked
    // at. Shown in the notation already, it is safe to switch the notation
    // on for every block now; a text block waits for its next move.
    if (FDocument.IsBinaryBlock(FDocument.BlockIndex()))
        CheckBinary();
    const int32_t n = FView.TabSizeByExtension ? TabSizeFor(fileName) : FView.TabSize;
    SetTabStops(n);
    FView.TabSize = n;
    FStatusPanels[2]->setText(QString());
    FEditor->SetModified(false);
    // Set after ShowBlock and the tab stops, so that nothing done while opening counts as an edit;
    // recovered content alone leaves the document modified.
    FDocument.SetModified(recovered);
    if (remembered) {
        const int32_t p = SettingInteger("LastSel");
        // The stored caret is a position in the shown block, so its line can be looked up only
        // after ShowBlock.
        const int32_t line = FEditor->LineFromChar(p);
        int32_t top = SettingInteger("LastViewTop");
        if (FView.Mode == vmDump)
            top = static_cast<int32_t>(static_cast<int64_t>(top) * 491 / 100);
        SetTopLine(top);
        // Lines here are 0-based, the top 1-based, as the rule compares them.
        if (top <= line && line < top + VisibleLineCount() - 1)
            FEditor->SetSelStart(p);
    }
    const int64_t held = CoveredBytes(FDocument);
    const int64_t whole = FDocument.DocumentSize();
    if (whole <= held)
        return;
    const QString notice =
        U("注意!! ファイル %1 は %2 KB あるため、\r\n先頭の %3 KB だけを読み込みました。\r\n\r\n"
          "読み込まなかった部分は表示も編集もできませんが、\r\n保存するときはそのまま書き込まれます。")
            .arg(QFile::decodeName(QByteArray::fromStdString(fileName)))
            .arg(whole / 1024)
            .arg(held / 1024);
    TDialogs::Current().MessageBox(this, notice, U("Kobaru"), mtInformation, mbOK);
}

QString TFrameForm::PartlyHeldNotice()
{
    const int64_t held = CoveredBytes(FDocument);
    const int64_t whole = FDocument.DocumentSize();
    // A partly held document takes precedence over the scan notice. With 3 MB held of 5 MB the
    // text shows 3072/5120 KB.
    if (whole > held)
        return U("読込 %1/%2 KB").arg(held / 1024).arg(whole / 1024);
    return ScanNotice();
}

void TFrameForm::SetCaptionFor(const std::string& fileName)
{
    setWindowTitle(U("Kobaru  Version 4.0 - ") + (fileName.empty() ? U("無題") : Q(fileName)));
}

int TFrameForm::AskPartialPrint()
{
    // The question is needed only when there are several blocks and no selection. Otherwise the
    // answer is mrOk at once; the caller has to tell OK, Cancel and All apart.
    if (FDocument.BlockCount() > 1 && FEditor->SelLength() == 0)
        return TDialogs::Current().MessageBox(
            this,
            U("注意!! 現在分割モードで動作中のため\r\nデータの一部分のみを編集しています。\r\n\r\n"
              "このまま一部分のみを印刷しますか。(OK)\r\nそれとも全体を印刷しますか。(すべて)"),
            U("Kobaru"), mtWarning, mbOKCancelAll);
    return mrOk;
}

// ---- commands -------------------------------------------------------------------------------

void TFrameForm::NewClick()
{
    LaunchInstance(FindTextTail());
}

void TFrameForm::OpenClick()
{
    int filterIndex = SettingInteger("OpenFilter");
    QString chosen;
    if (!TDialogs::Current().OpenFileName(this, Q(SettingString("OpenDir")), U(OpenFilter), filterIndex, chosen))
        return;
    const std::string name = chosen.toStdString();
    FSettings.WriteString("OpenDir", QFileInfo(chosen).absolutePath().toStdString());
    FSettings.WriteInteger("OpenFilter", filterIndex);
    // This window takes the file only if its document has no name and CommitBlock returns false.
    // In all other cases a new instance opens it and this document stays. For a named document
    // CommitBlock is not even called.
    if (FDocument.FileName().empty() && !CommitBlock()) {
        OpenFile(name);
        SetCaptionFor(name);
        // The search state refers to positions in the text just replaced.
        FSearch.FoundPos = 0;
        FSearch.Unheld = false;
        FSearch.StatusCaret = 0;
        UpdateStatus();
        return;
    }
    std::vector<std::string> args = ModeSwitch();
    for (const std::string& a : FindTextTail())
        args.push_back(a);
    args.push_back(name);
    LaunchInstance(args);
}

void TFrameForm::SaveClick()
{
    if (FDocument.FileName().empty()) {
        SaveAsClick();
        return;
    }
    // If this throws, the flags below are not cleared and the document still counts as modified.
    SaveDocument(FDocument.FileName());
    FStatusPanels[2]->setText(QString());
    FDocument.SetModified(false);
    FEditor->SetModified(false);
}

// Returns an empty string when the dialog is cancelled; the folder and filter settings are then
// left alone.
std::string TFrameForm::ChooseSaveName()
{
    const std::string& current = FDocument.FileName();
    QString proposal = Q(current);
    int filterIndex = 2;
    if (!current.empty()) {
        // The suffix is compared in lower case: notes.TXT selects filter 1, main.cpp filter 2.
        filterIndex = QFileInfo(proposal).suffix().toLower() == "txt" ? 1 : 2;
    } else {
        // With no remembered folder the proposal goes to the home folder.
        QString folder = Q(SettingString("SaveDir"));
        if (folder.isEmpty())
            folder = QDir::homePath();
        if (!folder.endsWith('/'))
            folder += '/';
        filterIndex = SettingInteger("SaveFilter");
        proposal = folder + (filterIndex == 1 ? U("無題.txt") : U("無題.bin"));
    }
    const QFileInfo info(proposal);
    QString chosen;
    if (!TDialogs::Current().SaveFileName(this, info.absolutePath(), info.fileName(), U(SaveFilter), filterIndex,
                                          chosen))
        return {};
    FSettings.WriteString("SaveDir", QFileInfo(chosen).absolutePath().toStdString());
    FSettings.WriteInteger("SaveFilter", filterIndex);
    std::string target = chosen.toStdString();
    // One trailing dot is dropped: "report." becomes "report". This happens before SaveAsClick
    // checks for an existing file, so the question concerns the name really written.
    if (!target.empty() && target.back() == '.')
        target.pop_back();
    return target;
}

void TFrameForm::SaveAsClick()
{
    const std::string target = ChooseSaveName();
    if (target.empty())
        return;
    if (TDocument::FileSizeOf(target) >= 0 || QFileInfo::exists(Q(target))) {
        const int answer = TDialogs::Current().MessageBox(
            this, Q(target) + U(" は既に存在します。\r\n\r\n上書きしますか ?"), U("Kobaru"), mtWarning, mbYesNo);
        if (answer != mrYes)
            return;
    }
    SaveDocument(target);
    FDocument.SetModified(false);
    FEditor->SetModified(false);
    FStatusPanels[2]->setText(QString());
    // The new name is taken over after the save has succeeded; a refused or failed save leaves the
    // document under its former name.
    FDocument.SetFileName(target);
    SetCaptionFor(target);
}

void TFrameForm::RefreshClick()
{
    KeepingPlace([this] { Resplit(FDocument.BlockIndex()); });
    // Resplit has already updated the status, but inside KeepingPlace; this call shows the state
    // after that has finished.
    UpdateStatus();
}

// ---- settings ------------------------------------------------------------------------------

void TFrameForm::SettingReset(const char* name, TValueKind kind, const Exception& e)
{
    const std::string failure = FSettings.ReadFailure(name, kind);
    FSettingResets.push_back(failure.empty() ? e.Message() : failure);
    if (const TSettingKey* key = FindSettingKey(name))
        FSettings.WriteString(key->Name, key->FirstValue);
    // A command may read several keys (printing reads eight): the user is
    // told about all of them together once the command is done.
    if (!FStartingUp && FSettingResets.size() == 1)
        QMetaObject::invokeMethod(
            this, [this] { RunCommand([this] { ReportSettingResets(); }); }, Qt::QueuedConnection);
}

void TFrameForm::ReportSettingResets()
{
    if (FSettingResets.empty())
        return;
    QString text = U("設定ファイルの次の項目を読めなかったため、初期値に戻しました。\r\n");
    for (const std::string& m : FSettingResets)
        text += "\r\n" + QString::fromStdString(m);
    // Emptied before the message box opens: a key that fails while it is open starts a new list
    // and so queues its own report.
    FSettingResets.clear();
    TDialogs::Current().MessageBox(this, text, U("Kobaru"), mtWarning, mbOK);
}

// Callers get a number even when the stored value cannot be read: the key's first value, or 0 for
// an unknown name. The two readers below follow the same pattern.
int32_t TFrameForm::SettingInteger(const char* name)
{
    try {
        return FSettings.ReadInteger(name);
    } catch (const Exception& e) {
        SettingReset(name, TValueKind::Integer, e);
        const TSettingKey* key = FindSettingKey(name);
        return key ? StrToInt(key->FirstValue) : 0;
    }
}

bool TFrameForm::SettingBool(const char* name)
{
    try {
        return FSettings.ReadBool(name);
    } catch (const Exception& e) {
        SettingReset(name, TValueKind::Boolean, e);
        const TSettingKey* key = FindSettingKey(name);
        // The first value counts as true only when spelled exactly "True"; an unknown name gives
        // false.
        return key && key->FirstValue == "True";
    }
}

std::string TFrameForm::SettingString(const char* name)
{
    try {
        return FSettings.ReadString(name);
    } catch (const Exception& e) {
        SettingReset(name, TValueKind::String, e);
        const TSettingKey* key = FindSettingKey(name);
        return key ? std::string(key->FirstValue) : std::string();
    }
}
