// The settings dialog on a real main window on the offscreen platform: real
// files, a real settings file, a PDF printer with the unprintable strips each
// case needs, the font dialog and the modal showing answered by a script.
#include "DocumentBytes.h"
#include "FrameFixture.h"
#include "config/Setting.h"
#include "config/SettingKeys.h"
#include "config/SettingsLocation.h"
#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/Printer.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

// Builds the Qt string from the UTF-8 bytes of a literal, so that the Japanese captions below
// compare equal to the text Qt returns.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Answers the font dialog from a queue (nullopt: cancelled) and runs modal
// windows through a script instead of waiting for a person.
class TSettingsDialogs : public TScriptedDialogs {
public:
    // Each call of ChooseFont uses up one entry, front first. An empty queue counts as cancelled
    // too, so a case has to queue its answer before it presses the font button.
    std::deque<std::optional<QFont>> Fonts;
    // Receives the dialog in place of a modal loop and returns its result code. While it is unset,
    // ShowModal returns mrCancel without showing the dialog.
    std::function<int(QDialog&)> Modal;

    bool ChooseFont(QWidget*, QFont& font) override
    {
        if (Fonts.empty())
            return false;
        // Taken as a copy, because pop_front destroys the element that front refers to.
        const std::optional<QFont> answer = Fonts.front();
        Fonts.pop_front();
        if (!answer)
            return false;
        // The caller's font is written on this path alone; after a cancel it still holds what was
        // passed in.
        font = *answer;
        return true;
    }
    int ShowModal(QDialog& dialog) override { return Modal ? Modal(dialog) : mrCancel; }
};

// Fixed-width numbered lines, so that every block boundary of a power of
// two from 8 bytes up falls on a line start.
std::string NumberedLines(int count)
{
    std::string s;
    char line[16];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "L%05d\r\n", i);
        s += line;
    }
    return s;
}

// Tests call Start or Open first, since Dialog builds the form on the window these leave in frame.
// They then change the form's controls, call OkClick or click a button, and compare three places:
// the live window, the settings it holds (Key, HasKey) and the file on disk (SavedKey). Start
// replaces both window and form, so references from an earlier call are no longer valid after it.
class SettingsDialog : public TFrameTest<TSettingsDialogs> {
protected:
    SettingsDialog() : TFrameTest("kobaru-settings") {}

    void SetUp() override
    {
        // The base goes first; the paths below are built from the folder and names of its
        // environment.
        TFrameTest::SetUp();
        settingsFile = SettingsFolder() + "/" + SettingsFileName();
        printer = NewPdfPrinter(QString::fromStdString((dir / "unused.pdf").string()));
        // Starts without unprintable strips, so that no margin is raised to a minimum unless the
        // test sets strips of its own.
        SetStrips(0, 0, 0, 0);
    }
    void TearDown() override
    {
        // The form was built on the frame and refers to it, so it has to go before the base takes
        // the frame down.
        form.reset();
        TFrameTest::TearDown();
        // Comes last, when the window is gone, so that the next test finds no settings file.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(settingsFile);
    }

    // The printer's unprintable strips in its pixels (600 per inch).
    void SetStrips(int left, int top, int right, int bottom)
    {
        // One pixel is 72 / 600 = 0.12 points. A strip of 100 pixels thus becomes 12 points, a
        // sixth of an inch.
        const double pt = 72.0 / 600.0;
        printer->setPageMargins(QMarginsF(left * pt, top * pt, right * pt, bottom * pt), QPageLayout::Point);
    }

    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string p = (dir / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when the path is returned. Binary mode keeps the bytes and the CR LF
        // pairs as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // A window at its first start: no settings file yet; given settings,
    // a window started with a settings file that holds them.
    TTestFrame& Start(const std::map<std::string, std::string>& settings = {}, std::vector<std::string> args = {})
    {
        // The form goes before the window it refers to, and both go before the settings file is
        // replaced, so nothing the old window does while closing can touch the file prepared for
        // the new one.
        form.reset();
        frame.reset();
        if (settings.empty())
            std::filesystem::remove(settingsFile);
        else
            WriteSettings(settings);
        // Built only after the file is in its intended state, and given its arguments before it is
        // shown, because settings and switches are taken in at start.
        frame = std::make_unique<TTestFrame>();
        frame->SetArguments(std::move(args));
        frame->show();
        // Lets the events that showing the window has queued run, so that the caller gets a window
        // that has finished starting.
        QApplication::processEvents();
        return *frame;
    }

    TTestFrame& Open(const std::string& name, int32_t bcount, int32_t bsize,
                     const std::map<std::string, std::string>& settings = {})
    {
        // Blocks below 1 KB, which no setting and no switch gives, are set
        // on the started window.
        const bool switchable = bsize % 1024 == 0 && bsize >= 1024 && bsize <= 256 * 1024;
        // 16384 is 16 KB and goes in as start switches. 512 fails the test for whole kilobytes, so
        // the window starts without switches and gets its rules from the call below.
        TTestFrame& f = Start(settings, switchable ? BlockRuleSwitches(bcount, bsize) : std::vector<std::string>());
        if (!switchable)
            f.SetBlockRules(bcount, bsize);
        // Opened only after the rules are set on either path, so that the first cut of the file
        // already follows them.
        f.OpenFile(name);
        f.UpdateStatus();
        return f;
    }

    // The dialog as the settings command builds it, loaded as when shown.
    TSettingForm& Dialog()
    {
        // The new form is built before the assignment deletes the previous one. It is not shown
        // here, so FormShow is called directly to fill the controls from the settings in effect;
        // changes made to the settings after that do not belong to what the form shows.
        form = std::make_unique<TSettingForm>(*frame, *printer, frame.get());
        form->FormShow();
        return *form;
    }

    // Looks for the name at the start of a line together with its equals sign. Without the sign,
    // "Partition" would also be found in a line such as "PartitionGap=7".
    bool HasKey(const std::string& name) const
    {
        for (const std::string& line : frame->Settings().Lines())
            if (line.rfind(name + "=", 0) == 0)
                return true;
        return false;
    }
    // Takes a key out so that a later HasKey proves that OK wrote it, not that it was there
    // before. A key that is missing already is no error.
    void DeleteKey(const std::string& name)
    {
        ChangeSharedSettings(*frame, [&](TParameter& shared) {
            const std::vector<std::string>& lines = shared.Lines();
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].rfind(name + "=", 0) == 0) {
                    // Leaves the lambda right after the deletion, because the list being walked
                    // has just changed under the index.
                    shared.Delete(static_cast<int32_t>(i));
                    return;
                }
        });
    }
    // Reads the settings as the window holds them, not the file. Unlike SavedKey it lets the
    // exception for a missing key through, which fails the test.
    std::string Key(const std::string& name) const { return frame->Settings().ReadString(name); }

    // A key as the settings file on disk holds it; empty when the file or the key is missing.
    std::string SavedKey(const std::string& name) const
    {
        // A store of its own, loaded afresh from disk, so the result does not depend on what the
        // window holds in memory. An empty result does not tell a missing key from one with an
        // empty value.
        TParameter saved;
        saved.SetDir(SettingsFolder());
        saved.SetFileName(SettingsFileName());
        saved.Load();
        try {
            return saved.ReadString(name);
        } catch (const Exception&) {
            return {};
        }
    }

    // The text of an editor line (0-based), from the given column on.
    std::string LineText(int line, size_t column)
    {
        // Cuts the line out of the whole text by its start and length, then drops the first
        // columns. A column equal to the length gives an empty string; one beyond it makes substr
        // throw std::out_of_range.
        const std::string& text = frame->Editor().Text();
        const int start = frame->Editor().LineIndex(line);
        const int length = frame->Editor().LineLength(line);
        return text.substr(static_cast<size_t>(start), static_cast<size_t>(length)).substr(column);
    }
    std::string TopText(size_t column = 0) { return LineText(frame->TopLine() - 1, column); }

    std::string settingsFile;
    // Declared before form, which refers to it: members are destroyed in reverse order, so the
    // form goes first.
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<TSettingForm> form;
};

} // namespace

// Pins the outer shape of the dialog: size, tabs, captions and the limits of the number boxes.
// Controls are looked up by object name, so renaming one fails here even if its caption is
// unchanged.
TEST_F(SettingsDialog, HasItsTabsControlsRangesAndCaptions)
{
    Start();
    TSettingForm& d = Dialog();
    EXPECT_EQ(U("設定"), d.windowTitle());
    EXPECT_EQ(QSize(372, 314), d.size());
    ASSERT_EQ(3, d.TabPages->count());
    EXPECT_EQ(0, d.TabPages->currentIndex());
    EXPECT_EQ(U("ﾀﾌﾞｻｲｽﾞ"), d.TabPages->tabText(0));
    EXPECT_EQ(U("編集"), d.TabPages->tabText(1));
    EXPECT_EQ(U("印刷"), d.TabPages->tabText(2));

    // One row for each control with a fixed caption; the name is the object name that the lookup
    // below uses.
    struct Caption {
        const char* name;
        const char* text;
        int tab; // -1: under the page control
    } captions[] = {
        {"TabSizeByExtensionBox", "現在のﾌｧｲﾙ名の拡張子によってﾀﾌﾞｻｲｽﾞを自動設定する。", 0},
        {"TabSizeLabel", "現在のﾀﾌﾞｻｲｽﾞ : ", 0},
        {"WordWrapBox", "右端で折り返す。", 1},
        {"IndentBox", "ｲﾝﾃﾞﾝﾄする。", 1},
        {"BinaryOperationBox", "ﾃｷｽﾄﾓｰﾄﾞでﾊﾞｲﾅﾘ表記文字列を使用する。", 1},
        {"FindTextAtCaretBox", "カーソル位置の文字列を検索文字列とする。", 1},
        {"BlockCountLabel", "ﾃﾞｰﾀの分割数", 1},
        {"AllInBlocksLabel", "-1 : 分割ｻｲｽづつ全ﾃﾞｰﾀをﾛｰﾄﾞする。", 1},
        {"AllInOneBlockLabel", "0 : 1つのﾌﾞﾛｯｸﾆ全ﾃﾞｰﾀをﾛｰﾄﾞする。", 1},
        {"UpToBlockCountLabel", "1 以上 : 最大この分割数までﾃﾞｰﾀをﾛｰﾄﾞする。", 1},
        {"BlockSizeLabel", "ﾃﾞｰﾀの分割ｻｲｽﾞ : ", 1},
        {"BlockSizeUnitLabel", "Kﾊﾞｲﾄ", 1},
        {"BlockSizeNoteLabel", "ﾃﾞｰﾀをこのｻｲｽﾞごとに区切って表示します。", 1},
        {"FontButton", "ﾌｫﾝﾄの設定", 1},
        {"PageNumberBox", "ﾍﾟｰｼﾞ番号を印字する。", 2},
        {"FileNameBox", "ﾌｧｲﾙ名を印字する。", 2},
        {"TimeStampBox", "ﾀｲﾑｽﾀﾝﾌﾟを印字する。", 2},
        {"LineNumberLabel", "行番号の桁数(-8～8)", 2},
        {"PartitionLabel", "段組印刷の段数(1～256)", 2},
        {"PartitionGapLabel", "段組印刷の各段の間隔(0～1024)", 2},
        {"TopMarginLabel", "上の余白(%/ｲﾝﾁ)", 2},
        {"BottomMarginLabel", "下の余白(%/ｲﾝﾁ)", 2},
        {"LeftMarginLabel", "左の余白(%/ｲﾝﾁ)", 2},
        {"RightMarginLabel", "右の余白(%/ｲﾝﾁ)", 2},
        {"OkButton", "OK", -1},
        {"CancelButton", "ｷｬﾝｾﾙ", -1},
        {"DefaultsButton", "ﾃﾞｨﾌｫﾙﾄ", -1},
    };
    for (const Caption& c : captions) {
        QWidget* parent = c.tab < 0 ? static_cast<QWidget*>(&d) : d.TabPages->widget(c.tab);
        // Searches direct children only, so a control that sits on another tab, or inside a
        // further container, counts as missing.
        auto* w = parent->findChild<QWidget*>(c.name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(nullptr, w) << c.name << " on tab " << c.tab;
        QString text;
        // QAbstractButton covers check boxes and push buttons alike. A widget that is neither
        // button nor label leaves the text empty, which fails the comparison, as no caption in the
        // table is empty.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        EXPECT_EQ(U(c.text), text) << c.name;
    }
    EXPECT_EQ(U("全ての設定をディフォルトの状態にします。"), d.DefaultsButton->toolTip());

    // Limits of one number box; separator tells whether digits are grouped, which shows only from
    // 1000 on.
    struct Range {
        QSpinBox* box;
        int minimum, maximum;
        bool separator;
    } ranges[] = {
        {d.TabSizeBox, 0, 32, true},    {d.BlockCountBox, -1, 1024, false}, {d.BlockSizeBox, 1, 256, false},
        {d.LineNumberBox, -8, 8, true},    {d.PartitionBox, 1, 256, true},     {d.PartitionGapBox, 0, 1024, true},
        {d.TopMarginBox, 0, 300, true},   {d.BottomMarginBox, 0, 300, true},     {d.LeftMarginBox, 0, 300, true},
        {d.RightMarginBox, 0, 300, true},
    };
    for (const Range& r : ranges) {
        const std::string name = r.box->objectName().toStdString();
        EXPECT_EQ(r.minimum, r.box->minimum()) << name;
        EXPECT_EQ(r.maximum, r.box->maximum()) << name;
        EXPECT_EQ(r.separator, r.box->isGroupSeparatorShown()) << name;
        // Without wrapping, a step up from the maximum stays there: the tab size stops at 32 and
        // does not jump to 0.
        EXPECT_FALSE(r.box->wrapping()) << name;
    }
}

// Brings settings in by three routes, the start file, the editor itself and the shared settings,
// and expects the dialog to show the result of all of them. The values differ from the defaults,
// so a box that was not loaded is noticed.
TEST_F(SettingsDialog, ShowsTheSettingsInEffect)
{
    TTestFrame& f = Start(
        {{"TabSize", "3"}, {"DefaultExt", "False"}, {"Indent", "False"}, {"BCount", "-1"}, {"BSize", "32"}});
    // Set on the editor, not through a key, so the check box has to follow the window's present
    // state.
    f.Editor().SetWordWrap(false);
    // 5 is 4 + 1: page number and file name are on, and the time stamp, with the value 2, is off.
    SetSharedInteger(f, "PrintOption", 5);
    SetSharedBool(f, "BinaryOperation", true);
    SetSharedBool(f, "FindOption", false);
    SetSharedInteger(f, "LineNumber", -3);
    SetSharedInteger(f, "Partition", 2);
    SetSharedInteger(f, "PartitionGap", 1000);
    // The four margins are all different, so that two boxes loaded from each other's key would
    // show up.
    SetSharedInteger(f, "PITopMargin", 10);
    SetSharedInteger(f, "PIBottomMargin", 20);
    SetSharedInteger(f, "PILeftMargin", 30);
    SetSharedInteger(f, "PIRightMargin", 40);

    TSettingForm& d = Dialog();
    EXPECT_EQ(3, d.TabSizeBox->value());
    EXPECT_FALSE(d.TabSizeByExtensionBox->isChecked());
    // The size can be typed only while it is not derived from the file name extension.
    EXPECT_TRUE(d.TabSizeBox->isEnabled());
    EXPECT_EQ(-1, d.BlockCountBox->value());
    EXPECT_EQ(32, d.BlockSizeBox->value());
    EXPECT_FALSE(d.WordWrapBox->isChecked());
    EXPECT_TRUE(d.PageNumberBox->isChecked()) << "page numbers: bit 4 of 5";
    EXPECT_TRUE(d.FileNameBox->isChecked()) << "file name: bit 1 of 5";
    EXPECT_FALSE(d.TimeStampBox->isChecked()) << "time stamp: bit 2 of 5";
    EXPECT_FALSE(d.IndentBox->isChecked());
    EXPECT_TRUE(d.BinaryOperationBox->isChecked());
    EXPECT_FALSE(d.FindTextAtCaretBox->isChecked());
    EXPECT_EQ(-3, d.LineNumberBox->value());
    EXPECT_EQ(2, d.PartitionBox->value());
    EXPECT_EQ(1000, d.PartitionGapBox->value());
    EXPECT_EQ(10, d.TopMarginBox->value());
    EXPECT_EQ(20, d.BottomMarginBox->value());
    EXPECT_EQ(30, d.LeftMarginBox->value());
    EXPECT_EQ(40, d.RightMarginBox->value());
}

// OK with nothing changed writes the print keys and the search text, keeps
// every other key as it was, re-cuts with the unchanged rules, keeps the
// place in the document and saves the file.
TEST_F(SettingsDialog, UnchangedOkWritesOnlyThePrintKeysAndKeepsThePlace)
{
    TTestFrame& f = Open(File("doc.txt", NumberedLines(6000)), -1, 16384);
    GoToBlock(f, 1);
    f.SetTopLine(300);
    // Character 3 of the line with index 305, a few lines below the top line. The caret is placed
    // apart from the top so that the two are checked independently.
    const int32_t caret = f.Editor().LineIndex(305) + 3;
    f.Editor().SetSelStart(caret);
    const std::string top = TopText();

    // Loaded while all keys are still there. The keys are deleted afterwards, so what OK writes
    // comes from the controls and not from the stored values.
    TSettingForm& d = Dialog();
    const char* written[] = {"PrintOption",    "LineNumber",   "Partition",     "PartitionGap", "PITopMargin",
                             "PIBottomMargin", "PILeftMargin", "PIRightMargin", "FindStr"};
    const char* untouched[] = {"FontName", "FontSize", "FontStyle", "FontColor",       "TabSize",    "DefaultExt",
                               "WordWrap", "Indent",   "BCount",    "BinaryOperation", "FindOption", "BSize"};
    for (const char* key : written)
        DeleteKey(key);
    for (const char* key : untouched)
        DeleteKey(key);
    // After the keys are gone: the window takes the shared file's search
    // text in with them.
    f.FindNext("abc", true);
    d.OkClick();

    for (const char* key : written)
        EXPECT_TRUE(HasKey(key)) << key << " is written on every OK";
    for (const char* key : untouched)
        EXPECT_FALSE(HasKey(key)) << key << " is written only when it changed";
    // 7 is 1 + 2 + 4, all three print options on. Since the key was deleted, this value can only
    // have come back through the check boxes.
    EXPECT_EQ("7", Key("PrintOption"));
    EXPECT_EQ("92", Key("PIBottomMargin"));
    EXPECT_EQ("abc", Key("FindStr"));
    EXPECT_EQ("abc", SavedKey("FindStr")) << "the settings file is saved";
    EXPECT_EQ(1, f.Document().BlockIndex());
    EXPECT_EQ(3, f.Document().BlockCount());
    EXPECT_EQ(300, f.TopLine());
    EXPECT_EQ(top, TopText());
    EXPECT_EQ(caret, f.Editor().CaretPos());
}

// OK cuts the document again even when the rules stay the same. An edit that made a block longer
// than the block size is therefore spread over the blocks anew, without losing text or the caret.
TEST_F(SettingsDialog, UnchangedOkCutsEditedBlocksAgain)
{
    const std::string bytes = NumberedLines(4096); // two blocks of 16384
    TTestFrame& f = Open(File("doc.txt", bytes), -1, 16384);
    f.Editor().SetSelStart(8);
    // Eight characters typed at the start of the second line make the first block 16392 bytes long
    // and the whole text 32776, which cuts into 16384, 16384 and 8: three blocks.
    f.Editor().SetSelText("12345678");
    ASSERT_TRUE(f.Editor().Modified());

    Dialog().OkClick();
    ASSERT_EQ(3, f.Document().BlockCount()) << "the grown first block is cut again";
    EXPECT_EQ(16384, f.Document().BlockLength(0));
    const std::string expected = bytes.substr(0, 8) + "12345678" + bytes.substr(8);
    // The joined blocks are compared with the expected text as a whole, so a piece lost, doubled
    // or swapped at a block boundary would show.
    EXPECT_EQ(expected, BlocksJoined(f.Document()));
    EXPECT_EQ(0, f.Document().BlockIndex());
    // The caret stood behind the inserted text, at 8 + 8 = 16, and stays there.
    EXPECT_EQ(16, f.Editor().CaretPos());
}

// With the box checked, the extension decides: 2 for .pas, 4 for the C and C++ extensions in the
// table whatever their case, and 8 otherwise. With the box unchecked, the typed size counts.
TEST_F(SettingsDialog, TabSizeComesFromTheExtensionWhileTheBoxIsChecked)
{
    // tabSize and defaultExt are the state before the dialog opens, check and typed what the user
    // does in it, and expected the size in effect after OK.
    struct Case {
        const char* name;
        const char* file; // nullptr: untitled
        int32_t tabSize;
        bool defaultExt;
        bool check;
        int typed;
        int32_t expected;
        const char* tabKey; // nullptr: TabSize and DefaultExt are not written
    } cases[] = {
        {"checked, .pas", "a.pas", 3, false, true, 3, 2, "2"},
        {"checked, .c", "a.c", 3, false, true, 3, 4, "4"},
        {"checked, .h", "a.h", 3, false, true, 3, 4, "4"},
        {"checked, .CPP in capitals", "a.CPP", 3, false, true, 3, 4, "4"},
        {"checked, .hpp", "a.hpp", 3, false, true, 3, 4, "4"},
        {"checked, .txt", "a.txt", 3, false, true, 3, 8, "8"},
        {"checked, no extension", "makefile", 3, false, true, 3, 8, "8"},
        {"checked, untitled counts as .txt", nullptr, 3, false, true, 3, 8, "8"},
        {"checked, the typed size is ignored", "a.pas", 3, false, true, 9, 2, "2"},
        {"unchecked, 8 to 4", "a.txt", 8, false, false, 4, 4, "4"},
        {"unchecked after checked, typed 6", "a.pas", 2, true, false, 6, 6, "6"},
        {"unchanged", "a.txt", 5, false, false, 5, 5, nullptr},
    };
    for (const Case& c : cases) {
        const std::map<std::string, std::string> settings = {{"TabSize", std::to_string(c.tabSize)},
                                                             {"DefaultExt", c.defaultExt ? "True" : "False"}};
        TTestFrame& f = c.file ? Open(File(c.file, "a\tb\r\n"), 0, 16384, settings) : Start(settings);
        // Puts the editor on the case's starting size, whatever opening the file has set.
        f.SetTabStops(c.tabSize);
        TSettingForm& d = Dialog();
        EXPECT_EQ(c.defaultExt, !d.TabSizeBox->isEnabled()) << c.name << ": as shown";
        // Clicked only when the state has to change, and with a real mouse event, so that the
        // box's own handler enables or disables the size box.
        if (d.TabSizeByExtensionBox->isChecked() != c.check)
            QTest::mouseClick(d.TabSizeByExtensionBox, Qt::LeftButton);
        EXPECT_EQ(c.check, !d.TabSizeBox->isEnabled()) << c.name << ": after the click";
        // A disabled box still accepts a value set by code. In the row that types 9 for a.pas, OK
        // must pass over that 9 and take 2.
        d.TabSizeBox->setValue(c.typed);
        // Deleted after the dialog has loaded, so that a key found after OK was written by OK.
        for (const char* key : {"TabSize", "DefaultExt", "BCount", "BSize"})
            DeleteKey(key);
        d.OkClick();

        EXPECT_EQ(c.expected, f.ViewState().TabSize) << c.name;
        EXPECT_EQ(c.expected, f.Editor().TabStops()) << c.name;
        EXPECT_EQ(c.check, f.ViewState().TabSizeByExtension) << c.name;
        // Both keys are written when the size or the check box differs from before. In the last
        // row 5 stays 5 and the box stays unchecked, so neither key comes back.
        EXPECT_EQ(c.tabKey != nullptr, HasKey("TabSize")) << c.name;
        if (c.tabKey) {
            EXPECT_EQ(c.tabKey, Key("TabSize")) << c.name;
            EXPECT_EQ(c.check ? "True" : "False", Key("DefaultExt")) << c.name;
        }
        EXPECT_FALSE(HasKey("BCount") || HasKey("BSize")) << c.name << ": the block division is left alone";
    }
}

// Margins are stored in hundredths of an inch, and a side may not lie inside the strip the printer
// cannot print on. The minimum is the strip times 100 / 600, rounded up: 50 pixels give 8.33, so
// 9, and 150 give exactly 25.
TEST_F(SettingsDialog, MarginsBelowThePrintersMinimumAreWrittenAsTheMinimum)
{
    struct Case {
        const char* name;
        // This order follows the page margins and differs from that of typed and written. In the
        // row with four strips, the 600 pixels at the bottom are the last number here but lead to
        // the second one written, 100.
        int strip[4]; // left, top, right, bottom in pixels at 600 per inch
        int typed[4]; // top, bottom, left, right as the dialog orders them
        const char* written[4];
    } cases[] = {
        {"top 0 on a strip of 100 pixels is 16.67, raised to 17", {0, 100, 0, 0}, {0, 92, 76, 76}, {"17", "92", "76", "76"}},
        {"a margin above the minimum stays", {0, 100, 0, 0}, {18, 92, 76, 76}, {"18", "92", "76", "76"}},
        {"exactly the minimum stays", {0, 600, 0, 0}, {100, 92, 76, 76}, {"100", "92", "76", "76"}},
        {"every side has its own minimum", {150, 50, 300, 600}, {0, 0, 0, 0}, {"9", "100", "25", "50"}},
        {"no strips: 0 stays 0", {0, 0, 0, 0}, {0, 0, 0, 0}, {"0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        Start();
        // Set before the dialog is built, so that the paper data it works with already includes
        // the strips.
        SetStrips(c.strip[0], c.strip[1], c.strip[2], c.strip[3]);
        TSettingForm& d = Dialog();
        // The expected numbers hold only at 600 pixels per inch; at another resolution the checks
        // below would mean nothing, so the test stops here.
        ASSERT_EQ(600, d.PaperInfo().LogPixelsY) << c.name;
        d.TopMarginBox->setValue(c.typed[0]);
        d.BottomMarginBox->setValue(c.typed[1]);
        d.LeftMarginBox->setValue(c.typed[2]);
        d.RightMarginBox->setValue(c.typed[3]);
        d.OkClick();
        EXPECT_EQ(c.written[0], Key("PITopMargin")) << c.name;
        EXPECT_EQ(c.written[1], Key("PIBottomMargin")) << c.name;
        EXPECT_EQ(c.written[2], Key("PILeftMargin")) << c.name;
        EXPECT_EQ(c.written[3], Key("PIRightMargin")) << c.name;
        EXPECT_EQ(c.written[0], SavedKey("PITopMargin")) << c.name;
    }
}

// Every setting is first moved away from its default, so that each default found afterwards was
// really applied. The default button fills the controls only; window, document and file change
// with OK.
TEST_F(SettingsDialog, DefaultsThenOkApplyEveryDefault)
{
    TTestFrame& f = Open(File("doc.txt", NumberedLines(6000)), -1, 32 * 1024,
                         {{"TabSize", "3"}, {"DefaultExt", "False"}, {"Indent", "False"}, {"BinaryOperation", "True"}});
    QFont font(U("IPAPGothic"));
    font.setPointSize(20);
    font.setBold(true);
    f.Editor().setFont(font);
    f.ApplyFontColor(255);
    f.Editor().SetWordWrap(false);
    // Confirms that the start setting reached the document; otherwise finding it off at the end
    // would prove nothing.
    ASSERT_TRUE(f.Document().BinaryOperation());
    f.SetFindOption(false);
    GoToBlock(f, 1);
    f.SetTopLine(100);
    const int32_t docTop = f.Document().ToDocumentPos(f.View(), f.TopCharIndex(), f.Editor().TextLength());
    const std::string top = TopText();
    // These keys have no counterpart in the window to set, so they are changed in the shared
    // settings before the dialog loads them.
    SetSharedInteger(f, "PrintOption", 0);
    SetSharedInteger(f, "LineNumber", 5);
    SetSharedInteger(f, "Partition", 3);
    SetSharedInteger(f, "PartitionGap", 7);
    SetSharedInteger(f, "PITopMargin", 1);
    SetSharedInteger(f, "PIBottomMargin", 2);
    SetSharedInteger(f, "PILeftMargin", 3);
    SetSharedInteger(f, "PIRightMargin", 4);

    TSettingForm& d = Dialog();
    d.DefaultsClick();
    EXPECT_EQ(20, f.Editor().font().pointSize()) << "nothing is applied before OK";
    EXPECT_EQ(-1, f.Document().BCount()) << "nothing is applied before OK";
    d.OkClick();

    EXPECT_EQ(CodePage::ToQString(DefaultFontName), f.Editor().font().family());
    EXPECT_EQ(12, f.Editor().font().pointSize());
    EXPECT_FALSE(f.Editor().font().bold());
    EXPECT_EQ(-2147483640, f.ViewState().FontColor);
    // The values are read back from disk, so the loop checks both the defaults and that OK saved
    // them. BSize is in kilobytes: 16 here is the 16384 bytes the document reports below.
    struct Written {
        const char* key;
        std::string value;
    } written[] = {
        {"FontName", std::string(DefaultFontName)},
        {"FontSize", "12"},
        {"FontStyle", "[]"},
        {"FontColor", "-2147483640"},
        {"TabSize", "8"},
        {"DefaultExt", "True"},
        {"WordWrap", "True"},
        {"Indent", "True"},
        {"BinaryOperation", "False"},
        {"FindOption", "True"},
        {"BCount", "0"},
        {"BSize", "16"},
        {"PrintOption", "7"},
        {"LineNumber", "0"},
        {"Partition", "1"},
        {"PartitionGap", "32"},
        {"PITopMargin", "76"},
        {"PIBottomMargin", "92"},
        {"PILeftMargin", "76"},
        {"PIRightMargin", "76"},
    };
    for (const Written& w : written)
        EXPECT_EQ(w.value, SavedKey(w.key)) << w.key;
    // The extension rule is on again as well, and .txt leads to the same 8.
    EXPECT_EQ(8, f.ViewState().TabSize);
    EXPECT_TRUE(f.ViewState().TabSizeByExtension);
    EXPECT_TRUE(f.Editor().WordWrap());
    EXPECT_TRUE(f.ViewState().Indent);
    EXPECT_FALSE(f.Document().BinaryOperation());
    EXPECT_TRUE(f.FindOption());
    EXPECT_EQ(0, f.Document().BCount());
    EXPECT_EQ(16384, f.Document().BSize());
    // With a block count of 0 the block size does not cut: 48000 bytes stay in one block although
    // the size is 16384.
    EXPECT_EQ(1, f.Document().BlockCount()) << "one block with all data";
    EXPECT_EQ(QString::fromUtf8("連続"), f.StatusPanel(7).text());
    // The top line has moved from block 1 into the single block, yet its document position is the
    // same.
    EXPECT_EQ(docTop, f.Document().ToDocumentPos(f.View(), f.TopCharIndex(), f.Editor().TextLength()));
    EXPECT_EQ(top, TopText());
}

// Choosing a font only marks it in the dialog; OK brings it to the editor and to the keys, and
// Cancel drops it. Each case starts from a first start, so the font before it is the default one.
TEST_F(SettingsDialog, FontDialogIsAppliedOnlyByOk)
{
    QFont chosen(U("IPAPGothic"));
    chosen.setPointSize(20);
    chosen.setItalic(true);
    // A copy of the chosen font with only the family changed, so size and style should still be
    // stored when the name cannot be.
    QFont foreign = chosen;
    foreign.setFamily(U("Kobaru€Test")); // no euro sign in the code page
    const std::string defaultName(DefaultFontName);
    // applied tells whether the editor gets the font, fontName what its key holds afterwards. The
    // two part in the last row: the editor takes the foreign family while the key keeps the
    // default name.
    struct Case {
        const char* name;
        std::optional<QFont> answer;
        bool ok;
        bool applied;
        std::string fontName;
    } cases[] = {
        {"confirmed, then OK", chosen, true, true, "IPAPGothic"},
        {"confirmed, then Cancel", chosen, false, false, defaultName},
        {"cancelled, then OK", std::nullopt, true, false, defaultName},
        {"a name the code page cannot hold keeps the key", foreign, true, true, defaultName},
    };
    for (const Case& c : cases) {
        TTestFrame& f = Start();
        const QFont before = f.Editor().font();
        TSettingForm& d = Dialog();
        // Exactly one answer for each case, replacing anything left from the case before.
        dialogs.Fonts = {c.answer};
        d.TabPages->setCurrentIndex(1);
        QTest::mouseClick(d.FontButton, Qt::LeftButton);
        // True once the font dialog was confirmed, even in the row that later cancels the settings
        // dialog.
        EXPECT_EQ(c.answer.has_value(), d.FontChanged()) << c.name;
        EXPECT_EQ(before, f.Editor().font()) << c.name << ": nothing changes while the dialog is open";
        QTest::mouseClick(c.ok ? d.OkButton : d.CancelButton, Qt::LeftButton);
        EXPECT_EQ(c.ok ? QDialog::Accepted : QDialog::Rejected, d.result()) << c.name;

        // The answer is dereferenced only for rows with applied set, and each of those has one.
        const QFont expected = c.applied ? *c.answer : before;
        EXPECT_EQ(expected.family(), f.Editor().font().family()) << c.name;
        EXPECT_EQ(c.applied, f.Editor().font().italic()) << c.name;
        EXPECT_EQ(c.fontName, Key("FontName")) << c.name;
        EXPECT_EQ(c.applied ? "20" : "12", Key("FontSize")) << c.name;
        EXPECT_EQ(c.applied ? "[fsItalic]" : "[]", Key("FontStyle")) << c.name;
        // Start has removed the file, so its existence tells whether this dialog saved.
        EXPECT_EQ(c.ok, std::filesystem::exists(settingsFile)) << c.name << ": only OK saves";
    }
}

// Changing the block rules shows the block that now holds the text that was
// at the top of the window, scrolled to the same place, with the caret.
TEST_F(SettingsDialog, ChangedBlockRulesKeepTheTextAtTheTop)
{
    struct Case {
        const char* name;
        TViewMode mode;
        int32_t bcount;
        int32_t bsize;
        int32_t block;
        // Counted from 1 within the block, so it has to fit the block: 2100 needs the 4096 lines
        // of a 32768 byte block, and a block of 512 bytes has only 64.
        int32_t topLine;
        int32_t newBCount;
        int newKilobytes;
        int32_t expectedBlock;
    } cases[] = {
        {"BSize 16 to 32", vmText, -1, 16384, 3, 100, -1, 32, 1},
        {"BSize 32 to 16", vmText, -1, 32768, 1, 2100, -1, 16, 3},
        {"BSize 16 to 1", vmText, -1, 16384, 3, 50, -1, 1, 48},
        {"old block size below 1 KB starts the estimate at block 0", vmText, -1, 512, 97, 10, -1, 1, 48},
        {"BCount -1 to 0: one block", vmText, -1, 16384, 3, 100, 0, 16, 0},
        {"BCount 0 to -1", vmText, 0, 16384, 0, 6243, -1, 16, 3},
        {"Dump mode, BSize 16 to 32", vmDump, -1, 16384, 3, 100, -1, 32, 1},
    };
    for (const Case& c : cases) {
        TTestFrame& f = Open(File("doc.txt", NumberedLines(12800)), c.bcount, c.bsize);
        if (c.mode == vmDump)
            f.DumpViewClick();
        const size_t column = c.mode == vmDump ? 10 : 0; // after a dump line's block-relative address
        GoToBlock(f, c.block);
        f.SetTopLine(c.topLine);
        // Were the window unable to scroll this far, the comparison after OK would start from
        // another line than the case describes.
        ASSERT_EQ(c.topLine, f.TopLine()) << c.name;
        const std::string top = TopText(column);
        const int32_t docTop = f.Document().ToDocumentPos(f.View(), f.TopCharIndex(), f.Editor().TextLength());
        // TopLine counts from 1 and LineIndex from 0, so this is the second line below the top
        // one, at its third character.
        f.Editor().SetSelStart(f.Editor().LineIndex(c.topLine + 1) + 2);
        const int32_t docCaret = f.Document().ToDocumentPos(f.View(), f.Editor().CaretPos(), f.Editor().TextLength());

        TSettingForm& d = Dialog();
        d.BlockCountBox->setValue(c.newBCount);
        d.BlockSizeBox->setValue(c.newKilobytes);
        d.OkClick();
        EXPECT_EQ(c.expectedBlock, f.Document().BlockIndex()) << c.name;
        if (c.mode == vmDump) {
            // A Dump text has no line break after its last line, so the
            // document positions drift by two per block boundary that the
            // new rules remove: the former top line is at the top or the
            // line below it.
            EXPECT_TRUE(top == TopText(column) || top == LineText(f.TopLine(), column))
                << c.name << ": " << top << " is not at the top: " << TopText(column);
            continue;
        }
        // The text alone could match by chance in another place only if lines repeated; they are
        // numbered, so an equal top line is the same line.
        EXPECT_EQ(top, TopText(column)) << c.name;
        EXPECT_EQ(docTop, f.Document().ToDocumentPos(f.View(), f.TopCharIndex(), f.Editor().TextLength())) << c.name;
        EXPECT_EQ(docCaret, f.Document().ToDocumentPos(f.View(), f.Editor().CaretPos(), f.Editor().TextLength())) << c.name;
        // The key is in kilobytes while the case's old size is in bytes.
        EXPECT_EQ(std::to_string(c.newKilobytes), SavedKey("BSize")) << c.name;
        // The joined blocks must still have 102400 bytes: nothing was dropped or doubled in the
        // new cut.
        EXPECT_EQ(std::string(NumberedLines(12800)).size(), BlocksJoined(f.Document()).size()) << c.name;
    }
}

// The menu command shows the dialog modally; shown, it loads itself, and its
// OK button applies and closes it.
TEST_F(SettingsDialog, SettingsCommandShowsTheDialogModally)
{
    TTestFrame& f = Start();
    ASSERT_TRUE(Action(f, "SettingsAction")->isEnabled());
    SetSharedInteger(f, "LineNumber", 4);
    bool shown = false;
    // Runs inside the trigger call below, in place of the modal loop. It captures shown by
    // reference, so the test can tell afterwards that the command really got here.
    dialogs.Modal = [&](QDialog& dialog) {
        auto* d = qobject_cast<TSettingForm*>(&dialog);
        EXPECT_NE(nullptr, d);
        // A failed EXPECT does not end the lambda, so the null pointer is caught here. The cast
        // gives this return the same type, int, as the one at the end, which a lambda without a
        // declared return type requires.
        if (!d)
            return int(mrCancel);
        shown = true;
        // FormShow is not called here, unlike in Dialog: showing alone has to load the controls,
        // as the next check proves with the 4 set before the command.
        dialog.show();
        EXPECT_EQ(4, d->LineNumberBox->value()) << "loaded when shown";
        d->LineNumberBox->setValue(-2);
        QTest::mouseClick(d->OkButton, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        // Handed back as the result of the modal call, so the command sees the same code as after
        // a real click on OK.
        return dialog.result();
    };
    Action(f, "SettingsAction")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ("-2", SavedKey("LineNumber"));
    EXPECT_EQ(nullptr, f.findChild<TSettingForm*>()) << "the dialog is freed";
}

namespace {

// What the real font dialog showed when it came up.
struct TFontDialogSeen {
    // The order of these fields matters: Step fills the structure from a plain list of values in
    // this order.
    QString Family;
    int PointSize = 0;
    bool Bold = false, Italic = false;
    bool Seen = false;
    // Set when the font dialog is met a second time, which means that Enter did not close it.
    bool StayedOpen = false;
};

// Plays the user at the real font dialog and, when it comes from there, at
// the settings dialog: on the settings dialog's edit tab the font button,
// Enter in the font dialog (its OK), then the settings dialog's OK. Keys go
// to the widget that has the focus once the dialog has it.
class TFontDialogUser {
public:
    // newSize: a size the user picks in the font dialog (0: none).
    explicit TFontDialogUser(int newSize = 0) : FNewSize(newSize)
    {
        // A modal dialog blocks the code that opened it but runs an event loop of its own, and
        // this timer goes on firing there. That lets the object act while the test is stuck in the
        // call that opened the dialog. The timer is a member, so its connection ends with the
        // object.
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Step(); });
        FPoll.start(20);
    }
    TFontDialogSeen Seen;

private:
    // One tick of the user: waits until a modal window is up and has the focus, then does a single
    // step for the kind of window it finds. The flags remember which steps are done, as the same
    // settings dialog is met again on many ticks.
    void Step()
    {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* focused = QApplication::focusWidget();
        // Ticks without a modal window are not counted. With one that lacks the focus, 99 ticks
        // return and the 100th goes on, after about 2 seconds at 20 ms each, so a platform that
        // gives no focus does not stall the test.
        if (!modal || ((!focused || focused->window() != modal) && ++FWaited < 100))
            return;
        FWaited = 0;
        if (auto* dialog = qobject_cast<QFontDialog*>(modal)) {
            if (Seen.Seen) {
                Seen.StayedOpen = true;
                // Closes the dialog, so that its event loop ends and the test can report the
                // failure instead of hanging.
                dialog->reject();
                return;
            }
            // Read before a new size is set, so that Seen describes the font the dialog opened
            // with.
            const QFont shown = dialog->currentFont();
            Seen = {shown.family(), shown.pointSize(), shown.bold(), shown.italic(), true, false};
            if (FNewSize > 0) {
                QFont picked = shown;
                picked.setPointSize(FNewSize);
                dialog->setCurrentFont(picked);
            }
            // Sent to the focused widget, as a person's key would be; the dialog itself is the
            // fallback when nothing has the focus after the wait.
            QTest::keyClick(focused ? focused : dialog, Qt::Key_Return);
        } else if (auto* settings = qobject_cast<TSettingForm*>(modal)) {
            // Stays null on the ticks between pressing the font button and the font dialog
            // appearing, so nothing is pressed twice.
            QPushButton* button = nullptr;
            if (!FFontPressed) {
                FFontPressed = true;
                QTest::keyClick(focused ? focused : settings, Qt::Key_Tab, Qt::ControlModifier); // to the edit tab
                button = settings->FontButton;
            } else if (Seen.Seen && !FOkPressed) {
                FOkPressed = true;
                button = settings->OkButton;
            }
            // The font button opens a modal window of its own: pressed from
            // a timer of its own, so that this one goes on meanwhile.
            if (button)
                QTimer::singleShot(0, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        }
    }

    // Declared as a member and not as a heap object, so that polling stops when the user goes out
    // of scope at the end of a case.
    QTimer FPoll;
    int FNewSize;
    // Consecutive ticks spent waiting for the focus; set back to 0 whenever a step goes ahead.
    int FWaited = 0;
    bool FFontPressed = false, FOkPressed = false;
};

// Works with TScriptedDialogs directly, so ChooseFont is not answered from the queue that
// TSettingsDialogs adds.
class RealFontDialog : public TFrameTest<TScriptedDialogs> {
protected:
    RealFontDialog() : TFrameTest("kobaru-font") {}
};

} // namespace

// The real font dialog, from the font command and from the settings
// dialog's font button: it opens on the font the editor shows, not on the
// dialog's first family, and OK without a change keeps the font with the
// name it is stored under; so does a change of the size alone.
TEST_F(RealFontDialog, OpensOnTheEditorsFontAndOkWithoutChangeKeepsIt)
{
    // menu and item are the keys that choose the command; newSize 0 leaves the font dialog
    // unchanged.
    struct TCase {
        const char* name;
        Qt::Key menu;
        char item;
        int newSize;
    } cases[] = {{"font command", Qt::Key_E, 'F', 0},
                 {"settings dialog's font button", Qt::Key_O, 'S', 0},
                 {"font command, only the size changed", Qt::Key_E, 'F', 20}};
    const QString stored = CodePage::ToQString(DefaultFontName);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins at a first start, so a font stored by the case before cannot pass for
        // the default.
        RemoveSavedSettings();
        frame = std::make_unique<TTestFrame>();
        // The window has to be active, as the keys that follow go to the widget with the focus.
        ShowActive(*frame);
        const QFont before = frame->Editor().font();
        ASSERT_EQ(stored.toStdString(), before.family().toStdString());
        // QFontInfo names the family that font matching really picked, which can differ from the
        // name asked for. The dialog is expected to show this one, while editor and key keep the
        // stored name.
        const QString drawn = QFontInfo(before).family();
        // Must be running before the menu is used: FocusMenu does not return while a dialog opened
        // by the command is waiting.
        TFontDialogUser user(c.newSize);
        FocusMenu(c.menu, c.item);
        const TFontDialogSeen seen = user.Seen;
        ASSERT_TRUE(seen.Seen) << "no font dialog came up";
        EXPECT_FALSE(seen.StayedOpen) << "Enter did not confirm it";
        EXPECT_EQ(drawn.toStdString(), seen.Family.toStdString()) << "the family the editor's text is drawn with";
        EXPECT_EQ(12, seen.PointSize);
        EXPECT_FALSE(seen.Bold || seen.Italic);
        EXPECT_EQ(nullptr, QApplication::activeModalWidget()) << "a dialog is still open";
        const QFont after = frame->Editor().font();
        EXPECT_EQ(stored.toStdString(), after.family().toStdString());
        const int size = c.newSize > 0 ? c.newSize : 12;
        EXPECT_EQ(size, after.pointSize());
        EXPECT_EQ(drawn.toStdString(), QFontInfo(after).family().toStdString()) << "the dump's columns need it";
        EXPECT_EQ(std::string(DefaultFontName), frame->Settings().ReadString("FontName"));
        EXPECT_EQ(std::to_string(size), frame->Settings().ReadString("FontSize"));
        EXPECT_EQ("[]", frame->Settings().ReadString("FontStyle"));
        frame.reset();
    }
}

namespace {

// Both tests take the same path: start and close a window so that a full settings file exists,
// spoil keys in it with BreakSettings, start again and read the boxes from TakeAsked. That call
// also empties the list, so it separates the messages of one phase from those of the next.
class SettingsMessages : public TFrameTest<TScriptedDialogs> {
protected:
    SettingsMessages() : TFrameTest("kobaru-messages") {}

    static std::string SettingsPath() { return SettingsFolder() + "/" + SettingsFileName(); }

    // The settings file as the first start leaves it, with the keys given
    // set to other values and those without a value taken out.
    static void BreakSettings(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        // Edits the file directly, without a window. The window has to be closed before, or what
        // it writes on closing could undo the changes.
        TParameter store;
        store.SetDir(SettingsFolder());
        store.SetFileName(SettingsFileName());
        store.Load();
        for (const auto& [name, value] : keys) {
            // An empty value stands for a key to take out, so this helper cannot set a key to an
            // empty string.
            if (!value.empty()) {
                store.WriteString(name, value);
                continue;
            }
            const std::vector<std::string>& lines = store.Lines();
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].rfind(name + "=", 0) == 0)
                    store.Delete(static_cast<int32_t>(i));
        }
        store.Save();
    }

    static void ExpectSaysEach(const std::string& text, const std::vector<std::string>& lines)
    {
        // Searching backwards from position 0 can match only at the very start, so the text must
        // begin with this sentence.
        EXPECT_EQ(0u, text.rfind("設定ファイルの次の項目を読めなかったため、初期値に戻しました。", 0)) << text;
        // The line break is part of the search, so each entry has to start a line of its own.
        for (const std::string& line : lines)
            EXPECT_NE(std::string::npos, text.find("\r\n" + line)) << line << " is not in\n" << text;
        // Pieces of English error texts; none may reach the box, which is to speak Japanese only.
        for (const char* english : {"is not", "Name '", "Boolean"})
            EXPECT_EQ(std::string::npos, text.find(english)) << text;
    }
};

} // namespace

// Settings that do not read at start-up, among them the place of the file
// opened then: one box names every key and says in Japanese what is wrong;
// each key is back at its first-start value.
TEST_F(SettingsMessages, StartUpTellsOnceAboutEveryKeyThatDidNotRead)
{
    const std::string name = (dir / "last.txt").string();
    std::ofstream(name, std::ios::binary) << "one\r\ntwo\r\n";
    // This first run with the file leaves a settings file that includes the place in it, so the
    // spoiled LastBIndex and LastSel belong to a file that is opened again.
    Start({name});
    frame->close();
    BreakSettings({{"WordWrap", "maybe"},
                   {"TabSize", "abc"},
                   {"FontName", ""},
                   {"LastBIndex", "\x82\x50"}, // a full-width 1
                   {"LastSel", "x"}});
    // Drops whatever the first run asked, so that the count below covers the second start alone.
    dialogs.TakeAsked();
    Start({name});
    // Gives a message put off until after the start the chance to appear before the list is read.
    QApplication::processEvents();
    const std::vector<std::string> asked = dialogs.TakeAsked();
    ASSERT_EQ(1u, asked.size()) << "one box for all of them";
    ExpectSaysEach(asked[0], {"WordWrap : 'maybe' は True でも False でもありません",
                              "TabSize : 'abc' は整数ではありません", "FontName : 項目がありません",
                              "LastBIndex : '１' は整数ではありません", "LastSel : 'x' は整数ではありません"});
    EXPECT_EQ(name, frame->Document().FileName()) << "the file still opens";
    EXPECT_EQ("True", frame->Settings().ReadString("WordWrap"));
    // The key returns to its first-start value 4, not to the 8 that the settings dialog's defaults
    // led to for a .txt file.
    EXPECT_EQ("4", frame->Settings().ReadString("TabSize"));
    EXPECT_EQ("0", frame->Settings().ReadString("LastBIndex"));
}

// Keys a command reads when it needs them: all that do not read are named
// in one box after the command.
TEST_F(SettingsMessages, ACommandTellsOnceAboutEveryKeyItCouldNotRead)
{
    // broken lists the keys to spoil, an empty value taking the key out, and said the lines
    // expected for them. The value 2.0 counts as unreadable, since only whole-number notation is
    // accepted.
    struct TCase {
        const char* name;
        char item;
        std::vector<std::pair<std::string, std::string>> broken;
        std::vector<std::string> said;
    } cases[] = {
        {"Open", 'O', {{"OpenDir", ""}, {"OpenFilter", "all"}},
         {"OpenDir : 項目がありません", "OpenFilter : 'all' は整数ではありません"}},
        {"Save As", 'A', {{"SaveDir", ""}, {"SaveFilter", "2.0"}},
         {"SaveDir : 項目がありません", "SaveFilter : '2.0' は整数ではありません"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSavedSettings();
        Start();
        frame->close();
        BreakSettings(c.broken);
        Start();
        // These keys are read by their commands and not at start-up, so the box must not come yet.
        // The call also clears the list for the check after the command.
        EXPECT_EQ(std::vector<std::string>{}, dialogs.TakeAsked()) << "nothing read at start-up is wrong";
        FocusMenu(Qt::Key_F, c.item); // the file dialog is cancelled
        QApplication::processEvents();
        const std::vector<std::string> asked = dialogs.TakeAsked();
        // Stops before asked[0] is read from an empty list.
        ASSERT_EQ(1u, asked.size()) << "one box for both";
        ExpectSaysEach(asked[0], c.said);
        frame.reset();
    }
}
