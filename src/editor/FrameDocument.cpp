// The document: splitting a file into blocks, the large-file rule, opening,
// saving and re-splitting, and the file commands.
#include "editor/Frame.h"

#include "config/SettingKeys.h"
#include "lists/Representation.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"
#include "platform/Stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool DiskState(const std::string& fileName, TFrameForm::TDiskState& state)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        return false;
    state.Size = st.st_size;
    state.Time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.ChangeTime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    state.Device = st.st_dev;
    state.Inode = st.st_ino;
    return true;
}

// Files that give no size (those of /proc and /sys) are read to their end,
// up to this much.
constexpr int64_t UnsizedLimit = 64 << 20;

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
            // A block never ends between the two bytes of a CR LF pair or of
            // a double-byte character. After a CR only an LF is taken: any
            // other byte belongs to the next block, where it may be the lead
            // byte of a character.
            if (buffer[static_cast<size_t>(k) - 1] == '\r') {
                if (stream.Read(buffer.data() + k, 1) == 1) {
                    if (buffer[static_cast<size_t>(k)] == '\n')
                        ++k;
                    else
                        stream.SetPosition(stream.Position() - 1);
                    buffer[static_cast<size_t>(k)] = '\0';
                }
            } else if (StrByteType(read, k - 1) == mbLeadByte) {
                k += stream.Read(buffer.data() + k, 1);
            }
        }
        InfoList1.Add(TInfoBlock{buffer.data(), static_cast<int32_t>(k), std::to_string(i)});
    }
    FLoadedEnd = stream.Position();
}

void TFrameForm::LoadFile(const std::string& fileName)
{
    FWholeFile = true;
    if (FileSizeOf(fileName) < 0)
        return;
    LoadSource(fileName);
    RememberDiskState(fileName);
}

// Loads the blocks from a regular file and keeps it open; a FIFO, a device
// or a socket is refused before anything changes.
void TFrameForm::LoadSource(const std::string& source)
{
    std::shared_ptr<TFileStream> file = OpenRegularFile(source);
    struct stat st {};
    if (::fstat(file->Handle(), &st) != 0)
        throw EFOpenError(Format("ファイル %s は開けません (%s)", source.c_str(), std::strerror(errno)));
    int64_t size = st.st_size;
    // Such a file may not even seek to its end.
    const bool sized = size > 0;
    std::string unsized;
    if (!sized) {
        // Some of them wait for data that may never come (/proc/kmsg): what
        // they hold now is their content.
        const int fd = file->Handle();
        const int flags = ::fcntl(fd, F_GETFL);
        (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        char chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (n < 0 && errno == EAGAIN))
                break;
            if (n < 0)
                throw EFOpenError(Format("ファイル %s は開けません (%s)", source.c_str(), std::strerror(errno)));
            unsized.append(chunk, static_cast<size_t>(n));
            if (static_cast<int64_t>(unsized.size()) > UnsizedLimit)
                throw EFOpenError(Format("ファイル %s は開けません (大きさを示さないファイルで、%lld MB を超えています)",
                                         source.c_str(), static_cast<long long>(UnsizedLimit >> 20)));
        }
        (void)::fcntl(fd, F_SETFL, flags);
        size = static_cast<int64_t>(unsized.size());
    }
    if (size > 1048576) {
        FBSize = 262144;
        FBCount = 1048576 / 262144;
    }
    FWholeFile = true;
    if (!sized) {
        // Read once only: what the blocks do not take is kept in memory.
        TMemoryStream whole(std::move(unsized));
        LoadBlocks(whole);
        FDroppedTail = whole.Bytes().substr(static_cast<size_t>(FLoadedEnd));
        FLoadedEnd = 0;
        FWholeFile = FDroppedTail.empty();
    } else {
        LoadBlocks(*file);
        FDroppedTail.clear();
        // Some files say they are longer than what they hold.
        char more = 0;
        if (InfoList1.Size() < size && file->Read(&more, 1) > 0)
            FWholeFile = false;
    }
    FOriginal = std::move(file);
}

void TFrameForm::RememberDiskState(const std::string& fileName)
{
    if (!DiskState(fileName, FDiskState))
        FDiskState = TDiskState();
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
    const std::shared_ptr<TFileStream> original = FOriginal ? FOriginal : std::make_shared<TFileStream>(source);
    original->SetPosition(FLoadedEnd);
    char chunk[1 << 16];
    for (;;) {
        const int64_t n = original->Read(chunk, sizeof chunk);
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
    if (fileName != InfoList1.TagStr() || FDiskState.Size < 0)
        return true;
    TDiskState now;
    if (!DiskState(fileName, now) || now == FDiskState)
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
    const int answer = TDialogs::Current().MessageBox(
        this, Q(fileName) + U(" は書き込みが禁止されています。\r\n\r\n上書きしますか ?"), U("Kobaru"), mtWarning,
        mbYesNoDefaultNo);
    return answer == mrYes;
}

void TFrameForm::SaveDocument(const std::string& fileName)
{
    CommitBlock();
    CheckBinary();
    if (!ConfirmWriteProtected(fileName) || !ConfirmOverwriteChanged(fileName))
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
    try {
        FOriginal = OpenRegularFile(fileName);
    } catch (const Exception&) {
        // A file the user may write but not read: the next save of a partly
        // loaded document reports it.
        FOriginal.reset();
    }
}

// The document's own bytes cut again by the current rules. Bytes that the
// rules do not hold stay with the document after the blocks, untitled or
// not, and come back into the blocks when later rules hold them again.
void TFrameForm::SplitAgain(int32_t index)
{
    CommitBlock();
    CheckBinary();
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
}

void TFrameForm::Resplit(int32_t index)
{
    SplitAgain(index);
    const bool modified = FModified;
    ShowBlock(FBlockIndex);
    FEditor->SetModified(false);
    UpdateStatus();
    FModified = modified;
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
    LoadSource(copy);
    return true;
}

void TFrameForm::OpenFile(const std::string& fileName)
{
    LoadFile(fileName);
    const bool recovered = TakeUnfinishedSave(fileName);
    InfoList1.SetTagStr(fileName);
    CheckBinary();
    const bool remembered = fileName == SettingString("LastFileName");
    FBlockIndex = remembered ? std::clamp(SettingInteger("LastBIndex"), 0, FBlockCount - 1) : 0;
    ShowBlock(FBlockIndex);
    const int32_t n = FDefaultExt ? TabSizeFor(fileName) : FTabSize;
    SetTabStops(n);
    FTabSize = n;
    Panels[2]->setText(QString());
    FEditor->SetModified(false);
    FModified = recovered;
    if (remembered) {
        const int32_t p = SettingInteger("LastSel");
        const int32_t line = FEditor->LineFromChar(p);
        int32_t top = SettingInteger("LastViewTop");
        if (FMode == 2)
            top = static_cast<int32_t>(static_cast<int64_t>(top) * 491 / 100);
        SetTopLine(top);
        // Lines here are 0-based, the top 1-based, as the rule compares them.
        if (top <= line && line < top + VisibleLineCount() - 1)
            FEditor->SetSelStart(p);
    }
    const int64_t held = InfoList1.Size();
    const int64_t whole = DocumentSize();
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

int64_t TFrameForm::DocumentSize()
{
    int64_t size = InfoList1.Size();
    if (FWholeFile)
        return size;
    size += static_cast<int64_t>(FDroppedTail.size());
    struct stat st {};
    // The part never read stays in the file, from where the loaded bytes end.
    if (!InfoList1.TagStr().empty() && FLoadedEnd > 0 && FOriginal && ::fstat(FOriginal->Handle(), &st) == 0 &&
        st.st_size > FLoadedEnd)
        size += st.st_size - FLoadedEnd;
    return size;
}

QString TFrameForm::PartlyHeldNotice()
{
    const int64_t held = InfoList1.Size();
    const int64_t whole = DocumentSize();
    if (whole <= held)
        return {};
    return U("読込 %1/%2 KB").arg(held / 1024).arg(whole / 1024);
}

void TFrameForm::SetCaptionFor(const std::string& fileName)
{
    setWindowTitle(U("Kobaru  Version 4.0 - ") + (fileName.empty() ? U("無題") : Q(fileName)));
}

int TFrameForm::AskPartialPrint()
{
    if (FBlockCount > 1 && FEditor->SelLength() == 0)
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
    Parameter1.WriteString("OpenDir", QFileInfo(chosen).absolutePath().toStdString());
    Parameter1.WriteInteger("OpenFilter", filterIndex);
    if (InfoList1.TagStr().empty() && !CommitBlock()) {
        OpenFile(name);
        SetCaptionFor(name);
        FSearch.FoundPos = 0;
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
    if (InfoList1.TagStr().empty()) {
        SaveAsClick();
        return;
    }
    SaveDocument(InfoList1.TagStr());
    Panels[2]->setText(QString());
    FModified = false;
    FEditor->SetModified(false);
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

void TFrameForm::SaveAsClick()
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
    FEditor->SetModified(false);
    Panels[2]->setText(QString());
    InfoList1.SetTagStr(target);
    SetCaptionFor(target);
}

void TFrameForm::RefreshClick()
{
    KeepingPlace([this] { Resplit(FBlockIndex); });
    UpdateStatus();
}

// ---- settings ------------------------------------------------------------------------------

void TFrameForm::SettingReset(const char* name, TValueKind kind, const Exception& e)
{
    const std::string failure = Parameter1.ReadFailure(name, kind);
    FSettingResets.push_back(failure.empty() ? e.Message() : failure);
    if (const TSettingKey* key = FindSettingKey(name))
        Parameter1.WriteString(key->Name, key->FirstValue);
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
    FSettingResets.clear();
    TDialogs::Current().MessageBox(this, text, U("Kobaru"), mtWarning, mbOK);
}

int32_t TFrameForm::SettingInteger(const char* name)
{
    try {
        return Parameter1.ReadInteger(name);
    } catch (const Exception& e) {
        SettingReset(name, TValueKind::Integer, e);
        const TSettingKey* key = FindSettingKey(name);
        return key ? StrToInt(key->FirstValue) : 0;
    }
}

bool TFrameForm::SettingBool(const char* name)
{
    try {
        return Parameter1.ReadBool(name);
    } catch (const Exception& e) {
        SettingReset(name, TValueKind::Boolean, e);
        const TSettingKey* key = FindSettingKey(name);
        return key && key->FirstValue == "True";
    }
}

std::string TFrameForm::SettingString(const char* name)
{
    try {
        return Parameter1.ReadString(name);
    } catch (const Exception& e) {
        SettingReset(name, TValueKind::String, e);
        const TSettingKey* key = FindSettingKey(name);
        return key ? std::string(key->FirstValue) : std::string();
    }
}
