// The document's code page in the main window, as the user meets it: files
// of each code page opened from the command line, the status bar, the
// 文字ｺｰﾄﾞ menu that takes the same bytes in another code page, the /K switch
// and the CodePage setting, typing, the key commands and tab conversion.
#include "FrameFixture.h"
#include "editor/Frame.h"
#include "platform/CodePage.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <string>
#include <vector>

// A code page in a failure message: its name.
inline void PrintTo(TCodePageId cp, std::ostream* os)
{
    *os << CodePage::DisplayName(cp);
}

namespace {

// Text converted by the C library, independent of the program's own tables;
// characters the target cannot hold are left out. Empty when iconv has no
// such conversion.
std::string Iconv(const std::string& bytes, const char* from, const char* to)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out;
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char buffer[4096];
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A character the target lacks: past it, one character of the
            // source (UTF-8 here) at a time.
            ++in;
            --inLeft;
            while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --inLeft;
            }
        }
    }
    iconv_close(cd);
    return out;
}

// The Japanese man page of ls as UTF-8, when the machine has it; else a
// small page of the same kinds of characters.
std::string JapaneseManPage()
{
    std::string text;
    if (FILE* pipe = ::popen("gzip -dc /usr/share/man/ja/man1/ls.1.gz 2>/dev/null", "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    if (text.size() > 1000)
        return text;
    return ".TH LS 1\n.SH 名前\nls \\- ディレクトリの内容をリスト表示する\n.SH 書式\n.B ls\n"
           "[\\fIオプション\\fR]... [\\fIファイル\\fR]...\n.SH 説明\n"
           "ファイル (デフォルトは現在のディレクトリ) に関する情報を一覧表示する。\n"
           "ｶﾀｶﾅ（半角）と「記号」、漢字：表示・一覧・並べ替え。\n";
}

struct TCodePageCase {
    const char* name;
    TCodePageId cp;
    const char* iconvName;
};

const TCodePageCase CodePages[] = {
    {"utf8", TCodePageId::Utf8, "UTF-8"},
    {"eucjp", TCodePageId::EucJp, "EUC-JP"},
    {"sjis", TCodePageId::ShiftJis, "CP932"},
};

void PrintTo(const TCodePageCase& c, std::ostream* os)
{
    *os << c.name;
}

template <class TBase = testing::Test>
class TCodePageWindow : public TFrameTest<TScriptedDialogs, TBase> {
protected:
    TCodePageWindow() : TFrameTest<TScriptedDialogs, TBase>("kobaru-codepage") { this->noLaunch = true; }

    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
    {
        FocusKey(key, modifiers, times);
        QApplication::processEvents();
    }

    std::string Panel(int i) const { return this->frame->StatusPanel(i).text().toStdString(); }

    // The 文字ｺｰﾄﾞ item of the Option menu, by the keys: Alt+O, K, then the
    // item's letter (S, U, E).
    static void ChooseCodePage(char item)
    {
        FocusMenu(Qt::Key_O, 'K');
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(nullptr, popup) << "the 文字ｺｰﾄﾞ menu did not open";
        QTest::keyClick(popup, item);
        QApplication::processEvents();
    }

    // What the edit control shows, with its paragraphs as LF, as UTF-8.
    std::string Shown() const { return this->frame->Editor().toPlainText().toStdString(); }

    // What it should show for its text in a code page.
    std::string ShownOf(TCodePageId cp) const
    {
        return CodePage::ToQString(cp, this->frame->Editor().Text()).replace("\r\n", "\n").replace('\r', '\n').toStdString();
    }
};

using CodePageWindow = TCodePageWindow<>;
using CodePageFiles = TCodePageWindow<testing::TestWithParam<TCodePageCase>>;

} // namespace

// The man page in each code page opens in it, shows the characters that
// code page's decoding gives, and saves back byte for byte.
TEST_P(CodePageFiles, AManPageOpensInItsCodePageAndReadsCorrectly)
{
    const TCodePageCase& c = GetParam();
    const std::string bytes = Iconv(JapaneseManPage(), "UTF-8", c.iconvName);
    ASSERT_GT(bytes.size(), 100u);
    const std::string name = File(std::string("ls.1.") + c.name, bytes);
    Start({name});
    EXPECT_EQ(c.cp, frame->Document().CodePage());
    EXPECT_EQ(CodePage::DisplayName(c.cp), Panel(9));
    EXPECT_EQ(Iconv(bytes, c.iconvName, "UTF-8"), Shown()) << "the text as the C library decodes it";
    FocusMenu(Qt::Key_F, 'S');
    EXPECT_EQ(bytes, ReadFileBytes(name));
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageFiles, testing::ValuesIn(CodePages),
                         [](const testing::TestParamInfo<TCodePageCase>& info) { return std::string(info.param.name); });

// The 文字ｺｰﾄﾞ menu takes the document's bytes in another code page: none of
// them changes, the block shows anew and the caret stays near its place; an
// edit made before goes into the document first. On block 0 and on a later
// block.
TEST_F(CodePageWindow, AnotherCodePageFromTheMenuChangesNoByte)
{
    std::string bytes;
    for (int k = 0; k < 60; ++k)
        bytes += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xA1\x8C " + std::to_string(k) + "\n";
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "later block" : "block 0");
        const std::string name = File("utf8.txt", bytes);
        std::vector<std::string> args = later ? BlockRuleSwitches(-1, 1024) : std::vector<std::string>{};
        args.push_back(name);
        Start(args);
        ASSERT_EQ(TCodePageId::Utf8, frame->Document().CodePage());
        if (later)
            GoToBlock(*frame, 1);
        const int32_t block = frame->Document().BlockIndex();
        Key(Qt::Key_Down, Qt::NoModifier, 3);
        const int32_t line = frame->Editor().LineFromChar(frame->Editor().CaretPos());

        ChooseCodePage('S');
        EXPECT_EQ(TCodePageId::ShiftJis, frame->Document().CodePage());
        EXPECT_EQ("Shift-JIS", Panel(9));
        EXPECT_EQ(block, frame->Document().BlockIndex());
        EXPECT_NEAR(line, frame->Editor().LineFromChar(frame->Editor().CaretPos()), 1) << "the caret stays near its place";
        EXPECT_EQ(ShownOf(TCodePageId::ShiftJis), Shown());
        EXPECT_EQ("", Panel(2)) << "no byte changed";
        FocusMenu(Qt::Key_F, 'S');
        EXPECT_EQ(bytes, ReadFileBytes(name));

        ChooseCodePage('E');
        EXPECT_EQ(TCodePageId::EucJp, frame->Document().CodePage());
        EXPECT_EQ("EUC-JP", Panel(9));
        ChooseCodePage('U');
        EXPECT_EQ(TCodePageId::Utf8, frame->Document().CodePage());
        EXPECT_EQ(ShownOf(TCodePageId::Utf8), Shown());

        // Typed first, then another code page: the typing is in the bytes.
        Key(Qt::Key_Home, Qt::ControlModifier);
        FocusType("x");
        ChooseCodePage('S');
        ChooseCodePage('U');
        FocusMenu(Qt::Key_F, 'S');
        std::string saved = ReadFileBytes(name);
        const size_t x = saved.find('x');
        ASSERT_NE(std::string::npos, x) << "the typed x is saved";
        EXPECT_EQ(bytes, saved.erase(x, 1)) << "and nothing else changed";
    }
}

// Panel 1 shows the character at the caret with its code: the code point in
// UTF-8, the bytes in Shift-JIS and EUC-JP; the panel holds the widest.
TEST_F(CodePageWindow, TheCharacterCodePanelShowsTheCodePagesCode)
{
    struct TCase {
        const char* name;
        TCodePageId cp;
        std::string bytes;
        int right; // Right presses from the start
        const char* shown;
    } cases[] = {
        {"utf8 kana", TCodePageId::Utf8, "\xE3\x81\x82\xE3\x81\x84", 1, "\xE3\x81\x84: U+3044"},
        {"utf8 letter", TCodePageId::Utf8, "\xE3\x81\x82" "A", 1, " A: U+0041"},
        {"utf8 line end", TCodePageId::Utf8, "\xE3\x81\x82\r\n", 1, "  : U+000D"},
        {"utf8 beyond the BMP", TCodePageId::Utf8, "\xE3\x81\x82\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80: U+1F600"},
        {"utf8 narrow letter", TCodePageId::Utf8, "\xE3\x81\x82\xC3\xA9", 1, " \xC3\xA9: U+00E9"},
        {"eucjp kana", TCodePageId::EucJp, "\xA4\xA2\xA4\xA4\xA4\xA6", 1, "\xE3\x81\x84: A4A4"},
        {"eucjp three-byte code", TCodePageId::EucJp, "\xA4\xA2\x8F\xB0\xA1\xA4\xA2", 1, "\xE4\xB8\x82: 8FB0A1"},
        {"eucjp half-width katakana", TCodePageId::EucJp, "\xA4\xA2\xA4\xA2\x8E\xB1", 2, " \xEF\xBD\xB1: 8EB1"},
        {"sjis as before", TCodePageId::ShiftJis, "a\x82\xA0", 1, "\xE3\x81\x82: 82A0"},
        {"end of text", TCodePageId::Utf8, "\xE3\x81\x82", 1, "  : "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start({"/K" + std::string(CodePage::SwitchName(c.cp)), File("code.txt", c.bytes)});
        ASSERT_EQ(c.cp, frame->Document().CodePage());
        Key(Qt::Key_Right, Qt::NoModifier, c.right);
        EXPECT_EQ(c.shown, Panel(1));
        QLabel& panel = frame->StatusPanel(1);
        EXPECT_LE(panel.fontMetrics().horizontalAdvance(panel.text()), panel.contentsRect().width());
    }
}

// Where the code page comes from: the bytes, the CodePage setting, the /K
// switch above both; a name that is none is refused and says so.
TEST_F(CodePageWindow, TheSwitchAndTheSettingChooseTheCodePage)
{
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n";
    struct TCase {
        const char* name;
        std::map<std::string, std::string> settings; // empty: first start
        std::vector<std::string> switches;
        TCodePageId expected;
        const char* refused; // part of the message, or empty
    } cases[] = {
        {"the bytes decide at the first start", {}, {}, TCodePageId::Utf8, ""},
        {"the bytes decide with auto", {{"CodePage", "auto"}}, {}, TCodePageId::Utf8, ""},
        {"the setting", {{"CodePage", "eucjp"}}, {}, TCodePageId::EucJp, ""},
        {"the switch", {}, {"/Ksjis"}, TCodePageId::ShiftJis, ""},
        {"the switch over the setting", {{"CodePage", "eucjp"}}, {"-Kutf8"}, TCodePageId::Utf8, ""},
        {"the last switch counts", {}, {"/Keucjp", "/KSJIS"}, TCodePageId::ShiftJis, ""},
        {"an unknown switch value is refused", {}, {"/Kkanji"}, TCodePageId::Utf8, "/Kkanji"},
        {"an unknown setting is reset", {{"CodePage", "latin1"}}, {}, TCodePageId::Utf8, "latin1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSavedSettings();
        if (!c.settings.empty())
            WriteSettings(c.settings);
        dialogs.Asked.clear();
        std::vector<std::string> args = c.switches;
        args.push_back(File("choice.txt", utf8));
        Start(args);
        QApplication::processEvents();
        EXPECT_EQ(c.expected, frame->Document().CodePage());
        const std::vector<std::string> asked = dialogs.TakeAsked();
        if (*c.refused) {
            ASSERT_EQ(1u, asked.size());
            EXPECT_NE(std::string::npos, asked[0].find(c.refused)) << asked[0];
        } else {
            EXPECT_TRUE(asked.empty()) << asked.front();
        }
        frame.reset();
    }
}

// The further files of the command line go to a new copy with the same
// code page; without a choice, no switch is handed on.
TEST_F(CodePageWindow, NewCopiesGetTheChosenCodePage)
{
    noLaunch = false;
    const std::string a = File("a.txt", "a"), b = File("b.txt", "b");
    Start({"/Keucjp", a, b});
    ASSERT_EQ(1u, frame->Launched.size());
    const std::vector<std::string>& args = frame->Launched[0];
    EXPECT_NE(args.end(), std::find(args.begin(), args.end(), "/Keucjp"));
    EXPECT_NE(args.end(), std::find(args.begin(), args.end(), b));
    Start({a, b});
    ASSERT_EQ(1u, frame->Launched.size());
    for (const std::string& arg : frame->Launched[0])
        EXPECT_FALSE(arg.starts_with("/K")) << arg;
}

// The untitled document of a window started with a code page chosen is
// text of that code page: what is typed is saved in it.
TEST_F(CodePageWindow, AnUntitledDocumentIsTextOfTheChosenCodePage)
{
    for (const TCodePageCase& c : CodePages) {
        SCOPED_TRACE(c.name);
        Start({"/K" + std::string(CodePage::SwitchName(c.cp))});
        EXPECT_EQ(CodePage::DisplayName(c.cp), Panel(9));
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
        const std::string name = (dir / (std::string("untitled.") + c.name)).string();
        dialogs.Files.push_back(QString::fromStdString(name));
        FocusMenu(Qt::Key_F, 'A');
        EXPECT_EQ(Iconv("\xE6\x97\xA5\xE6\x9C\xAC", "UTF-8", c.iconvName), ReadFileBytes(name));
    }
}

// A settings file of an earlier version has no CodePage key: it is added
// without a word, and the bytes decide.
TEST_F(CodePageWindow, ASettingsFileWithoutTheKeyGetsItSilently)
{
    std::string text = std::string(SettingsBanner) + "\r\n";
    for (const TSettingKey& key : SettingKeys)
        if (key.Name != "CodePage")
            text += std::string(key.Name) + "=" + (key.FirstValue.empty() ? std::string(1, TParameter::EmptyMarker)
                                                                            : std::string(key.FirstValue)) + "\r\n";
    SaveFileSafely(SettingsFolder() + "/" + SettingsFileName(), text);
    Start({File("old.txt", "\xE3\x81\x82\n")});
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.TakeAsked().empty());
    EXPECT_EQ(TCodePageId::Utf8, frame->Document().CodePage());
    EXPECT_EQ("auto", frame->Settings().ReadString("CodePage"));
}

// Typed Japanese, through the input method as the desktop sends it, in a
// UTF-8 document is saved as UTF-8.
TEST_F(CodePageWindow, TypedJapaneseInAUtf8DocumentIsSavedAsUtf8)
{
    const std::string name = File("typed.txt", "\xE3\x81\x82\n");
    Start({name});
    ASSERT_EQ(TCodePageId::Utf8, frame->Document().CodePage());
    Key(Qt::Key_End);
    const QString nihongo = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    QInputMethodEvent preedit(QString::fromUtf8("\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93\xE3\x81\x94"), {});
    QApplication::sendEvent(QApplication::focusWidget(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(nihongo);
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    FocusMenu(Qt::Key_F, 'S');
    EXPECT_EQ("\xE3\x81\x82\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n", ReadFileBytes(name));
}

// The line commands and the caret's steps in UTF-8 take whole characters;
// the column in panel 0 counts the cells the characters take on screen.
TEST_F(CodePageWindow, KeyCommandsTakeWholeCharacters)
{
    // あいう, then x on the next line.
    const std::string line = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\r\nx";
    struct TCase {
        const char* name;
        int right; // Right presses from the start
        Qt::Key key;
        std::string expected;
        int caret;
    } cases[] = {
        {"Ctrl+W to the line end", 2, Qt::Key_W, "\xE3\x81\x82\xE3\x81\x84\r\nx", 6},
        {"Ctrl+U to the line start", 2, Qt::Key_U, "\xE3\x81\x86\r\nx", 0},
        {"Ctrl+Y the line", 1, Qt::Key_Y, "x", 0},
        {"Ctrl+K caret to the line end", 0, Qt::Key_K, line, 9},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = File("keys.txt", line);
        Start({name});
        ASSERT_EQ(TCodePageId::Utf8, frame->Document().CodePage());
        Key(Qt::Key_Right, Qt::NoModifier, c.right);
        EXPECT_EQ(3 * c.right, frame->Editor().CaretPos()) << "a step is one character";
        EXPECT_EQ("1," + std::to_string(2 * c.right + 1), Panel(0)) << "columns as the screen shows them";
        Key(c.key, Qt::ControlModifier);
        EXPECT_EQ(c.expected, frame->Editor().Text());
        EXPECT_EQ(c.caret, frame->Editor().CaretPos());
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(line, frame->Editor().Text()) << "undo";
    }
}

// Tabs to blanks over a UTF-8 document counts a kana two columns, as the
// screen shows it.
TEST_F(CodePageWindow, TabConversionCountsColumnsInTheDocumentsCodePage)
{
    const std::string name = File("tabs.c", "\xE3\x81\x82\tx\n\xEF\xBD\xB1\ty\n");
    Start({"/Kutf8", name});
    ASSERT_EQ(4, frame->ViewState().TabSize);
    Action(*frame, "TabsToBlanksAction")->trigger();
    FocusMenu(Qt::Key_F, 'S');
    EXPECT_EQ("\xE3\x81\x82  x\n\xEF\xBD\xB1   y\n", ReadFileBytes(name));
}

// At the window's first width a long notice needs the room of the code
// page's panel: the panel steps aside while the notice shows, and is back
// when the notice is gone.
TEST_F(CodePageWindow, TheCodePagePanelGivesItsRoomToALongNotice)
{
    Start({"/Fnone such", File("notice.txt", "\xE3\x81\x82\xE3\x81\x84\n")});
    QLabel& codePage = frame->StatusPanel(9);
    QLabel& notice = frame->StatusPanel(8);
    ASSERT_TRUE(codePage.isVisible());
    EXPECT_EQ("UTF-8", Panel(9));
    Key(Qt::Key_F3);
    ASSERT_EQ("文字列が見つかりません。", Panel(8));
    EXPECT_LE(notice.fontMetrics().horizontalAdvance(notice.text()), notice.contentsRect().width());
    Key(Qt::Key_Right);
    EXPECT_EQ("", Panel(8));
    EXPECT_TRUE(codePage.isVisible()) << "back when the notice is gone";
    EXPECT_LE(codePage.geometry().right(), frame->statusBar()->width());
}

// A character the code page cannot hold, typed as a key, becomes "?" and the
// status bar says so after the key, until the caret moves on.
TEST_F(CodePageWindow, ATypedCharacterTheCodePageCannotHoldIsTold)
{
    struct TCase {
        const char* name;
        const char* switchName;
        const char* typed; // UTF-8
    } cases[] = {
        {"euro in Shift-JIS", "/Ksjis", "\xE2\x82\xAC"},
        {"euro in EUC-JP", "/Keucjp", "\xE2\x82\xAC"},
        {"circled one in EUC-JP", "/Keucjp", "\xE2\x91\xA0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = File("told.txt", "ab\n");
        Start({c.switchName, name});
        Key(Qt::Key_Right);
        QWidget* focus = QApplication::focusWidget();
        const QString text = QString::fromUtf8(c.typed);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QApplication::sendEvent(focus, &release);
        QApplication::processEvents();
        EXPECT_EQ("a?b\n", frame->Editor().Text());
        EXPECT_EQ("?に置換(1)", Panel(8)) << "told after the key";
        Key(Qt::Key_Right);
        EXPECT_EQ("", Panel(8)) << "a move ends the notice";
    }
}

// Another code page keeps the caret at its byte where the view shows bytes
// one way (the Text view, also in its notation, and the Binary view): the next
// key typed goes where it would have gone, also when the other code page
// shows the bytes around it in the notation, and from a later block.
TEST_F(CodePageWindow, AnotherCodePageKeepsTheCaretAtItsByte)
{
    std::string bytes;
    for (int k = 0; k < 120; ++k)
        bytes += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E line " + std::to_string(k) + "\n";
    struct TCase {
        const char* name;
        bool later;
        bool binaryView;
        char item; // the code page taken
        int downs, lefts;
    } cases[] = {
        {"UTF-8 read as EUC-JP, in its notation", false, false, 'E', 5, 3},
        {"UTF-8 read as Shift-JIS", false, false, 'S', 7, 4},
        {"from a later block", true, false, 'E', 3, 2},
        {"in the Binary view", false, true, 'S', 6, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = File("caret.txt", bytes);
        std::vector<std::string> args = c.later ? BlockRuleSwitches(-1, 1024) : std::vector<std::string>{};
        if (c.binaryView)
            args.push_back("/B");
        args.push_back(name);
        Start(args);
        ASSERT_EQ(TCodePageId::Utf8, frame->Document().CodePage());
        if (c.later)
            GoToBlock(*frame, 1);
        Key(Qt::Key_Down, Qt::NoModifier, c.downs);
        Key(Qt::Key_End);
        Key(Qt::Key_Left, Qt::NoModifier, c.lefts);
        const int64_t at = frame->Document().BlockStart(frame->Document().BlockIndex()) + frame->Editor().CaretPos();
        ChooseCodePage(c.item);
        ASSERT_NE(TCodePageId::Utf8, frame->Document().CodePage());
        if (c.binaryView) {
            // A character for each byte: the caret is the byte.
            EXPECT_EQ(at, frame->Document().BlockStart(frame->Document().BlockIndex()) + frame->Editor().CaretPos());
            continue;
        }
        FocusType("A");
        FocusMenu(Qt::Key_F, 'S');
        std::string expected = bytes;
        expected.insert(static_cast<size_t>(at), "A");
        EXPECT_EQ(expected, ReadFileBytes(name));
    }
}
