// Start and close of the main window: the start-up sequence, the command
// line, the settings read at start and written at close, and the save
// question.
#include "editor/Frame.h"

#include "config/FindHistory.h"
#include "config/SettingKeys.h"
#include "config/SettingsLocation.h"
#include "config/StartupSettings.h"
#include "editor/CommandLine.h"
#include "editor/HelpGuide.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const ModeNames[4] = {"ﾃｷｽﾄﾓｰﾄﾞ", "ｸﾘｽﾀﾙﾓｰﾄﾞ", "ﾀﾞﾝﾌﾟﾓｰﾄﾞ", "ﾊﾞｲﾅﾘﾓｰﾄﾞ"};

// A file name as the user sees it; the name itself stays bytes.
QString Shown(const std::string& name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

// A local file's name as bytes: a dropped name that is not valid UTF-8
// comes percent-encoded in its URL and would turn into U+FFFD as a QString.
std::string LocalFileBytes(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

} // namespace

void TFrameForm::OpenSettings()
{
    Parameter1.SetDir(SettingsFolder());
    Parameter1.SetFileName(SettingsFileName());
    try {
        Parameter1.Open();
    } catch (const Exception& e) {
        // Settings that cannot be read (no permission, a pipe, a device)
        // must not stop the start: it goes on with the first-start values,
        // as for a key that cannot be read. What could not be read is not
        // the program's to replace: the store keeps away from that file for
        // the whole session.
        FSettingResets.push_back(e.Message() + U("\r\n  (この起動中の設定はこのファイルに保存されません)").toStdString());
        Parameter1.Clear();
        if (!MayReplaceFile(Parameter1.FullName()))
            Parameter1.SetFileName("");
    }
}

// The client size asked for, as far as the screen holds it with the
// window's menu, status bar and frame.
void TFrameForm::ResizeClient(int32_t width, int32_t clientHeight)
{
    const int chromeWidth = frameGeometry().width() - centralWidget()->width();
    const int chromeHeight = frameGeometry().height() - centralWidget()->height();
    if (const QScreen* s = screen()) {
        const QRect room = s->availableGeometry();
        width = std::min(width, std::max(1, room.width() - chromeWidth));
        clientHeight = std::min(clientHeight, std::max(1, room.height() - chromeHeight));
    }
    resize(width + (this->width() - centralWidget()->width()), clientHeight + (height() - centralWidget()->height()));
}

void TFrameForm::FormShow()
{
    FEditor->SetText("");
    InfoList1.Clear();
    FBlockIndex = InfoList1.AddText("", "");
    FBlockCount = 1;
    FLineCounts.assign(1, 1);
    InfoList1.SetTagStr("");
    Panels[2]->setText(QString());
    FEditor->SetModified(false);

    OpenSettings();
    // Until the start-up ends, also when an error stops it, the keys that
    // did not read are gathered for one report.
    FStartingUp = true;
    const std::unique_ptr<TFrameForm, void (*)(TFrameForm*)> startingUp(this, [](TFrameForm* f) {
        f->FStartingUp = false;
        if (!f->FSettingResets.empty())
            QMetaObject::invokeMethod(
                f, [f] { RunCommand([f] { f->ReportSettingResets(); }); }, Qt::QueuedConnection);
    });
    if (Parameter1.Count() == 0) {
        Parameter1.Add(std::string(SettingsBanner));
        for (const TSettingKey& key : SettingKeys)
            Parameter1.WriteString(key.Name, key.FirstValue);
        ResizeClient(693, 446);
    } else {
        const TStartupSettings s = ReadStartupSettings(Parameter1, FSettingResets);
        ResizeClient(s.ClientWidth, s.ClientHeight);
        if (s.WindowState == 1)
            showMinimized();
        else if (s.WindowState == 2)
            showMaximized();
        const bool modified = FEditor->Modified();
        QFont font = FEditor->font();
        font.setFamily(CodePage::ToQString(s.FontName));
        font.setPointSize(s.FontSize);
        font.setBold(s.FontStyle[fsBold]);
        font.setItalic(s.FontStyle[fsItalic]);
        font.setUnderline(s.FontStyle[fsUnderline]);
        font.setStrikeOut(s.FontStyle[fsStrikeOut]);
        FEditor->setFont(font);
        ApplyFontColor(s.FontColor);
        FEditor->SetModified(modified);
        FEditor->SetWordWrap(s.WordWrap);
        InfoList1.SetBinaryOperation(s.BinaryOperation);
        FBCount = s.BCount;
        FBSize = s.BSize;
        FTabSize = s.TabSize;
        FDefaultExt = s.DefaultExt;
        FMatchCase = s.MatchCase;
        FIndent = s.Indent;
        FFindDialog->SetEOption(s.EOption);
        FFindDialog->SetFOption(s.FOption);
        FReplaceDialog->SetEOption(s.EOption);
        FReplaceDialog->SetFOption(s.FOption);
        FFindStr = s.FindStr;
        FSyncedFindStr = s.FindStr;
        FFindOption = s.FindOption;
    }
    const int32_t n = FDefaultExt ? TabSizeFor(InfoList1.TagStr()) : FTabSize;
    SetTabStops(n);
    FTabSize = n;
    CheckBinary();
    LoadFindHistory();
    PlaceSearchDialogs();

    const TCommandLine line = ParseCommandLine(FArguments);
    FMode = line.Mode.value_or(FMode);
    FFindStr = line.FindStr.value_or(FFindStr);
    FBCount = line.BCount.value_or(FBCount);
    FBSize = line.BSize.value_or(FBSize);
    Panels[4]->setText(U(ModeNames[FMode]));
    FEditor->SetViewOnly(FMode == 1 || FMode == 3);
    FEditor->SetInputMethodText(FMode == 0);
    if (FMode != 0)
        ShowBlock(FBlockIndex);

    bool closeNow = false;
    const std::string& fileName = line.FileName;
    if (!fileName.empty()) {
        if (FileSizeOf(fileName) >= 0) {
            OpenFile(fileName);
            SetCaptionFor(fileName);
            FFoundPos = 0;
            FStatusCaret = 0;
        } else {
            TDialogs::Current().MessageBox(this, Shown(fileName) + U(" は開けません。!!"), U("Kobaru"),
                                           mtInformation, mbOK);
            InfoList1.SetTagStr(fileName);
            closeNow = true;
        }
    }
    UpdateStatus();
    // Keys the opened file's place is read from are reported with the rest.
    ReportSettingResets();
    LaunchExtraFiles(line.ExtraFiles);
    if (closeNow)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// Colours as the settings store them: 0x00BBGGRR, or a negative system
// colour, which leaves the desktop's text colour.
void TFrameForm::ApplyFontColor(int32_t color)
{
    QPalette palette = FEditor->palette();
    if (color >= 0)
        palette.setColor(QPalette::Text, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    else
        palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::Text));
    FEditor->setPalette(palette);
    FFontColor = color;
}

// ---- dropped files ------------------------------------------------------------------

void TFrameForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TFrameForm::dropEvent(QDropEvent* e)
{
    std::vector<std::string> names;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            names.push_back(LocalFileBytes(url));
    e->acceptProposedAction();
    RunCommand([&] { DropFiles(names); });
}

// Further files of the command line or of a drop go to one new copy, in
// the view mode of this one and with its search text.
void TFrameForm::LaunchExtraFiles(const std::vector<std::string>& files)
{
    if (files.empty())
        return;
    std::vector<std::string> args = ModeSwitch();
    args.insert(args.end(), files.begin(), files.end());
    for (const std::string& t : FindTextTail())
        args.push_back(t);
    LaunchInstance(args);
}

void TFrameForm::DropFiles(const std::vector<std::string>& names)
{
    std::string taken;
    std::vector<std::string> extra;
    for (const std::string& name : names) {
        if (taken.empty() && InfoList1.TagStr().empty() && FEditor->TextLength() == 0)
            taken = name;
        else
            extra.push_back(name);
    }
    if (!taken.empty()) {
        if (FileSizeOf(taken) >= 0) {
            OpenFile(taken);
            SetCaptionFor(taken);
            FFoundPos = 0;
            FStatusCaret = 0;
            UpdateStatus();
        } else {
            TDialogs::Current().MessageBox(this, Shown(taken) + U(" は開けません。!!"), U("Kobaru"),
                                           mtInformation, mbOK);
        }
    }
    LaunchExtraFiles(extra);
}

// ---- the application's events ---------------------------------------------------------

void TFrameForm::AppIdle()
{
    if (Tag == 1) {
        Tag = 0;
        PreparePreview();
    }
}

void TFrameForm::HelpTopicsClick()
{
    THelpGuide::Open(this);
}

void TFrameForm::AboutClick()
{
    CommitBlock();
    CheckBinary();
    UpdateStatus();
    TDialogs::Current().About(this, QCoreApplication::applicationName(), U("\nKobaru  Version 4.0"));
}

void TFrameForm::ExitClick()
{
    const QString name = InfoList1.TagStr().empty() ? U("無題") : QString::fromStdString(InfoList1.TagStr());
    if (CommitBlock()) {
        const int answer = TDialogs::Current().MessageBox(
            this, U("ﾌｧｲﾙ ") + name + U(" の内容が変更されています。\r\n\r\n変更を保存しますか ?"), U("Kobaru"),
            mtWarning, mbYesNoCancel);
        if (answer == mrCancel) {
            CheckBinary();
            return;
        }
        if (answer == mrYes) {
            SaveClick();
            // A save dialog cancelled for an untitled document keeps the window.
            if (InfoList1.TagStr().empty())
                return;
        }
    }
    Tag = -1;
    close();
}

void TFrameForm::closeEvent(QCloseEvent* e)
{
    bool close = true;
    RunCommand([&] {
        const QString name = InfoList1.TagStr().empty() ? U("無題") : QString::fromStdString(InfoList1.TagStr());
        bool modified = false;
        try {
            modified = CommitBlock();
        } catch (const EAbort&) {
            close = false;
            return;
        }
        // A partly loaded document is saved whole, so it is asked about too.
        if (modified && Tag != -1) {
            const int answer = TDialogs::Current().MessageBox(
                this, U("ﾌｧｲﾙ ") + name + U(" の内容が変更されています。\r\n\r\n変更を保存しますか ?"),
                U("Kobaru"), mtWarning, mbYesNoCancel);
            if (answer == mrCancel) {
                CheckBinary();
                close = false;
            } else if (answer == mrYes) {
                try {
                    SaveClick();
                } catch (...) {
                    close = false;
                    throw;
                }
                if (InfoList1.TagStr().empty())
                    close = false;
            }
        }
    });
    RunCommand([&] {
        Parameter1.WriteInteger("WindowState", isMinimized() ? 1 : isMaximized() ? 2 : 0);
        Parameter1.WriteInteger("ClientWidth", centralWidget()->width());
        Parameter1.WriteInteger("ClientHeight", centralWidget()->height());
        WriteFontKeys();
        Parameter1.WriteInteger("TabSize", FTabSize);
        Parameter1.WriteBool("DefaultExt", FDefaultExt);
        Parameter1.WriteBool("WordWrap", FEditor->WordWrap());
        Parameter1.WriteInteger("BCount", FBCount);
        Parameter1.WriteInteger("BSize", FBSize / 1024);
        Parameter1.WriteBool("MatchCase", FMatchCase);
        Parameter1.WriteBool("Indent", FIndent);
        Parameter1.WriteBool("EOption", FFindDialog->EOption());
        Parameter1.WriteBool("FOption", FFindDialog->FOption());
        MergeFindStr();
        if (!InfoList1.TagStr().empty()) {
            Parameter1.WriteString("LastFileName", InfoList1.TagStr());
            Parameter1.WriteInteger("LastBIndex", FBlockIndex);
            int32_t top = TopLine();
            if (FMode == 2)
                top = std::max(1, static_cast<int32_t>(static_cast<int64_t>(top) * 100 / 491));
            Parameter1.WriteInteger("LastViewTop", top);
            Parameter1.WriteInteger("LastSel", FEditor->SelStart());
        }
        Parameter1.Save();
        SaveFindHistory();
    });
    if (close)
        e->accept();
    else
        e->ignore();
}
