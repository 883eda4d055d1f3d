// Start and close of the main window: the start-up sequence, the command
// line, the settings read at start and written at close, and the save
// question.
#include "editor/Frame.h"

#include "config/SettingKeys.h"
#include "config/SettingsLocation.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const ModeNames[4] = {"ﾃｷｽﾄﾓｰﾄﾞ", "ｸﾘｽﾀﾙﾓｰﾄﾞ", "ﾀﾞﾝﾌﾟﾓｰﾄﾞ", "ﾊﾞｲﾅﾘﾓｰﾄﾞ"};

// On Linux a path begins with "/" too: an argument that names an existing
// file or folder, or that holds a further "/" after its first character, is
// a file name; switches may also be written with "-".
bool IsSwitch(const std::string& a)
{
    if (a.empty() || (a[0] != '/' && a[0] != '-'))
        return false;
    if (a[0] == '/' && (QFileInfo::exists(QString::fromStdString(a)) || a.find('/', 1) != std::string::npos))
        return false;
    return true;
}

bool StrictDecimal(const std::string& s, int32_t& value)
{
    if (s.empty())
        return false;
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    if (i == s.size())
        return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9')
            return false;
    return TryStrToInt(s, value);
}

} // namespace

void TFrameForm::OpenSettings()
{
    Parameter1.SetDir(SettingsFolder());
    Parameter1.SetFileName(SettingsFileName());
    Parameter1.Open();
}

void TFrameForm::FormShow()
{
    RichEdit1->SetText("");
    InfoList1.Clear();
    FBlockIndex = InfoList1.AddText("", "");
    FBlockCount = 1;
    FLineCounts.assign(1, 1);
    InfoList1.SetTagStr("");
    Panels[2]->setText(QString());
    RichEdit1->SetModified(false);

    OpenSettings();
    FStartingUp = true;
    if (Parameter1.Count() == 0) {
        Parameter1.Add(std::string(SettingsBanner));
        for (const TSettingKey& key : SettingKeys)
            Parameter1.WriteString(key.Name, key.FirstValue);
        resize(693, 446 + (height() - centralWidget()->height()));
    } else {
        const int32_t state = SettingInteger("WindowState");
        const int32_t width = SettingInteger("ClientWidth");
        const int32_t clientHeight = SettingInteger("ClientHeight");
        if (width > 0 && clientHeight > 0)
            resize(width, clientHeight + (height() - centralWidget()->height()));
        if (state == 1)
            showMinimized();
        else if (state == 2)
            showMaximized();
        const bool modified = RichEdit1->Modified();
        QFont font = RichEdit1->font();
        const std::string fontName = SettingString("FontName");
        font.setFamily(CodePage::ToQString(fontName));
        const int32_t size = SettingInteger("FontSize");
        if (size > 0)
            font.setPointSize(size);
        TFontStyles styles;
        try {
            styles = Parameter1.ReadFontStyle("FontStyle");
        } catch (const Exception& e) {
            SettingReset("FontStyle", e);
        }
        font.setBold(styles[fsBold]);
        font.setItalic(styles[fsItalic]);
        font.setUnderline(styles[fsUnderline]);
        font.setStrikeOut(styles[fsStrikeOut]);
        RichEdit1->setFont(font);
        ApplyFontColor(SettingInteger("FontColor"));
        RichEdit1->SetModified(modified);
        RichEdit1->SetWordWrap(SettingBool("WordWrap"));
        InfoList1.SetBinaryOperation(SettingBool("BinaryOperation"));
        FBCount = SettingInteger("BCount");
        FBSize = SettingInteger("BSize") * 1024;
        if (FBSize < 1024 || FBSize > 262144 || FBSize % 1024 != 0)
            FBSize = 16 * 1024;
        FTabSize = SettingInteger("TabSize");
        FDefaultExt = SettingBool("DefaultExt");
        FMatchCase = SettingBool("MatchCase");
        FIndent = SettingBool("Indent");
        FindDialogBox1->SetEOption(SettingBool("EOption"));
        FindDialogBox1->SetFOption(SettingBool("FOption"));
        ReplaceDialogBox1->SetEOption(FindDialogBox1->EOption());
        ReplaceDialogBox1->SetFOption(FindDialogBox1->FOption());
        FFindStr = SettingString("FindStr");
        FFindOption = SettingBool("FindOption");
    }
    FStartingUp = false;
    const int32_t n = FDefaultExt ? TabSizeFor(InfoList1.TagStr()) : FTabSize;
    SetTabStops(n);
    FTabSize = n;
    CheckBinary();
    ReportSettingResets();
    LoadFindHistory();
    PlaceSearchDialogs();

    // The command line.
    std::string fileName;
    std::vector<std::string> extra;
    for (const std::string& a : FArguments) {
        if (!IsSwitch(a)) {
            if (fileName.empty())
                fileName = a;
            else
                extra.push_back(a);
            continue;
        }
        if (a.size() < 2)
            continue;
        const std::string rest = a.substr(2);
        int32_t value = 0;
        switch (a[1]) {
        case 'T': case 't': FMode = 0; break;
        case 'C': case 'c': FMode = 1; break;
        case 'D': case 'd': FMode = 2; break;
        case 'B': case 'b': FMode = 3; break;
        case 'F': case 'f': FFindStr = rest; break;
        case 'N': case 'n':
            FBCount = StrictDecimal(rest, value) && value >= -1 && value <= 1024 ? value : 0;
            break;
        case 'S': case 's':
            FBSize = (StrictDecimal(rest, value) && value >= 1 && value <= 256 ? value : 16) * 1024;
            break;
        default:
            break;
        }
    }
    Panels[4]->setText(U(ModeNames[FMode]));
    RichEdit1->SetViewOnly(FMode == 1 || FMode == 3);
    RichEdit1->SetInputMethodText(FMode == 0);
    if (FMode != 0)
        ShowBlock(FBlockIndex);

    bool closeNow = false;
    if (!fileName.empty()) {
        if (FileSizeOf(fileName) >= 0) {
            OpenFile(fileName);
            SetCaptionFor(fileName);
            FFoundPos = 0;
            FStatusCaret = 0;
        } else {
            TDialogs::Current().MessageBox(this, QString::fromStdString(fileName) + U(" は開けません。!!"),
                                           U("Kobaru"), mtInformation, mbOK);
            InfoList1.SetTagStr(fileName);
            closeNow = true;
        }
    }
    UpdateStatus();
    LaunchExtraFiles(extra);
    if (closeNow)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// Colours as the settings store them: 0x00BBGGRR, or a negative system
// colour, which leaves the desktop's text colour.
void TFrameForm::ApplyFontColor(int32_t color)
{
    QPalette palette = RichEdit1->palette();
    if (color >= 0)
        palette.setColor(QPalette::Text, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    else
        palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::Text));
    RichEdit1->setPalette(palette);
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
            names.push_back(url.toLocalFile().toStdString());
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
        if (taken.empty() && InfoList1.TagStr().empty() && RichEdit1->TextLength() == 0)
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
            TDialogs::Current().MessageBox(this, QString::fromStdString(taken) + U(" は開けません。!!"), U("Kobaru"),
                                           mtInformation, mbOK);
        }
    }
    LaunchExtraFiles(extra);
}

// ---- the application's events ---------------------------------------------------------

void TFrameForm::AppIdle()
{
    if (!RichEdit1->Modified())
        FChangeCount = 0;
    if (Tag == 1) {
        Tag = 0;
        PreparePreview();
    }
}

void TFrameForm::AppActivate()
{
    auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
    if (app && app->Tag == 0) {
        app->Tag = 1;
        return;
    }
    Parameter1.Load();
    FFindStr = SettingString("FindStr");
}

void TFrameForm::AppDeactivate()
{
    Parameter1.WriteString("FindStr", FFindStr);
    Parameter1.Save();
}

void TFrameForm::SearchforHelpOn1Click()
{
    // A build keeps the guide beside the executable; an installed program
    // (bin/kobaru) finds it in share/kobaru/.
    const QString folder = QFileInfo(QString::fromStdString(ExecutablePath())).absolutePath();
    QString guide = folder + "/ReadmeK.txt";
    if (!QFileInfo::exists(guide))
        guide = folder + "/../share/kobaru/ReadmeK.txt";
    // Empty when neither exists: the open then fails silently, as it should.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(guide).canonicalFilePath()));
}

void TFrameForm::About1Click()
{
    CommitBlock();
    CheckBinary();
    UpdateStatus();
    TDialogs::Current().About(this, QCoreApplication::applicationName(), U("\nKobaru  Version 4.0"));
}

void TFrameForm::X1Click()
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
            Save1Click();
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
                    Save1Click();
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
        Parameter1.WriteBool("WordWrap", RichEdit1->WordWrap());
        Parameter1.WriteInteger("BCount", FBCount);
        Parameter1.WriteInteger("BSize", FBSize / 1024);
        Parameter1.WriteBool("MatchCase", FMatchCase);
        Parameter1.WriteBool("Indent", FIndent);
        Parameter1.WriteBool("EOption", FindDialogBox1->EOption());
        Parameter1.WriteBool("FOption", FindDialogBox1->FOption());
        Parameter1.WriteString("FindStr", FFindStr);
        if (!InfoList1.TagStr().empty()) {
            Parameter1.WriteString("LastFileName", InfoList1.TagStr());
            Parameter1.WriteInteger("LastBIndex", FBlockIndex);
            int32_t top = TopLine();
            if (FMode == 2)
                top = std::max(1, static_cast<int32_t>(static_cast<int64_t>(top) * 100 / 491));
            Parameter1.WriteInteger("LastViewTop", top);
            Parameter1.WriteInteger("LastSel", RichEdit1->SelStart());
        }
        Parameter1.Save();
        SaveFindHistory();
    });
    if (close)
        e->accept();
    else
        e->ignore();
}
