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
    FSettings.SetDir(SettingsFolder());
    FSettings.SetFileName(SettingsFileName());
    try {
        FSettings.Open();
    } catch (const Exception& e) {
        // Settings that cannot be read (no permission, a pipe, a device)
        // must not stop the start: it goes on with the first-start values,
        // as for a key that cannot be read. What could not be read is not
        // the program's to replace: the store keeps away from that file for
        // the whole session.
        FSettingResets.push_back(e.Message() + U("\r\n  (この起動中の設定はこのファイルに保存されません)").toStdString());
        FSettings.Clear();
        if (!MayReplaceFile(FSettings.FullName()))
            FSettings.SetFileName("");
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
    FDocument.Clear();
    FStatusPanels[2]->setText(QString());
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
    if (FSettings.Count() == 0) {
        FSettings.Add(std::string(SettingsBanner));
        for (const TSettingKey& key : SettingKeys)
            FSettings.WriteString(key.Name, key.FirstValue);
        ResizeClient(693, 446);
    } else {
        const TStartupSettings s = ReadStartupSettings(FSettings, FSettingResets);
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
        FDocument.SetBinaryOperation(s.BinaryOperation);
        FDocument.SetBCount(s.BCount);
        FDocument.SetBSize(s.BSize);
        FView.TabSize = s.TabSize;
        FView.TabSizeByExtension = s.DefaultExt;
        FSearch.MatchCase = s.MatchCase;
        FView.Indent = s.Indent;
        FFindDialog->SetEOption(s.EOption);
        FFindDialog->SetFOption(s.FOption);
        FReplaceDialog->SetEOption(s.EOption);
        FReplaceDialog->SetFOption(s.FOption);
        FSearch.FindStr = s.FindStr;
        FSearch.SyncedFindStr = s.FindStr;
        FSearch.FindOption = s.FindOption;
        FCodePageChoice = s.CodePage;
    }
    const int32_t n = FView.TabSizeByExtension ? TabSizeFor(FDocument.FileName()) : FView.TabSize;
    SetTabStops(n);
    FView.TabSize = n;
    CheckBinary();
    LoadFindHistory();
    PlaceSearchDialogs();

    const TCommandLine line = ParseCommandLine(FArguments);
    // The command line names the view by its number, 0 to 3.
    if (line.Mode)
        FView.Mode = static_cast<TViewMode>(*line.Mode);
    FSearch.FindStr = line.FindStr.value_or(FSearch.FindStr);
    FDocument.SetBCount(line.BCount.value_or(FDocument.BCount()));
    FDocument.SetBSize(line.BSize.value_or(FDocument.BSize()));
    ChooseCodePage(line.CodePage, line.UnknownCodePages);
    FStatusPanels[4]->setText(U(ModeNames[FView.Mode]));
    FEditor->SetViewOnly(FView.Mode == vmCrystal || FView.Mode == vmBinary);
    FEditor->SetInputMethodText(FView.Mode == vmText);
    if (FView.Mode != vmText)
        ShowBlock(FDocument.BlockIndex());

    bool closeNow = false;
    const std::string& fileName = line.FileName;
    if (!fileName.empty()) {
        if (TDocument::FileSizeOf(fileName) >= 0) {
            OpenFile(fileName);
            SetCaptionFor(fileName);
            FSearch.FoundPos = 0;
            FSearch.StatusCaret = 0;
        } else {
            TDialogs::Current().MessageBox(this, Shown(fileName) + U(" は開けません。!!"), U("Kobaru"),
                                           mtInformation, mbOK);
            FDocument.SetFileName(fileName);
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
    FView.FontColor = color;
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
        if (taken.empty() && FDocument.FileName().empty() && FEditor->TextLength() == 0)
            taken = name;
        else
            extra.push_back(name);
    }
    if (!taken.empty()) {
        if (TDocument::FileSizeOf(taken) >= 0) {
            OpenFile(taken);
            SetCaptionFor(taken);
            FSearch.FoundPos = 0;
            FSearch.StatusCaret = 0;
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
    if (FPrinting.PreviewPending) {
        FPrinting.PreviewPending = false;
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
    const QString name = FDocument.FileName().empty() ? U("無題") : QString::fromStdString(FDocument.FileName());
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
            if (FDocument.FileName().empty())
                return;
        }
    }
    // Only for this close: one that does not happen asks again the next time.
    FExitAsked = true;
    close();
    FExitAsked = false;
}

void TFrameForm::closeEvent(QCloseEvent* e)
{
    bool close = true;
    RunCommand([&] {
        const QString name = FDocument.FileName().empty() ? U("無題") : QString::fromStdString(FDocument.FileName());
        bool modified = false;
        try {
            modified = CommitBlock();
        } catch (const EAbort&) {
            close = false;
            return;
        }
        // A partly loaded document is saved whole, so it is asked about too.
        if (modified && !FExitAsked) {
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
                if (FDocument.FileName().empty())
                    close = false;
            }
        }
    });
    RunCommand([&] {
        FSettings.WriteInteger("WindowState", isMinimized() ? 1 : isMaximized() ? 2 : 0);
        FSettings.WriteInteger("ClientWidth", centralWidget()->width());
        FSettings.WriteInteger("ClientHeight", centralWidget()->height());
        WriteFontKeys();
        FSettings.WriteInteger("TabSize", FView.TabSize);
        FSettings.WriteBool("DefaultExt", FView.TabSizeByExtension);
        FSettings.WriteBool("WordWrap", FEditor->WordWrap());
        FSettings.WriteInteger("BCount", FDocument.BCount());
        FSettings.WriteInteger("BSize", FDocument.BSize() / 1024);
        FSettings.WriteBool("MatchCase", FSearch.MatchCase);
        FSettings.WriteBool("Indent", FView.Indent);
        FSettings.WriteBool("EOption", FFindDialog->EOption());
        FSettings.WriteBool("FOption", FFindDialog->FOption());
        MergeFindStr();
        // The settings file holds Shift-JIS text: a name it cannot hold is
        // not written, and neither is its place, which would then be taken
        // for the place of the name written before.
        const std::string lastFileName = CodePage::FileNameToText(FDocument.FileName());
        if (!lastFileName.empty()) {
            FSettings.WriteString("LastFileName", lastFileName);
            FSettings.WriteInteger("LastBIndex", FDocument.BlockIndex());
            int32_t top = TopLine();
            if (FView.Mode == vmDump)
                top = std::max(1, static_cast<int32_t>(static_cast<int64_t>(top) * 100 / 491));
            FSettings.WriteInteger("LastViewTop", top);
            FSettings.WriteInteger("LastSel", FEditor->SelStart());
        }
        FSettings.Save();
        SaveFindHistory();
    });
    if (close)
        e->accept();
    else
        e->ignore();
}
