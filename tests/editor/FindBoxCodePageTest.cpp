// The find and replace boxes in a document of each code page, as a user
// types into them: a character the document's code page holds stays as
// typed and is searched and written in that code page; one it cannot hold
// turns into "?". The history file stays Shift-JIS.
#include "FrameFixture.h"
#include "HexBytes.h"
#include "config/FindHistory.h"
#include "config/SettingsLocation.h"
#include "editor/Frame.h"
#include "platform/CodePage.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"
#include "search/ComboStrings.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string Sjis(const char* utf8)
{
    return CodePage::FromQString(QString::fromUtf8(utf8));
}

// Typed characters as key events carrying their text, one event for each
// character (a surrogate pair is one character).
void Type(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(nullptr, w);
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, static_cast<char>(c.unicode()));
            continue;
        }
        const QString one = c.isHighSurrogate() && i + 1 < text.size() ? text.mid(i++, 2) : QString(c);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
        QApplication::sendEvent(w, &release);
    }
}

class FindBoxCodePage : public TFrameTest<> {
protected:
    FindBoxCodePage() : TFrameTest("kobaru-findcp") { noLaunch = true; }

    void SetUp() override
    {
        TFrameTest::SetUp();
        std::filesystem::remove(FindHistoryPath());
    }

    TFrameForm& Open(const char* codePageSwitch, const std::string& bytes)
    {
        FName = File("doc.txt", bytes);
        return Start({"/N-1", codePageSwitch, FName});
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        FocusKey(key, modifiers);
        QApplication::processEvents();
    }

    void OpenDialog(int key, TSearchDialogBox& dialog)
    {
        Key(key, Qt::ControlModifier);
        ASSERT_TRUE(dialog.Window()->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Window()));
    }

    // Replaces what the focused text box holds with the typed text.
    void Fill(const char* utf8)
    {
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        Type(QString::fromUtf8(utf8));
    }

    // The text the focused box shows, in UTF-8.
    static std::string Shown()
    {
        auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
        EXPECT_NE(nullptr, box) << "the focus is in no text box";
        return box ? box->currentText().toStdString() : std::string();
    }

    void Click(TSearchDialogBox& dialog, const char* name)
    {
        auto* button = dialog.Window()->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(nullptr, button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }

    void CloseDialog(TSearchDialogBox& dialog)
    {
        Click(dialog, "CancelButton");
        ShowActive(*frame);
    }

    // Find Next adds its text to the history from now on.
    void KeepFindHistory(TSearchDialogBox& dialog)
    {
        if (dialog.FOption())
            return;
        OpenDialog(Qt::Key_F, dialog);
        Click(dialog, "FindNextBox");
        CloseDialog(dialog);
    }

    std::string Saved()
    {
        Action(*frame, "SaveAction")->trigger();
        return ReadFileBytes(FName);
    }

    std::string FName;
};

struct TReplaceCase {
    const char* name;
    const char* codePage; // the switch the window opens with
    std::string document;
    const char* find;        // UTF-8, typed
    const char* replacement; // UTF-8, typed
    const char* shownFind;   // what the boxes show then
    const char* shownReplacement;
    std::string saved;
    const char* notice = ""; // the status bar's notice after the typing
};

void PrintTo(const TReplaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindBoxReplaceAll : public FindBoxCodePage, public testing::WithParamInterface<TReplaceCase> {};

} // namespace

TEST_P(FindBoxReplaceAll, SearchesAndWritesTheTypedTextInTheDocumentsCodePage)
{
    const TReplaceCase& c = GetParam();
    TFrameForm& f = Open(c.codePage, c.document);
    OpenDialog(Qt::Key_H, f.ReplaceDialog());
    Fill(c.find);
    EXPECT_EQ(c.shownFind, Shown());
    Key(Qt::Key_Tab);
    Fill(c.replacement);
    EXPECT_EQ(c.shownReplacement, Shown());
    EXPECT_EQ(c.notice, f.StatusPanel(8).text().toStdString());
    Click(f.ReplaceDialog(), "ReplaceAllButton");
    EXPECT_EQ("1 ｹ置換", f.StatusPanel(4).text().toStdString());
    CloseDialog(f.ReplaceDialog());
    EXPECT_EQ(Hex(c.saved), Hex(Saved()));
}

const TReplaceCase ReplaceCases[] = {
    {"Utf8_AccentedReplacement", "/Kutf8", "comb\n", "comb", "café", "comb", "café", "caf\xC3\xA9\n"},
    {"Utf8_EmojiFound", "/Kutf8", "a\xF0\x9F\x98\x80z\n", "😀", "b", "😀", "b", "abz\n"},
    {"Utf8_EmojiPutIn", "/Kutf8", "a-z\n", "-", "😀", "-", "😀", "a\xF0\x9F\x98\x80z\n"},
    {"EucJp_ThreeByteCodeFound", "/Keucjp", "a\x8F\xB0\xA1z\n", "丂", "b", "丂", "b", "abz\n"},
    {"EucJp_ThreeByteCodePutIn", "/Keucjp", "a-z\n", "-", "丂", "-", "丂", "a\x8F\xB0\xA1z\n"},
    {"EucJp_KanaFound", "/Keucjp", "a\xA4\xA2z\n", "あ", "い", "あ", "い", "a\xA4\xA4z\n"},
    // Circled digits are CP932's NEC row, which EUC-JP lacks: the box
    // shows, and searches for, the "?" the document holds.
    {"EucJp_UnheldCharacterIsQuestionMark", "/Keucjp", "a?z\n", "①", "b", "?", "b", "abz\n", "?に置換(1)"},
    {"EucJp_UnheldReplacementIsQuestionMark", "/Keucjp", "a-z\n", "-", "😀", "-", "?", "a?z\n", "?に置換(1)"},
    {"ShiftJis_KanjiFound", "/Ksjis", "a" + Sjis("表") + "z\n", "表", "ソ", "表", "ソ", "a" + Sjis("ソ") + "z\n"},
    {"ShiftJis_UnheldCharacterIsQuestionMark", "/Ksjis", "a?z\n", "é", "b", "?", "b", "abz\n", "?に置換(1)"},
    {"ShiftJis_UnheldReplacementIsQuestionMark", "/Ksjis", "a-z\n", "-", "é", "-", "?", "a?z\n", "?に置換(1)"},
};

INSTANTIATE_TEST_SUITE_P(FindBoxCodePage, FindBoxReplaceAll, testing::ValuesIn(ReplaceCases),
                         [](const testing::TestParamInfo<TReplaceCase>& info) { return info.param.name; });

// A text Shift-JIS cannot hold is found by Find Next and again by F3 after
// the dialog is closed, from the text as searched, not from a "?" form of it.
TEST_F(FindBoxCodePage, EmojiFoundByTheDialogAndAgainByF3)
{
    const std::string emoji = "\xF0\x9F\x98\x80";
    TFrameForm& f = Open("/Kutf8", emoji + " ? " + emoji + "\n");
    Key(Qt::Key_End);
    Key(Qt::Key_Home, Qt::ControlModifier);
    OpenDialog(Qt::Key_F, f.FindDialog());
    Fill("😀");
    Click(f.FindDialog(), "FindNextButton");
    EXPECT_EQ(emoji, f.Editor().SelText());
    EXPECT_EQ(0, f.Editor().SelStart());
    CloseDialog(f.FindDialog());
    Key(Qt::Key_F3);
    EXPECT_EQ(emoji, f.Editor().SelText()) << "F3 looks for the emoji, not for \"?\"";
    EXPECT_EQ(7, f.Editor().SelStart());
    EXPECT_NE("?", f.FindStr()) << "the settings never hold the emoji as \"?\"";
}

// The history file is Shift-JIS: its entries show in a UTF-8 document as
// their characters, and an entry Shift-JIS cannot hold stays in the lists
// but is left out of the file rather than written as "?".
TEST_F(FindBoxCodePage, HistoryFileStaysShiftJis)
{
    SaveFileSafely(FindHistoryPath(), Sjis("表") + "\r\nold\r\n");
    TFrameForm& f = Open("/Kutf8", "\xF0\x9F\x98\x80 caf\xC3\xA9 \xE8\xA1\xA8\n");
    EXPECT_EQ((std::vector<std::string>{"\xE8\xA1\xA8", "old"}), f.FindDialog().FindList().ToVector())
        << "read as Shift-JIS, held as UTF-8";
    KeepFindHistory(f.FindDialog());
    for (const char* text : {"😀", "café", "表"}) {
        OpenDialog(Qt::Key_F, f.FindDialog());
        Fill(text);
        ASSERT_EQ(text, Shown());
        Click(f.FindDialog(), "FindNextButton");
        EXPECT_EQ(text, QString::fromUtf8(f.Editor().SelText()).toStdString());
        CloseDialog(f.FindDialog());
    }
    EXPECT_EQ((std::vector<std::string>{"\xE8\xA1\xA8", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "old"}),
              f.FindDialog().FindList().ToVector());
    frame->close();
    EXPECT_EQ(Hex(Sjis("表") + "\r\nold\r\n"), Hex(ReadFileBytes(FindHistoryPath())))
        << "the emoji and the accented letter are left out, not written as \"?\"";
}

// Reopening the document in another code page takes the history over into
// it; an entry the new code page cannot hold is gone from the list, since no
// search there could use it.
TEST_F(FindBoxCodePage, ReopeningInAnotherCodePageConvertsTheHistory)
{
    TFrameForm& f = Open("/Ksjis", "x\xE8\xA1\xA8 caf\xC3\xA9\n");
    KeepFindHistory(f.FindDialog());
    const auto search = [&](const char* text) {
        OpenDialog(Qt::Key_F, f.FindDialog());
        Fill(text);
        ASSERT_EQ(text, Shown());
        Click(f.FindDialog(), "FindNextButton");
        CloseDialog(f.FindDialog());
    };
    search("表");
    ASSERT_EQ((std::vector<std::string>{Sjis("表")}), f.FindDialog().FindList().ToVector());
    Action(*frame, "Utf8Action")->trigger();
    ASSERT_EQ(TCodePageId::Utf8, f.Document().CodePage());
    EXPECT_EQ((std::vector<std::string>{"\xE8\xA1\xA8"}), f.FindDialog().FindList().ToVector());
    Key(Qt::Key_Home, Qt::ControlModifier);
    search("表");
    EXPECT_EQ("\xE8\xA1\xA8", f.Editor().SelText()) << "the entry searches the UTF-8 bytes";
    search("é");
    EXPECT_EQ("\xC3\xA9", f.Editor().SelText());
    EXPECT_EQ((std::vector<std::string>{"\xC3\xA9", "\xE8\xA1\xA8"}), f.FindDialog().FindList().ToVector());
    Action(*frame, "ShiftJisAction")->trigger();
    ASSERT_EQ(TCodePageId::ShiftJis, f.Document().CodePage());
    EXPECT_EQ((std::vector<std::string>{Sjis("表")}), f.FindDialog().FindList().ToVector());
}

// A search text from the command line or the settings is Shift-JIS: one the
// document's code page cannot hold is refused by F3 (nothing is searched),
// and the find box shows it as the "?" the box would have typed.
TEST_F(FindBoxCodePage, AStoredTextTheCodePageCannotHoldIsRefusedAndShownAsQuestionMark)
{
    FName = File("doc.txt", "a?z\n");
    TFrameForm& f = Start({"/N-1", "/Keucjp", "/F" + Sjis("①"), FName});
    ASSERT_EQ(TCodePageId::EucJp, f.Document().CodePage());
    Key(Qt::Key_F3);
    EXPECT_EQ(0, f.Editor().SelLength()) << "nothing is searched: the text is not \"?\"";
    f.SetFindOption(false); // the dialog shows the stored text, not the one at the caret
    OpenDialog(Qt::Key_F, f.FindDialog());
    EXPECT_EQ("?", Shown());
    Click(f.FindDialog(), "FindNextButton");
    EXPECT_EQ("?", f.Editor().SelText()) << "what the box shows is what it searches";
    CloseDialog(f.FindDialog());
}
