// The document: splitting a file into blocks, the large-file rule, opening,
// saving and re-splitting, and the file commands.
#include "editor/Frame.h"

#include "config/SettingKeys.h"
#include "lists/Representation.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"
#include "platform/Stream.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <sys/stat.h>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

const char* const OpenFilter = "ﾃｷｽﾄ文書(*.txt)|*.txt|Cﾌﾟﾛｸﾞﾗﾑ(*.c;*.cpp;*.h;*.hpp)|*.c;*.cpp;*.h;*.hpp|"
                               "Pascalﾌﾟﾛｸﾞﾗﾑ(*.pas)|*.pas|HTMLドｷｭﾒﾝﾄ(*.htm;*.html)|*.htm;*.html|"
                               "全てのﾌｧｲﾙ(*.*)|*.*";
const char* const SaveFilter = "ﾃｷｽﾄ文書(*.txt)|*.txt|全てのﾌｧｲﾙ(*.*)|*.*";

bool DiskState(const std::string& fileName, int64_t& size, int64_t& time)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        return false;
    size = st.st_size;
    time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

int64_t TFrameForm::FileSizeOf(const std::string& fileName)
{
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

void TFrameForm::LoadBlocks(TStream& stream)
{
    stream.SetPosition(0);
    const int64_t size = stream.Size();
    InfoList1.Clear();
    FLoadedEnd = 0;
    if (size == 0) {
        InfoList1.AddText("", "");
        FBlockCount = 1;
        FBlockIndex = 0;
        return;
    }
    FBlockCount = FBCount;
    FBlockSize = FBSize;
    FBlockIndex = 0;
    const int64_t quotient = size / FBSize + (size % FBSize != 0 ? 1 : 0);
    if (FBCount == 0) {
        FBlockCount = 1;
        if (size > INT32_MAX - 8)
            throw Exception(Format("Illegal data size %lld", static_cast<long long>(size)));
        FBlockSize = static_cast<int32_t>(size);
    } else if (FBCount < 0) {
        // Below -1 only a hand-edited settings file can ask; it is taken as -1.
        FBlockCount = static_cast<int32_t>(quotient);
    } else {
        FBlockCount = static_cast<int32_t>(std::min<int64_t>(quotient, FBCount));
    }
    std::string buffer;
    for (int32_t i = 0; i < FBlockCount; ++i) {
        buffer.assign(static_cast<size_t>(FBlockSize) + 4, '\0');
        int64_t k = stream.Read(buffer.data(), FBlockSize);
        if (i < FBlockCount - 1 && k > 0) {
            const std::string_view read(buffer.data(), static_cast<size_t>(k));
            if (buffer[static_cast<size_t>(k) - 1] == '\r' || StrByteType(read, k - 1) == mbLeadByte)
                k += stream.Read(buffer.data() + k, 1);
        }
        InfoList1.Add(TInfoBlock{buffer.data(), static_cast<int32_t>(k), std::to_string(i)});
    }
    FLoadedEnd = stream.Position();
}

void TFrameForm::LoadFile(const std::string& fileName)
{
    FWholeFile = true;
    const int64_t size = FileSizeOf(fileName);
    if (size < 0)
        return;
    if (size > 1048576) {
        FBSize = 262144;
        FBCount = 1048576 / 262144;
    }
    TFileStream stream(fileName);
    LoadBlocks(stream);
    FDroppedTail.clear();
    if (InfoList1.Size() < size)
        FWholeFile = false;
    RememberDiskState(fileName);
}

void TFrameForm::RememberDiskState(const std::string& fileName)
{
    if (!DiskState(fileName, FDiskSize, FDiskTime))
        FDiskSize = -1;
}

// Writes the blocks and then what the blocks do not hold: bytes a re-split
// dropped, and the part of a partly loaded file that was never read, taken
// from that file. So a partly loaded document is never shortened by saving.
void TFrameForm::WriteDocument(TStream& stream)
{
    stream.WriteBuffer(InfoList1.Data(), InfoList1.Size());
    if (FWholeFile)
        return;
    stream.WriteBuffer(FDroppedTail);
    const std::string& source = InfoList1.TagStr();
    if (source.empty() || FLoadedEnd <= 0)
        return;
    TFileStream original(source);
    original.SetPosition(FLoadedEnd);
    char chunk[1 << 16];
    for (;;) {
        const int64_t n = original.Read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        stream.WriteBuffer(chunk, n);
    }
}

void TFrameForm::SaveFile(const std::string& fileName)
{
    SaveFileSafely(fileName, [this](TStream& stream) { WriteDocument(stream); });
}

bool TFrameForm::ConfirmOverwriteChanged(const std::string& fileName)
{
    if (fileName != InfoList1.TagStr() || FDiskSize < 0)
        return true;
    int64_t size = 0, time = 0;
    if (!DiskState(fileName, size, time) || (size == FDiskSize && time == FDiskTime))
        return true;
    const int answer = TDialogs::Current().MessageBox(
        this, Q(fileName) + U(" は開いた後で他のプログラムによって変更されています。\r\n\r\n上書きしますか ?"),
        U("Kobaru"), mtWarning, mbYesNo);
    return answer == mrYes;
}

void TFrameForm::SaveDocument(const std::string& fileName)
{
    CommitBlock();
    CheckBinary();
    if (!ConfirmOverwriteChanged(fileName))
        throw EAbort();
    SaveFile(fileName);
    // The saved file (the document's file from now on, also after Save As)
    // holds what the blocks do not right after them: the next save takes it
    // from there, whatever size the blocks have by then.
    if (!FWholeFile) {
        FLoadedEnd = InfoList1.Size();
        FDroppedTail.clear();
    }
    RememberDiskState(fileName);
}

// The document's own bytes cut again by the current rules. Bytes that the
// rules do not hold stay with the document after the blocks, untitled or
// not, and come back into the blocks when later rules hold them again.
void TFrameForm::Resplit(int32_t index)
{
    CommitBlock();
    CheckBinary();
    const bool modified = FModified;
    TMemoryStream stream;
    stream.WriteBuffer(InfoList1.Data(), InfoList1.Size());
    stream.WriteBuffer(FDroppedTail);
    const int64_t loadedEnd = FLoadedEnd;
    LoadBlocks(stream);
    FLoadedEnd = loadedEnd;
    FDroppedTail = stream.Bytes().substr(static_cast<size_t>(InfoList1.Size()));
    if (!FDroppedTail.empty())
        FWholeFile = false;
    FBlockIndex = std::clamp(index, 0, FBlockCount - 1);
    ShowBlock(FBlockIndex);
    RichEdit1->SetModified(false);
    UpdateStatus();
    FModified = modified;
}

void TFrameForm::OpenFile(const std::string& fileName)
{
    LoadFile(fileName);
    InfoList1.SetTagStr(fileName);
    CheckBinary();
    const bool remembered = fileName == SettingString("LastFileName");
    FBlockIndex = remembered ? std::clamp(SettingInteger("LastBIndex"), 0, FBlockCount - 1) : 0;
    ShowBlock(FBlockIndex);
    const int32_t n = FDefaultExt ? TabSizeFor(fileName) : FTabSize;
    SetTabStops(n);
    FTabSize = n;
    Panels[2]->setText(QString());
    RichEdit1->SetModified(false);
    FModified = false;
    if (remembered) {
        const int32_t p = SettingInteger("LastSel");
        const int32_t line = RichEdit1->LineFromChar(p);
        int32_t top = SettingInteger("LastViewTop");
        if (FMode == 2)
            top = static_cast<int32_t>(static_cast<int64_t>(top) * 491 / 100);
        SetTopLine(top);
        // Lines here are 0-based, the top 1-based, as the rule compares them.
        if (top <= line && line < top + VisibleLineCount() - 1)
            RichEdit1->SetSelStart(p);
    }
}

void TFrameForm::SetCaptionFor(const std::string& fileName)
{
    setWindowTitle(U("Kobaru  Version 4.0 - ") + (fileName.empty() ? U("無題") : Q(fileName)));
}

int TFrameForm::AskPartialPrint()
{
    if (FBlockCount > 1 && RichEdit1->SelLength() == 0)
        return TDialogs::Current().MessageBox(
            this,
            U("注意!! 現在分割モードで動作中のため\r\nデータの一部分のみを編集しています。\r\n\r\n"
              "このまま一部分のみを印刷しますか。(OK)\r\nそれとも全体を印刷しますか。(すべて)"),
            U("Kobaru"), mtWarning, mbOKCancelAll);
    return mrOk;
}

// ---- commands -------------------------------------------------------------------------------

void TFrameForm::N1Click()
{
    LaunchInstance(FindTextTail());
}

void TFrameForm::Open1Click()
{
    int filterIndex = SettingInteger("OpenFilter");
    QString chosen;
    if (!TDialogs::Current().OpenFileName(this, Q(SettingString("OpenDir")), U(OpenFilter), filterIndex, chosen))
        return;
    const std::string name = chosen.toStdString();
    Parameter1.WriteString("OpenDir", QFileInfo(chosen).absolutePath().toStdString());
    Parameter1.WriteInteger("OpenFilter", filterIndex);
    if (InfoList1.TagStr().empty() && !CommitBlock()) {
        OpenFile(name);
        SetCaptionFor(name);
        FFoundPos = 0;
        FStatusCaret = 0;
        UpdateStatus();
        return;
    }
    std::vector<std::string> args = ModeSwitch();
    for (const std::string& a : FindTextTail())
        args.push_back(a);
    args.push_back(name);
    LaunchInstance(args);
}

void TFrameForm::Save1Click()
{
    if (InfoList1.TagStr().empty()) {
        SaveAs1Click();
        return;
    }
    SaveDocument(InfoList1.TagStr());
    Panels[2]->setText(QString());
    FModified = false;
    RichEdit1->SetModified(false);
}

std::string TFrameForm::ChooseSaveName()
{
    const std::string& current = InfoList1.TagStr();
    QString proposal = Q(current);
    int filterIndex = 2;
    if (!current.empty()) {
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
    Parameter1.WriteString("SaveDir", QFileInfo(chosen).absolutePath().toStdString());
    Parameter1.WriteInteger("SaveFilter", filterIndex);
    std::string target = chosen.toStdString();
    if (!target.empty() && target.back() == '.')
        target.pop_back();
    return target;
}

void TFrameForm::SaveAs1Click()
{
    const std::string target = ChooseSaveName();
    if (target.empty())
        return;
    if (FileSizeOf(target) >= 0 || QFileInfo::exists(Q(target))) {
        const int answer = TDialogs::Current().MessageBox(
            this, Q(target) + U(" は既に存在します。\r\n\r\n上書きしますか ?"), U("Kobaru"), mtWarning, mbYesNo);
        if (answer != mrYes)
            return;
    }
    SaveDocument(target);
    FModified = false;
    RichEdit1->SetModified(false);
    Panels[2]->setText(QString());
    InfoList1.SetTagStr(target);
    SetCaptionFor(target);
}

void TFrameForm::N11Click()
{
    KeepingPlace([this] { Resplit(FBlockIndex); });
    UpdateStatus();
}

// ---- settings ------------------------------------------------------------------------------

void TFrameForm::SettingReset(const char* name, const Exception& e)
{
    FSettingResets.push_back(e.Message());
    if (const TSettingKey* key = FindSettingKey(name))
        Parameter1.WriteString(key->Name, key->FirstValue);
    if (!FStartingUp)
        ReportSettingResets();
}

void TFrameForm::ReportSettingResets()
{
    if (FSettingResets.empty())
        return;
    QString text = U("設定ファイルの次の項目を読めなかったため、初期値に戻しました。\r\n");
    for (const std::string& m : FSettingResets)
        text += "\r\n" + QString::fromStdString(m);
    FSettingResets.clear();
    TDialogs::Current().MessageBox(this, text, U("Kobaru"), mtWarning, mbOK);
}

int32_t TFrameForm::SettingInteger(const char* name)
{
    try {
        return Parameter1.ReadInteger(name);
    } catch (const Exception& e) {
        SettingReset(name, e);
        const TSettingKey* key = FindSettingKey(name);
        return key ? StrToInt(key->FirstValue) : 0;
    }
}

bool TFrameForm::SettingBool(const char* name)
{
    try {
        return Parameter1.ReadBool(name);
    } catch (const Exception& e) {
        SettingReset(name, e);
        const TSettingKey* key = FindSettingKey(name);
        return key && key->FirstValue == "True";
    }
}

std::string TFrameForm::SettingString(const char* name)
{
    try {
        return Parameter1.ReadString(name);
    } catch (const Exception& e) {
        SettingReset(name, e);
        const TSettingKey* key = FindSettingKey(name);
        return key ? std::string(key->FirstValue) : std::string();
    }
}
