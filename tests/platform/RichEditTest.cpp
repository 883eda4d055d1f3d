// The edit control on the offscreen platform, driven with real key events.
#include "platform/CodePage.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cstring>
#include <iostream>
#include <random>
#include <vector>

// Both values of a failed comparison of shown text print as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Where the keys of a user go: the focused widget of the active window.
QWidget* Focus()
{
    QWidget* w = QApplication::focusWidget();
    EXPECT_NE(nullptr, w) << "no widget has the focus";
    return w;
}

// Typed characters as key events with their text; QTest::keyClicks knows
// only the keys of an ASCII keyboard.
void Type(QWidget* w, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.unicode() < 0x80) {
            QTest::keyClick(w, ch.toLatin1());
            continue;
        }
        // A character beyond the BMP comes as one key with both halves.
        const QString typed = text.mid(i, ch.isHighSurrogate() && i + 1 < text.size() ? 2 : 1);
        i += typed.size() - 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(w, &release);
    }
}

// The control in a shown, activated top-level window, as the user has it.
class RichEdit : public testing::Test {
protected:
    RichEdit() : edit(*new TRichEdit(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&edit);
    }

    void SetUp() override
    {
        window.resize(400, 300);
        QFont f("IPAGothic");
        f.setPixelSize(16);
        f.setStyleHint(QFont::Monospace);
        edit.setFont(f);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit.setFocus();
        QApplication::processEvents();
        ASSERT_EQ(&edit, QApplication::focusWidget());
    }

    // Caret to a byte position, then keys typed there.
    void TypeAt(int pos, const QString& keys)
    {
        edit.setFocus();
        edit.SetSelStart(pos);
        Type(Focus(), keys);
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Focus(), key, mods); }

    void SendInputMethod(QInputMethodEvent& e) { QApplication::sendEvent(Focus(), &e); }

    // An input method's composition as ibus sends it: the pre-edit text
    // underlined with the caret at its end, then the commit that ends it.
    void Preedit(const QString& text)
    {
        QTextCharFormat underline;
        underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        QInputMethodEvent e(text, {{QInputMethodEvent::TextFormat, 0, static_cast<int>(text.size()), underline},
                                   {QInputMethodEvent::Cursor, static_cast<int>(text.size()), 1, QVariant()}});
        SendInputMethod(e);
    }

    void Commit(const QString& text, int replaceFrom = 0, int replaceLength = 0)
    {
        QInputMethodEvent e;
        e.setCommitString(text, replaceFrom, replaceLength);
        SendInputMethod(e);
    }

    // A composition typed as romaji and converted: pre-edit, conversion, commit.
    void Compose(const QString& reading, const QString& converted)
    {
        for (int n = 1; n <= reading.size(); ++n)
            Preedit(reading.left(n));
        Preedit(converted);
        Commit(converted);
    }

    // The pre-edit text the widget draws at the caret, empty when none.
    QString PreeditShown() const
    {
        const QTextBlock block = edit.textCursor().block();
        return block.layout() ? block.layout()->preeditAreaText() : QString();
    }

    // What the widget shows, paragraphs joined by "|".
    std::string Shown() const { return edit.toPlainText().replace('\n', '|').toStdString(); }

    QWidget window;
    TRichEdit& edit;
};

std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// What the control should show for bytes, paragraphs joined by "|".
std::string ShownOf(const std::string& bytes)
{
    return CodePage::ToQString(bytes).replace("\r\n", "|").replace('\r', '|').replace('\n', '|').toStdString();
}

// What the control should show for bytes in a code page, paragraphs joined by "|".
std::string ShownOf(TCodePageId cp, const std::string& bytes)
{
    // NUL shows as its private code point: the widget never holds one. Nor
    // does it hold the byte-order mark, the line and paragraph separators
    // and its own noncharacters: they show as their bytes.
    std::u32string codes;
    for (const char32_t c : CodePage::ToUnicode(cp, bytes)) {
        if (c == 0) {
            codes += CodePage::PrivateSingleBase;
        } else if (c == 0xFEFF || c == 0x2028 || c == 0x2029 || (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE ||
                   c == 0xFFFF) {
            char b[4];
            const int n = CodePage::Encode(cp, c, b);
            for (int k = 0; k < n; ++k)
                codes += CodePage::PrivateSingleBase + static_cast<unsigned char>(b[k]);
        } else {
            codes += c;
        }
    }
    return QString::fromUcs4(codes.data(), static_cast<qsizetype>(codes.size()))
        .replace("\r\n", "|")
        .replace('\r', '|')
        .replace('\n', '|')
        .toStdString();
}

// The wrapped line count that the widget itself shows, every block laid out.
int WidgetLineCount(TRichEdit& edit)
{
    int lines = 0;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        edit.document()->documentLayout()->blockBoundingRect(b);
        lines += std::max(1, b.layout()->lineCount());
    }
    return lines;
}

} // namespace

TEST_F(RichEdit, SetTextGivesTheBytesBackAndShowsEveryKindOfLineEnd)
{
    edit.SetText("a\rb\nc\r\nd\n\re");
    EXPECT_EQ("a\rb\nc\r\nd\n\re", edit.Text());
    EXPECT_EQ("a|b|c|d||e", Shown()) << "LF CR is two line ends";
    EXPECT_EQ(6, edit.LineCount());

    std::mt19937 rng(1);
    for (int round = 0; round < 200; ++round) {
        std::string s(rng() % 200, '\0');
        for (char& c : s)
            c = static_cast<char>(rng() % 4 == 0 ? "\r\n\x81\x82"[rng() % 4] : rng());
        edit.SetText(s);
        ASSERT_EQ(s, edit.Text());
        ASSERT_EQ(edit.document()->blockCount(), edit.LineCount() > 0 ? edit.document()->blockCount() : 0)
            << "one block a paragraph (no wrapping at this width for most)";
    }
}

TEST_F(RichEdit, PositionsCountBytes)
{
    edit.SetText("\x82\xA0\x82\xA2\r\nabc");
    struct Case {
        int pos, widget, line;
    } cases[] = {{0, 0, 0}, {2, 1, 0}, {4, 2, 0}, {6, 3, 1}, {8, 5, 1}, {9, 6, 1}};
    for (const Case& c : cases) {
        edit.SetSelStart(c.pos);
        EXPECT_EQ(c.widget, edit.textCursor().position()) << c.pos;
        EXPECT_EQ(c.pos, edit.CaretPos());
        EXPECT_EQ(c.line, edit.LineFromChar(c.pos));
    }
    EXPECT_EQ(6, edit.LineIndex(1));
    EXPECT_EQ(-1, edit.LineIndex(2));
    EXPECT_EQ(3, edit.LineLength(1));
    edit.Select(2, 6);
    EXPECT_EQ(2, edit.SelStart());
    EXPECT_EQ(6, edit.SelLength());
    EXPECT_EQ("\x82\xA2\r\nab", edit.SelText());
}

// Bytes that decoding alone could not give back stay as they are while the
// text around them is typed into, deleted and undone.
TEST_F(RichEdit, UntouchedCharactersKeepTheirBytes)
{
    const std::string fixture = Bytes({'a', 0x87, 0x90, 'b', 0x81, 0x20, 'c', '\r', 'd', '\n', '\r', 'e', 0xED, 0x40});
    struct Case {
        const char* name;
        int pos;
        QString keys;
        std::string expected;
    } cases[] = {
        {"typing before a duplicate code", 1, "xy", Bytes({'a', 'x', 'y', 0x87, 0x90, 'b', 0x81, 0x20, 'c', '\r', 'd', '\n', '\r', 'e', 0xED, 0x40})},
        {"typing after an undecodable pair", 6, "z", Bytes({'a', 0x87, 0x90, 'b', 0x81, 0x20, 'z', 'c', '\r', 'd', '\n', '\r', 'e', 0xED, 0x40})},
        {"typing on the line after a lone CR", 8, "Q", Bytes({'a', 0x87, 0x90, 'b', 0x81, 0x20, 'c', '\r', 'Q', 'd', '\n', '\r', 'e', 0xED, 0x40})},
        {"typing between LF and CR", 10, "M", Bytes({'a', 0x87, 0x90, 'b', 0x81, 0x20, 'c', '\r', 'd', '\n', 'M', '\r', 'e', 0xED, 0x40})},
    };
    for (const Case& c : cases) {
        edit.SetText(fixture);
        TypeAt(c.pos, c.keys);
        EXPECT_EQ(c.expected, edit.Text()) << c.name;
        EXPECT_TRUE(edit.Modified()) << c.name;
        edit.Undo();
        EXPECT_EQ(fixture, edit.Text()) << c.name << ": undo gives the exact old bytes";
    }
}

TEST_F(RichEdit, DeletingKeysRemoveTheRightBytes)
{
    struct Case {
        const char* name;
        std::string text;
        int pos;
        Qt::Key key;
        std::string expected;
    } cases[] = {
        {"backspace over a double-byte character", "a\x82\xA0z", 3, Qt::Key_Backspace, "az"},
        {"delete joins lines: CR LF goes whole", "ab\r\ncd", 2, Qt::Key_Delete, "abcd"},
        {"delete joins lines: lone LF", "ab\ncd", 2, Qt::Key_Delete, "abcd"},
        {"backspace at a line start after CR", "ab\rcd", 3, Qt::Key_Backspace, "abcd"},
        {"delete the empty line between LF and CR", "a\n\rb", 2, Qt::Key_Backspace, "a\rb"},
    };
    for (const Case& c : cases) {
        edit.SetText(c.text);
        edit.setFocus();
        edit.SetSelStart(c.pos);
        Key(c.key);
        EXPECT_EQ(c.expected, edit.Text()) << c.name;
        edit.Undo();
        EXPECT_EQ(c.text, edit.Text()) << c.name << " (undo)";
    }
}

TEST_F(RichEdit, EnterInsertsCrLfAndTypingIsOneUndoStep)
{
    edit.SetText("abc");
    TypeAt(3, "de");
    Key(Qt::Key_Return);
    QTest::keyClicks(Focus(), "f");
    EXPECT_EQ("abcde\r\nf", edit.Text());
    EXPECT_EQ("abcde|f", Shown());
    edit.Undo();
    EXPECT_EQ("abc", edit.Text()) << "consecutive typing is undone at once";
    edit.Undo();
    EXPECT_EQ("abcde\r\nf", edit.Text()) << "undoing the undo redoes";
    edit.SetSelStart(1);
    QTest::keyClicks(Focus(), "X");
    edit.SetSelStart(5);
    QTest::keyClicks(Focus(), "Y");
    edit.Undo();
    EXPECT_EQ("aXbcde\r\nf", edit.Text()) << "a caret move ends the typing step";
    edit.SetText("abc");
    edit.SetSelStart(3);
    QTest::keyClicks(Focus(), "de");
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    QTest::keyClicks(Focus(), "f");
    edit.Undo();
    EXPECT_EQ("abcde", edit.Text()) << "moving with the arrow keys ends the typing step too";
}

TEST_F(RichEdit, ChangesThatRepairThemselves)
{
    struct Case {
        const char* name;
        std::string text;
        int pos;
        Qt::Key key;
        QString keys;
        std::string expected;
        QString shown;
    } cases[] = {
        {"a letter after a lone lead byte pairs with it", "a\x81", 2, Qt::Key_unknown, "A", "a\x81" "A",
         QString::fromUtf8("a\xE3\x80\x81")},
        {"CR and LF meet and become one line end", "a\rX\nb", 2, Qt::Key_Delete, "", "a\r\nb", "a|b"},
        {"a character the code page cannot hold is a question mark", "ab", 1, Qt::Key_unknown,
         QString::fromUtf8("\xC3\xA9"), "a?b", "a?b"},
    };
    for (const Case& c : cases) {
        edit.SetText(c.text);
        QSignalSpy unmappable(&edit, &TRichEdit::Unmappable);
        edit.setFocus();
        edit.SetSelStart(c.pos);
        if (c.key != Qt::Key_unknown)
            Key(c.key);
        else
            Type(Focus(), c.keys);
        EXPECT_EQ(c.expected, edit.Text()) << c.name;
        EXPECT_EQ(c.shown.toStdString(), Shown()) << c.name << ": the screen shows what the bytes hold";
        EXPECT_EQ(std::string(c.name).find("question") != std::string::npos ? 1 : 0, unmappable.count()) << c.name;
    }
}

TEST_F(RichEdit, InputMethodTextLandsAsShiftJis)
{
    edit.SetText("ab");
    edit.setFocus();
    edit.SetSelStart(1);
    QInputMethodEvent preedit(QString::fromUtf8("\xE3\x81\xAB"), {});
    SendInputMethod(preedit);
    EXPECT_EQ("ab", edit.Text()) << "text still being composed is not in the document";
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
    SendInputMethod(commit);
    EXPECT_EQ("a\x93\xFA\x96\x7B\x8C\xEA" "b", edit.Text());
}

TEST_F(RichEdit, ClipboardKeepsBytesAndLineBreaks)
{
    const std::string text = Bytes({'x', 0x87, 0x90, '\n', 'y', '\r', 'z'});
    edit.SetText(text);
    edit.Select(0, static_cast<int>(text.size()));
    edit.CopyToClipboard();
    edit.SetText("[]");
    edit.SetSelStart(1);
    edit.PasteFromClipboard();
    EXPECT_EQ("[" + text + "]", edit.Text()) << "our own copy carries the exact bytes";

    auto* mime = new QMimeData;
    mime->setText("p\nq\r\nr");
    QApplication::clipboard()->setMimeData(mime);
    edit.SetText("");
    edit.PasteFromClipboard();
    EXPECT_EQ("p\nq\r\nr", edit.Text()) << "pasted text keeps its own breaks";
    EXPECT_EQ("p|q|r", Shown());
    edit.Undo();
    EXPECT_EQ("", edit.Text());

    edit.SetText("abc");
    edit.Select(1, 1);
    edit.CutToClipboard();
    EXPECT_EQ("ac", edit.Text());
    EXPECT_EQ("b", QApplication::clipboard()->text().toStdString());
}

TEST_F(RichEdit, WrappedLineCountsMatchTheWidget)
{
    std::mt19937 rng(4);
    int countedRounds = 0;
    for (bool wrap : {true, false}) {
        edit.SetWordWrap(wrap);
        for (int round = 0; round < 20; ++round) {
            std::string s;
            const int lines = static_cast<int>(rng() % 30) + 1;
            for (int l = 0; l < lines; ++l) {
                const int len = static_cast<int>(rng() % 160);
                for (int k = 0; k < len; ++k) {
                    const int kind = static_cast<int>(rng() % 10);
                    if (kind == 0)
                        s += ' ';
                    else if (kind == 1)
                        s += '\t';
                    else if (kind == 2)
                        s += "\x82\xA0";
                    else
                        s += static_cast<char>('a' + rng() % 26);
                }
                s += l % 3 == 0 ? "\n" : "\r\n";
            }
            const int counted = edit.CountLines(s);
            edit.SetText(s);
            EXPECT_EQ(WidgetLineCount(edit), edit.LineCount()) << (wrap ? "wrapped" : "not wrapped") << " round " << round;
            if (counted > 0) {
                EXPECT_EQ(edit.LineCount(), counted) << "counted without the widget, round " << round;
                ++countedRounds;
            }
            EXPECT_EQ(s, edit.Text());
        }
    }
    EXPECT_GE(countedRounds, 20) << "texts that fit are counted without the widget";
    edit.SetWordWrap(true);
    const int longLine = edit.CountLines(std::string(300, 'w'));
    EXPECT_EQ(3, edit.CountLines("short\r\nlines\n"));
    edit.SetText(std::string(300, 'w'));
    const int lines = edit.LineCount();
    EXPECT_GT(lines, 1);
    EXPECT_EQ(lines, longLine) << "a long line is counted without the widget too";
    EXPECT_EQ(lines - 1, edit.LineFromChar(299));
    EXPECT_EQ(edit.LineIndex(1), edit.LineLength(0));
    edit.resize(200, 300);
    QApplication::processEvents();
    EXPECT_EQ(WidgetLineCount(edit), edit.LineCount()) << "after a resize";
    EXPECT_EQ(std::string(300, 'w'), edit.Text());
}

TEST_F(RichEdit, InsertKeyAndViewOnly)
{
    edit.SetText("abc");
    QSignalSpy mode(&edit, &TRichEdit::InsertModeChanged);
    edit.setFocus();
    edit.SetSelStart(1);
    Key(Qt::Key_Insert);
    EXPECT_FALSE(edit.InsertMode());
    QTest::keyClicks(Focus(), "X");
    EXPECT_EQ("aXc", edit.Text()) << "overwrite";
    Key(Qt::Key_Insert);
    EXPECT_TRUE(edit.InsertMode());
    EXPECT_EQ(2, mode.count());

    edit.SetText("abc");
    edit.SetViewOnly(true);
    edit.setFocus();
    edit.SetSelStart(1);
    QTest::keyClicks(Focus(), "X");
    Key(Qt::Key_Delete);
    edit.Select(0, 1);
    edit.CutToClipboard();
    auto* mime = new QMimeData;
    mime->setText("P");
    QApplication::clipboard()->setMimeData(mime);
    edit.PasteFromClipboard();
    EXPECT_EQ("abc", edit.Text());
    EXPECT_FALSE(edit.Modified());
    edit.SetViewOnly(false);
}

TEST_F(RichEdit, RandomEditsThenUndoGiveTheOldBytes)
{
    std::mt19937 rng(77);
    const char* keys[] = {"a", "\xE3\x81\x82", " "};
    for (int round = 0; round < 60; ++round) {
        std::string s(rng() % 60, '\0');
        for (char& c : s)
            c = static_cast<char>(rng() % 3 == 0 ? "\r\n\x81\x87\x90~"[rng() % 6] : 0x21 + rng() % 0x5E);
        edit.SetText(s);
        edit.setFocus();
        edit.SetSelStart(static_cast<int>(rng() % (s.size() + 1)));
        const int action = static_cast<int>(rng() % 4);
        if (action == 0)
            Type(Focus(), QString::fromUtf8(keys[rng() % 3]));
        else if (action == 1)
            Key(Qt::Key_Delete);
        else if (action == 2)
            Key(Qt::Key_Backspace);
        else
            Key(Qt::Key_Return);
        if (edit.CanUndo()) {
            edit.Undo();
            EXPECT_EQ(s, edit.Text()) << "round " << round << " action " << action;
        } else {
            EXPECT_EQ(s, edit.Text()) << "round " << round << " action " << action << " changed nothing";
        }
    }
}

// Typing into every kind of line: the bytes afterwards are the old bytes with
// exactly the typed characters inserted at the caret, the screen shows them,
// and one undo gives the old bytes back.
namespace {

struct TLineEnd {
    const char* Name;
    const char* Between; // between the two lines
    const char* Final;   // after the last one
};

const TLineEnd LineEnds[] = {
    {"CrLf", "\r\n", "\r\n"}, {"Lf", "\n", "\n"}, {"Cr", "\r", "\r"},
    {"CrLfNoFinalBreak", "\r\n", ""}, {"LfNoFinalBreak", "\n", ""}, {"CrNoFinalBreak", "\r", ""},
};

struct TScript {
    const char* Name;
    const char* Line;   // bytes of a line's text: two characters
    int Middle;         // the byte between them
    const char* Typed;  // UTF-8 of three typed characters
    const char* Stored; // their bytes
};

const TScript Scripts[] = {
    {"Ascii", "xy", 1, "abc", "abc"},
    {"Japanese", "\x82\xA0\x82\xA2", 2, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x93\xFA\x96\x7B\x8C\xEA"},
    {"HalfWidthKatakana", "\xB6\xB7", 1, "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3", "\xB1\xB2\xB3"},
};

enum class TWhere { FirstLineStart, FirstLineEnd, LastLineStart, LastLineMiddle, LastLineEnd };
const std::pair<TWhere, const char*> Places[] = {
    {TWhere::FirstLineStart, "FirstLineStart"}, {TWhere::FirstLineEnd, "FirstLineEnd"},
    {TWhere::LastLineStart, "LastLineStart"},   {TWhere::LastLineMiddle, "LastLineMiddle"},
    {TWhere::LastLineEnd, "LastLineEnd"},
};

struct TTypingCase {
    int LineEnd, Place, Script;
};

std::string TypingCaseName(const TTypingCase& c)
{
    return std::string(LineEnds[c.LineEnd].Name) + "_" + Places[c.Place].second + "_" + Scripts[c.Script].Name;
}

void PrintTo(const TTypingCase& c, std::ostream* os)
{
    *os << TypingCaseName(c);
}

// The last text line of a text that ends with a line break, where typing
// once went wrong, or all the other lines.
std::vector<TTypingCase> TypingCases(bool lastLineBeforeFinalBreak)
{
    std::vector<TTypingCase> cases;
    for (int e = 0; e < static_cast<int>(std::size(LineEnds)); ++e)
        for (int w = 0; w < static_cast<int>(std::size(Places)); ++w)
            for (int s = 0; s < static_cast<int>(std::size(Scripts)); ++s) {
                const bool onLast = Places[w].first != TWhere::FirstLineStart && Places[w].first != TWhere::FirstLineEnd;
                if ((onLast && *LineEnds[e].Final) == lastLineBeforeFinalBreak)
                    cases.push_back({e, w, s});
            }
    return cases;
}

class RichEditTyping : public RichEdit, public testing::WithParamInterface<TTypingCase> {};

} // namespace

TEST_P(RichEditTyping, TypedCharactersLandAtTheCaret)
{
    const auto [e, w, s] = GetParam();
    const TLineEnd& end = LineEnds[e];
    const TScript& script = Scripts[s];
    const std::string first = script.Line, last = script.Line;
    const std::string text = first + end.Between + last + end.Final;
    const int lastStart = static_cast<int>(first.size() + std::strlen(end.Between));
    int pos = 0;
    switch (Places[w].first) {
    case TWhere::FirstLineStart: pos = 0; break;
    case TWhere::FirstLineEnd: pos = static_cast<int>(first.size()); break;
    case TWhere::LastLineStart: pos = lastStart; break;
    case TWhere::LastLineMiddle: pos = lastStart + script.Middle; break;
    case TWhere::LastLineEnd: pos = lastStart + static_cast<int>(last.size()); break;
    }
    edit.SetText(text);
    const std::string shownBefore = Shown();
    TypeAt(pos, QString::fromUtf8(script.Typed));
    std::string expected = text;
    expected.insert(static_cast<size_t>(pos), script.Stored);
    EXPECT_EQ(expected, edit.Text());
    EXPECT_EQ(ShownOf(expected), Shown())
        << "the screen shows the bytes";
    EXPECT_EQ(pos + static_cast<int>(std::strlen(script.Stored)), edit.CaretPos());
    edit.Undo();
    EXPECT_EQ(text, edit.Text()) << "one undo takes the typing back";
    EXPECT_EQ(shownBefore, Shown());
}

INSTANTIATE_TEST_SUITE_P(LastLineBeforeTheFinalBreak, RichEditTyping, testing::ValuesIn(TypingCases(true)),
                         [](const testing::TestParamInfo<TTypingCase>& info) { return TypingCaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(OtherLines, RichEditTyping, testing::ValuesIn(TypingCases(false)),
                         [](const testing::TestParamInfo<TTypingCase>& info) { return TypingCaseName(info.param); });

// Input method compositions on every kind of line. In the texts "\n" stands
// for the line end of the row; the bytes afterwards are the old bytes with
// the committed text at the caret, and one undo gives the old bytes back.
namespace {

struct TImeStep {
    enum { Compose, Commit, Select, Cancel } Kind;
    const char* Text; // UTF-8: reading, or the committed text
    const char* Converted;
    int A = 0, B = 0; // Select: start and length; Commit: replacement range
};

struct TImeCase {
    const char* Name;
    const char* Text;
    int Caret;
    std::vector<TImeStep> Steps;
    const char* Expected;
};

const char* const Nihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";     // 日本語
const char* const Tesuto = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";      // テスト
const char* const Nihongo932 = "\x93\xFA\x96\x7B\x8C\xEA";
const char* const Tesuto932 = "\x83\x65\x83\x58\x83\x67";
const char* const Aiueo932 = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8"; // あいうえお

std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string s;
    for (std::string_view p : parts)
        s += p;
    return s;
}

const std::string AiueoLine = Cat({Aiueo932, "\n"});
const std::string TwoCommits = Cat({"abc", Nihongo932, Tesuto932, "\n"});
const std::string OneCommit = Cat({"abc", Nihongo932, "\n"});
const std::string OverSelection = Cat({"\x8E\xE8", "\x82\xA4\x82\xA6\x82\xA8", "\n"}); // 手うえお
const std::string MiddleLine = Cat({"x\n", "abc", Nihongo932, Tesuto932, "\nz\n"});

const TImeCase ImeCases[] = {
    {"TwoCommitsAtTheLineEnd", "abc\n", 3,
     {{TImeStep::Compose, "nihongo", Nihongo}, {TImeStep::Compose, "tesuto", Tesuto}}, TwoCommits.c_str()},
    {"TwoCommitsOnAMiddleLine", "x\nabc\nz\n", 5,
     {{TImeStep::Compose, "nihongo", Nihongo}, {TImeStep::Compose, "tesuto", Tesuto}}, MiddleLine.c_str()},
    {"CommitOverASelection", AiueoLine.c_str(), 0,
     {{TImeStep::Select, nullptr, nullptr, 0, 4}, {TImeStep::Compose, "te", "\xE6\x89\x8B"}}, OverSelection.c_str()},
    {"CommitReplacingTheCharacterBefore", "abc\n", 3,
     {{TImeStep::Commit, "X", nullptr, -1, 1}}, "abX\n"},
    {"CommitReplacingACharacterAfter", "abc\n", 0,
     {{TImeStep::Commit, "X", nullptr, 1, 1}}, "aXc\n"},
    {"CancelledCompositionThenACommit", "abc\n", 3,
     {{TImeStep::Cancel, "nihongo", Nihongo}, {TImeStep::Compose, "nihongo", Nihongo}}, OneCommit.c_str()},
    {"WaveDash", "ab\n", 1, {{TImeStep::Compose, "~", "\xE3\x80\x9C"}}, "a\x81\x60" "b\n"},
};

const TLineEnd ImeLineEnds[] = {
    {"CrLf", "\r\n", ""}, {"Lf", "\n", ""}, {"Cr", "\r", ""},
};

struct TImeParam {
    int Case, LineEnd;
    bool FinalBreak;
};

std::string ImeName(const TImeParam& p)
{
    return std::string(ImeCases[p.Case].Name) + "_" + ImeLineEnds[p.LineEnd].Name +
           (p.FinalBreak ? "" : "_NoFinalBreak");
}

void PrintTo(const TImeParam& p, std::ostream* os)
{
    *os << ImeName(p);
}

// "\n" of a template as the row's line end; the template's last one goes
// when the row has no final break.
std::string WithLineEnds(std::string_view text, const char* eol, bool finalBreak)
{
    if (!finalBreak && !text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string(eol) : std::string(1, c);
    return out;
}

int WithLineEndsPos(std::string_view text, int pos, const char* eol)
{
    int shift = 0;
    for (int i = 0; i < pos; ++i)
        shift += text[static_cast<size_t>(i)] == '\n' ? static_cast<int>(std::strlen(eol)) - 1 : 0;
    return pos + shift;
}

std::vector<TImeParam> ImeParams()
{
    std::vector<TImeParam> params;
    for (int c = 0; c < static_cast<int>(std::size(ImeCases)); ++c)
        for (int e = 0; e < static_cast<int>(std::size(ImeLineEnds)); ++e)
            for (bool finalBreak : {true, false})
                params.push_back({c, e, finalBreak});
    return params;
}

class RichEditInputMethod : public RichEdit, public testing::WithParamInterface<TImeParam> {};

} // namespace

TEST_P(RichEditInputMethod, CommittedTextLandsAtTheCaret)
{
    const TImeCase& c = ImeCases[GetParam().Case];
    const char* eol = ImeLineEnds[GetParam().LineEnd].Between;
    const bool finalBreak = GetParam().FinalBreak;
    const std::string text = WithLineEnds(c.Text, eol, finalBreak);
    edit.SetText(text);
    edit.SetSelStart(WithLineEndsPos(c.Text, c.Caret, eol));
    QSignalSpy unmappable(&edit, &TRichEdit::Unmappable);
    for (const TImeStep& step : c.Steps) {
        switch (step.Kind) {
        case TImeStep::Compose:
            Compose(QString::fromUtf8(step.Text), QString::fromUtf8(step.Converted));
            break;
        case TImeStep::Commit:
            Commit(QString::fromUtf8(step.Text), step.A, step.B);
            break;
        case TImeStep::Select:
            edit.Select(WithLineEndsPos(c.Text, step.A, eol), step.B);
            break;
        case TImeStep::Cancel:
            Preedit(QString::fromUtf8(step.Text));
            Preedit(QString::fromUtf8(step.Converted));
            EXPECT_EQ(QString::fromUtf8(step.Converted), PreeditShown());
            Preedit(QString());
            EXPECT_EQ(text, edit.Text()) << "a cancelled composition leaves no trace";
            EXPECT_FALSE(edit.Modified());
            break;
        }
        EXPECT_EQ(QString(), PreeditShown()) << "the composition has ended";
    }
    const std::string expected = WithLineEnds(c.Expected, eol, finalBreak);
    EXPECT_EQ(expected, edit.Text());
    EXPECT_EQ(ShownOf(expected), Shown())
        << "the screen shows the bytes";
    EXPECT_EQ(0, unmappable.count());
    EXPECT_TRUE(edit.Modified());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text, edit.Text()) << "one undo takes the whole composing back";
}

INSTANTIATE_TEST_SUITE_P(EveryLineEnd, RichEditInputMethod, testing::ValuesIn(ImeParams()),
                         [](const testing::TestParamInfo<TImeParam>& info) { return ImeName(info.param); });

// Typing that goes on where it stopped is one undo step, whether it comes as
// keys or as input method commits, on every kind of line.
TEST_F(RichEdit, TypingInPiecesIsOneUndoStep)
{
    struct TCase {
        const char* name;
        std::string text;
        int caret;
        std::vector<std::pair<bool, const char*>> pieces; // commit?, UTF-8
        std::string expected;
    } cases[] = {
        {"keys on a CR LF line before the final break", "ab\r\n", 2, {{false, "xy"}, {false, "zw"}}, "abxyzw\r\n"},
        {"keys on a middle CR LF line", "ab\r\ncd", 2, {{false, "xy"}, {false, "zw"}}, "abxyzw\r\ncd"},
        {"commits on a CR LF line", "ab\r\n", 2, {{true, "\xE6\x97\xA5\xE6\x9C\xAC"}, {true, "\xE8\xAA\x9E"}},
         "ab\x93\xFA\x96\x7B\x8C\xEA\r\n"},
        {"keys then a commit on an LF line", "ab\ncd\n", 5, {{false, "xy"}, {true, "\xE8\xAA\x9E"}}, "ab\ncdxy\x8C\xEA\n"},
        {"a commit then keys on a CR line", "ab\rcd\r", 0, {{true, "\xE8\xAA\x9E"}, {false, "zw"}}, "\x8C\xEAzwab\rcd\r"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetText(c.text);
        edit.SetSelStart(c.caret);
        for (const auto& [commit, text] : c.pieces) {
            if (commit)
                Compose(QString::fromUtf8(text), QString::fromUtf8(text));
            else
                Type(Focus(), QString::fromUtf8(text));
            QApplication::processEvents();
        }
        EXPECT_EQ(c.expected, edit.Text());
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(c.text, edit.Text()) << "one undo takes all pieces back";
    }
}

// Overwrite mode: a commit takes the place of as many characters after the
// caret as it has, never the line break, as typed keys do.
TEST_F(RichEdit, CommitsOverwriteInOverwriteMode)
{
    struct TCase {
        const char* name;
        std::string text;
        int caret;
        const char* committed;
        std::string expected;
    } cases[] = {
        {"two for two", "abcd\r\n", 0, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B" "cd\r\n"},
        {"double-byte characters overwritten", "\x82\xA0\x82\xA2\x82\xA4\n", 2, "xy", "\x82\xA0xy\n"},
        {"up to the line end", "ab\r\ncd", 1, "XYZ", "aXYZ\r\ncd"},
        {"at the line end", "ab\rcd", 2, "X", "abX\rcd"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetText(c.text);
        edit.SetSelStart(c.caret);
        Key(Qt::Key_Insert);
        ASSERT_FALSE(edit.InsertMode());
        Compose(QString::fromUtf8(c.committed), QString::fromUtf8(c.committed));
        EXPECT_EQ(c.expected, edit.Text());
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(c.text, edit.Text()) << "undo gives the overwritten characters back";
        Key(Qt::Key_Insert);
        ASSERT_TRUE(edit.InsertMode());
    }
}

// A view that stores no typing does not take an input method's text either:
// no pre-edit drawn, no commit shown. The view-only views refuse keys as
// well; a control set to refuse only compositions still takes typed keys.
TEST_F(RichEdit, ViewsThatStoreNoCompositionTakeNone)
{
    for (const bool viewOnly : {true, false}) {
        SCOPED_TRACE(viewOnly ? "view-only" : "no input method text");
        edit.SetText("ab\r\n");
        if (viewOnly)
            edit.SetViewOnly(true);
        else
            edit.SetInputMethodText(false);
        edit.setFocus();
        edit.SetSelStart(2);
        EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
        EXPECT_FALSE(Focus()->inputMethodQuery(Qt::ImEnabled).toBool()) << "the input method is told";
        Preedit(QString::fromUtf8("\xE3\x81\xAB"));
        EXPECT_EQ(QString(), PreeditShown());
        Commit(QString::fromUtf8("\xE6\x97\xA5"));
        EXPECT_EQ("ab|", Shown());
        EXPECT_EQ("ab\r\n", edit.Text());
        EXPECT_FALSE(edit.Modified());
        QTest::keyClicks(Focus(), "x");
        EXPECT_EQ(viewOnly ? "ab\r\n" : "abx\r\n", edit.Text());

        edit.SetViewOnly(false);
        edit.SetInputMethodText(true);
        EXPECT_TRUE(Focus()->inputMethodQuery(Qt::ImEnabled).toBool());
        edit.SetText("ab");
        edit.SetSelStart(2);
        Compose("ni", QString::fromUtf8("\xE6\x97\xA5"));
        EXPECT_EQ("ab\x93\xFA", edit.Text()) << "taken again once allowed";
    }

    // A composition under way when the view stops taking them ends unstored.
    edit.SetText("ab");
    edit.SetSelStart(1);
    Preedit(QString::fromUtf8("\xE3\x81\xAB"));
    EXPECT_EQ(QString::fromUtf8("\xE3\x81\xAB"), PreeditShown());
    edit.SetViewOnly(true);
    EXPECT_EQ(QString(), PreeditShown());
    EXPECT_EQ("ab", Shown());
    EXPECT_EQ("ab", edit.Text());
    edit.SetViewOnly(false);
}

// Random keys and input method sequences on random texts with every kind of
// line end, checked against a model of the bytes after every step. The
// model knows only what a user sees: characters, their bytes, line ends and
// the caret; cursor steps follow the grapheme clusters the widget moves by.
namespace {

class TByteModel {
public:
    TCodePageId Cp = TCodePageId::ShiftJis;
    std::string Bytes;
    int Caret = 0;
    int Anchor = 0; // == Caret without a selection

    struct TPara {
        int Start, ContentEnd, End;
    };

    std::vector<TPara> Paras() const
    {
        std::vector<TPara> paras;
        const int n = static_cast<int>(Bytes.size());
        int start = 0;
        for (int i = 0; i < n; ++i) {
            if (Bytes[static_cast<size_t>(i)] != '\r' && Bytes[static_cast<size_t>(i)] != '\n')
                continue;
            const int contentEnd = i;
            if (Bytes[static_cast<size_t>(i)] == '\r' && i + 1 < n && Bytes[static_cast<size_t>(i) + 1] == '\n')
                ++i;
            paras.push_back({start, contentEnd, i + 1});
            start = i + 1;
        }
        paras.push_back({start, n, n});
        return paras;
    }

    TPara ParaAt(int pos) const
    {
        TPara found{0, 0, 0};
        for (const TPara& p : Paras())
            if (p.Start <= pos)
                found = p;
        return found;
    }

    // Byte positions of the grapheme boundaries of a paragraph's text.
    std::vector<int> Boundaries(const TPara& p) const
    {
        const std::string content = Bytes.substr(static_cast<size_t>(p.Start), static_cast<size_t>(p.ContentEnd - p.Start));
        const std::u32string codes = CodePage::ToUnicode(Cp, content);
        std::vector<int> unitToByte;
        QString text;
        int byte = p.Start;
        for (char32_t c : codes) {
            const int length = CharBytes(content, byte - p.Start, c);
            for (int u = 0; u < (c > 0xFFFF ? 2 : 1); ++u)
                unitToByte.push_back(byte);
            text.append(QString::fromUcs4(&c, 1));
            byte += length;
        }
        unitToByte.push_back(byte);
        std::vector<int> bounds;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype u = 0; u >= 0; u = finder.toNextBoundary())
            bounds.push_back(unitToByte[static_cast<size_t>(u)]);
        return bounds;
    }

    int PrevChar(const TPara& p) const // the code point before the caret
    {
        const auto codes = CodePage::ToUnicode(Cp, Bytes.substr(static_cast<size_t>(p.Start), static_cast<size_t>(Caret - p.Start)));
        return codes.empty() ? -1 : static_cast<int>(codes.back());
    }

    bool HasSelection() const { return Anchor != Caret; }

    // Where the code point before the caret starts.
    int PrevCharStart(const TPara& p) const
    {
        const std::string before = Bytes.substr(static_cast<size_t>(p.Start), static_cast<size_t>(Caret - p.Start));
        int last = 0;
        for (int i = 0; i < static_cast<int>(before.size());) {
            last = i;
            i += CharBytes(before, i, CodePage::ToUnicode(Cp, before.substr(static_cast<size_t>(i)))[0]);
        }
        return p.Start + last;
    }

    // The bytes of the character c that starts at i of a paragraph's text:
    // in Shift-JIS those its code has, elsewhere the code page's rule.
    int CharBytes(const std::string& content, int i, char32_t c) const
    {
        if (Cp == TCodePageId::ShiftJis)
            return static_cast<int>(CodePage::FromUnicode(Cp, std::u32string(1, c)).size());
        return std::max(1, CodePage::CharLength(Cp, content, static_cast<size_t>(i)));
    }

    void Replace(int from, int to, const std::string& bytes)
    {
        Bytes.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), bytes);
        Caret = Anchor = from + static_cast<int>(bytes.size());
    }

    void ReplaceSelection(const std::string& bytes)
    {
        Replace(std::min(Anchor, Caret), std::max(Anchor, Caret), bytes);
    }

    void Backspace()
    {
        if (HasSelection())
            return ReplaceSelection({});
        const TPara p = ParaAt(Caret);
        if (Caret == p.Start) {
            if (Caret > 0)
                Replace(ParaAt(Caret - 1).ContentEnd, Caret, {});
            return;
        }
        // One code point, as the widget's backspace takes it.
        Replace(PrevCharStart(p), Caret, {});
    }

    void Delete()
    {
        if (HasSelection())
            return ReplaceSelection({});
        const TPara p = ParaAt(Caret);
        if (Caret == p.ContentEnd)
            Replace(Caret, p.End, {});
        else
            Replace(Caret, Right(), {});
    }

    int Left() const
    {
        const TPara p = ParaAt(Caret);
        if (Caret == p.Start)
            return Caret > 0 ? ParaAt(Caret - 1).ContentEnd : 0;
        const std::vector<int> b = Boundaries(p);
        return *(std::lower_bound(b.begin(), b.end(), Caret) - 1);
    }

    int Right() const
    {
        const TPara p = ParaAt(Caret);
        if (Caret == p.ContentEnd)
            return p.End;
        const std::vector<int> b = Boundaries(p);
        return *std::upper_bound(b.begin(), b.end(), Caret);
    }
};

// Text of whole characters of every kind: ASCII, double-byte, half-width
// katakana with the voiced mark the widget joins to it, a duplicate code, an
// undecodable pair (two UTF-16 units on screen), and all line ends.
std::string RandomText(std::mt19937& rng, TCodePageId cp = TCodePageId::ShiftJis)
{
    static const char* const pieces[] = {"a", "Z", " ", "\t", "\x82\xA0", "\x93\xFA", "\xB6", "\xB6\xDE", "\xDE",
                                         "\x87\x90", "\x85\x40", "\r\n", "\n", "\r", "\n\r"};
    // UTF-8: characters of one to four bytes, the half-width voiced mark,
    // and bytes that are no character (a cut sequence, a lone continuation
    // byte, an overlong code, a surrogate).
    static const char* const utf8Pieces[] = {"a", " ", "\t", "\xE3\x81\x82", "\xE6\x97\xA5", "\xC3\xA9",
                                             "\xF0\x9F\x98\x80", "\xEF\xBD\xB6", "\xEF\xBE\x9E", "\xE3\x81",
                                             "\x80", "\xC0\xAF", "\xED\xA0\x80", "\r\n", "\n", "\r"};
    // EUC-JP: two- and three-byte codes, half-width katakana with the voiced
    // mark, a code the tables lack, a cut three-byte code and lone bytes.
    static const char* const eucPieces[] = {"a", " ", "\t", "\xA4\xA2", "\xC6\xFC", "\x8F\xB0\xA1", "\x8E\xB6",
                                            "\x8E\xDE", "\xA9\xA1", "\x8F\xB0", "\x8E", "\xA4", "\r\n", "\n", "\r"};
    std::string s;
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) {
        if (cp == TCodePageId::Utf8)
            s += utf8Pieces[rng() % std::size(utf8Pieces)];
        else if (cp == TCodePageId::EucJp)
            s += eucPieces[rng() % std::size(eucPieces)];
        else
            s += pieces[rng() % std::size(pieces)];
    }
    return s;
}

} // namespace

class RichEditModel : public RichEdit {
protected:
    // Plays `steps` random steps from one seed and stops at the first
    // difference from the model, naming the steps that led to it.
    void Play(unsigned seed, int steps, TCodePageId cp = TCodePageId::ShiftJis)
    {
        std::mt19937 rng(seed);
        TByteModel m;
        m.Cp = cp;
        edit.SetCodePage(cp);
        // The bytes of typed text in the code page.
        auto bytesOf = [cp](const char* utf8) { return CodePage::FromQString(cp, QString::fromUtf8(utf8)); };
        std::string undoBase; // the bytes the next undo gives
        bool canUndo = false;
        bool typingRun = false;  // typing may go on as the same undo step
        std::vector<std::string> log;

        auto newText = [&] {
            m.Bytes = RandomText(rng, cp);
            m.Caret = m.Anchor = static_cast<int>(rng() % (m.Bytes.size() + 1));
            // A position inside a character or a CR LF is none the user can reach.
            for (int guard = 0; guard < 2; ++guard) {
                const TByteModel::TPara p = m.ParaAt(m.Caret);
                if (m.Caret > p.ContentEnd) {
                    m.Caret = m.Anchor = p.End;
                    continue;
                }
                const std::vector<int> b = m.Boundaries(p);
                m.Caret = m.Anchor = *std::lower_bound(b.begin(), b.end(), m.Caret);
            }
            edit.SetText(m.Bytes);
            edit.SetSelStart(m.Caret);
            canUndo = false;
            typingRun = false;
            log.push_back("text " + testing::PrintToString(m.Bytes) + " caret " + std::to_string(m.Caret));
        };
        // A change as typed text: continues the undo step of the typing
        // before it when it goes on where that ended.
        // A key typed over characters that shows the same again (a character
        // typed over itself) is no change and no undo step; when it ends with
        // the same character as what it replaces, that character keeps its
        // bytes, and typing on is a step of its own. A composition removes
        // the selection when it starts: always a step, and typing goes on.
        auto typedOver = [&](int from, int to, const std::string& bytes, bool composed) {
            const std::string before = m.Bytes;
            const bool continues = typingRun && from == to;
            const std::u32string old = CodePage::ToUnicode(cp, before.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
            const std::u32string put = CodePage::ToUnicode(cp, bytes);
            m.Replace(from, to, bytes);
            if (m.Bytes == before && !(composed && from != to))
                return;
            if (!continues)
                undoBase = before;
            canUndo = true;
            typingRun = composed || old.empty() || put.empty() || old.back() != put.back();
        };
        auto typed = [&](const std::string& bytes, bool composed = false) {
            typedOver(std::min(m.Anchor, m.Caret), std::max(m.Anchor, m.Caret), bytes, composed);
        };
        auto removed = [&](auto&& edit) {
            const std::string before = m.Bytes;
            edit();
            if (m.Bytes != before) {
                undoBase = before;
                canUndo = true;
                typingRun = false;
            }
        };
        auto moved = [&](int to) {
            if (to != m.Caret)
                typingRun = false;
            m.Caret = m.Anchor = to;
        };

        newText();
        for (int step = 0; step < steps; ++step) {
            const int kind = static_cast<int>(rng() % 20);
            std::string what;
            static const char* const typedChars[][2] = {
                {"q", "q"}, {"\xE3\x81\x82", "\x82\xA0"}, {"\xEF\xBD\xB6", "\xB6"}, {"\xEF\xBE\x9E", "\xDE"}};
            static const char* const commits[][2] = {
                {"\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"}, {"\xE3\x80\x9C", "\x81\x60"},
                {"\xE3\x83\x86", "\x83\x65"}, {"\xEF\xBD\xB1\xEF\xBE\x9E", "\xB1\xDE"}};
            if (kind == 0) {
                what = "new text";
                newText();
            } else if (kind <= 4) {
                const auto& c = typedChars[rng() % std::size(typedChars)];
                what = std::string("type ") + c[0];
                Type(Focus(), QString::fromUtf8(c[0]));
                typed(bytesOf(c[0]));
            } else if (kind <= 7) {
                const auto& c = commits[rng() % std::size(commits)];
                what = std::string("compose ") + c[0];
                Compose("x", QString::fromUtf8(c[0]));
                typed(bytesOf(c[0]), true);
            } else if (kind == 8) {
                what = "cancelled composition";
                if (!m.HasSelection()) {
                    Preedit("ka");
                    Preedit(QString());
                }
            } else if (kind == 9) {
                // A commit that replaces the character before the caret, as
                // input methods that reconvert do.
                const TByteModel::TPara p = m.ParaAt(m.Caret);
                const int prev = m.PrevChar(p);
                if (!m.HasSelection() && prev >= 0 && prev <= 0xFFFF && prev != 0xFF9E && prev != 0xFF9F) {
                    what = "commit over the character before";
                    Commit(QString::fromUtf8("\xE6\x89\x8B"), -1, 1);
                    typedOver(m.PrevCharStart(p), m.Caret, bytesOf("\xE6\x89\x8B"), false);
                }
            } else if (kind == 10) {
                what = "backspace";
                Key(Qt::Key_Backspace);
                removed([&] { m.Backspace(); });
            } else if (kind == 11) {
                what = "delete";
                Key(Qt::Key_Delete);
                removed([&] { m.Delete(); });
            } else if (kind == 12) {
                what = "enter";
                Key(Qt::Key_Return);
                typed("\r\n");
            } else if (kind == 13) {
                what = "left";
                Key(Qt::Key_Left);
                moved(m.Left());
            } else if (kind == 14) {
                what = "right";
                Key(Qt::Key_Right);
                moved(m.Right());
            } else if (kind == 15) {
                const bool home = rng() % 2 == 0;
                const bool ctrl = rng() % 3 == 0;
                what = std::string(ctrl ? "ctrl+" : "") + (home ? "home" : "end");
                Key(home ? Qt::Key_Home : Qt::Key_End, ctrl ? Qt::ControlModifier : Qt::NoModifier);
                const TByteModel::TPara p = m.ParaAt(m.Caret);
                moved(ctrl ? (home ? 0 : static_cast<int>(m.Bytes.size())) : (home ? p.Start : p.ContentEnd));
            } else if (kind == 16) {
                what = "undo";
                Key(Qt::Key_Z, Qt::ControlModifier);
                if (canUndo) {
                    std::swap(undoBase, m.Bytes);
                    m.Caret = m.Anchor = edit.CaretPos(); // where the undone change was
                    typingRun = false;
                }
            } else {
                // A selection made with Shift+Right, then typed over.
                const int count = 1 + static_cast<int>(rng() % 3);
                for (int k = 0; k < count; ++k) {
                    Key(Qt::Key_Right, Qt::ShiftModifier);
                    const int anchor = m.Anchor;
                    moved(m.Right());
                    m.Anchor = anchor;
                }
                if (kind == 17) {
                    what = "select " + std::to_string(count) + ", compose";
                    Compose("te", QString::fromUtf8("\xE6\x89\x8B"));
                    typed(bytesOf("\xE6\x89\x8B"), true);
                } else if (kind == 18) {
                    what = "select " + std::to_string(count) + ", type";
                    Type(Focus(), "w");
                    typed("w");
                } else {
                    what = "select " + std::to_string(count) + ", delete";
                    Key(Qt::Key_Delete);
                    removed([&] { m.Delete(); });
                }
            }
            // Bytes that a deletion brings together into one character (a cut
            // UTF-8 sequence and its end) leave the caret after that character.
            if (cp != TCodePageId::ShiftJis && !m.HasSelection()) {
                const TByteModel::TPara p = m.ParaAt(m.Caret);
                const std::string content = m.Bytes.substr(static_cast<size_t>(p.Start), static_cast<size_t>(p.ContentEnd - p.Start));
                int i = 0;
                while (p.Start + i < m.Caret)
                    i += std::max(1, CodePage::CharLength(cp, content, static_cast<size_t>(i)));
                // Typing goes on as the same step only where the typed text
                // ends, and the caret no longer stands there.
                if (p.Start + i != m.Caret)
                    typingRun = false;
                m.Caret = m.Anchor = p.Start + i;
            }
            // An edit that makes a CR and an LF meet leaves the caret after them.
            if (m.Caret > 0 && m.Caret < static_cast<int>(m.Bytes.size()) && m.Bytes[static_cast<size_t>(m.Caret) - 1] == '\r' &&
                m.Bytes[static_cast<size_t>(m.Caret)] == '\n' && !m.HasSelection())
                m.Caret = m.Anchor = m.Caret + 1;
            log.push_back(what + " -> " + testing::PrintToString(m.Bytes) + " caret " + std::to_string(m.Caret));
            if (log.size() > 12)
                log.erase(log.begin());
            auto trail = [&] {
                std::string s;
                for (const std::string& line : log)
                    s += "\n  " + line;
                return "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ":" + s;
            };
            ASSERT_EQ(m.Bytes, edit.Text()) << trail();
            ASSERT_EQ(m.Caret, edit.CaretPos()) << trail();
            ASSERT_EQ(ShownOf(cp, m.Bytes), Shown()) << trail();
            ASSERT_EQ(QString(), PreeditShown()) << trail();
        }
    }
};

TEST_F(RichEditModel, RandomKeysAndCompositionsKeepTheBytes)
{
    // Home and End go to the ends of a wrapped line; unwrapped, a line is a
    // paragraph of the model.
    edit.SetWordWrap(false);
    Play(20261221, 3000);
    if (HasFatalFailure())
        return;
    const unsigned seed = qEnvironmentVariableIsSet("KOBARU_TEST_SEED")
                              ? static_cast<unsigned>(std::stoul(qEnvironmentVariable("KOBARU_TEST_SEED").toStdString()))
                              : std::random_device{}();
    std::cout << "random seed " << seed << " (KOBARU_TEST_SEED=" << seed << " plays it again)\n";
    RecordProperty("seed", std::to_string(seed));
    Play(seed, 3000);
}

// The same walk over UTF-8 and EUC-JP text with bytes that are no
// character of the code page among the characters.
TEST_F(RichEditModel, RandomKeysAndCompositionsKeepTheBytesInEveryCodePage)
{
    edit.SetWordWrap(false);
    for (const TCodePageId cp : {TCodePageId::Utf8, TCodePageId::EucJp}) {
        SCOPED_TRACE(CodePage::DisplayName(cp));
        Play(20261222, 2000, cp);
        if (HasFatalFailure())
            return;
        const unsigned seed = qEnvironmentVariableIsSet("KOBARU_TEST_SEED")
                                  ? static_cast<unsigned>(std::stoul(qEnvironmentVariable("KOBARU_TEST_SEED").toStdString()))
                                  : std::random_device{}();
        std::cout << CodePage::DisplayName(cp) << ": random seed " << seed << " (KOBARU_TEST_SEED=" << seed
                  << " plays it again)\n";
        Play(seed, 2000, cp);
        if (HasFatalFailure())
            return;
    }
}

// Characters that look the same on screen but have other bytes (line ends
// of different kinds, two codes of one character): an edit next to them
// takes exactly the ones the user took, and typed text lands on the side of
// them where the caret is.
TEST_F(RichEdit, EditsBesideLookalikeCharactersTakeTheRightBytes)
{
    struct TCase {
        const char* name;
        std::string text;
        int selStart, selLength;
        bool compose; // else typed
        const char* input;
        std::string expected;
    } cases[] = {
        {"composing over the first of LF and CR", "ab\n\rZ", 2, 1, true, "\xE6\x89\x8B", "ab\x8E\xE8\rZ"},
        {"composing over the second of LF and CR", "ab\n\rZ", 3, 1, true, "\xE6\x89\x8B", "ab\n\x8E\xE8Z"},
        {"composing over what lies between CR and LF", "a\rX\nb", 2, 1, true, "\xE6\x89\x8B", "a\r\x8E\xE8\nb"},
        {"overwriting what lies between CR and LF", "a\rX\nb", 2, 0, true, "Y", "a\rY\nb"},
        {"typing a duplicate before its twin", "\x87\x90", 0, 0, false, "\xE2\x89\x92", "\x81\xE0\x87\x90"},
        {"typing a duplicate after its twin", "\x87\x90", 2, 0, false, "\xE2\x89\x92", "\x87\x90\x81\xE0"},
        {"composing a duplicate between twins", "\x87\x90\x87\x90", 2, 0, true, "\xE2\x89\x92", "\x87\x90\x81\xE0\x87\x90"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetText(c.text);
        edit.Select(c.selStart, c.selLength);
        const bool overwrite = std::string(c.name).find("overwriting") == 0;
        if (overwrite)
            Key(Qt::Key_Insert);
        if (c.compose)
            Compose(QString::fromUtf8(c.input), QString::fromUtf8(c.input));
        else
            Type(Focus(), QString::fromUtf8(c.input));
        if (overwrite)
            Key(Qt::Key_Insert);
        EXPECT_EQ(c.expected, edit.Text());
        EXPECT_EQ(ShownOf(c.expected), Shown());
        const int typedLength = static_cast<int>(c.expected.size() - c.text.size()) + std::max(c.selLength, overwrite ? 1 : 0);
        EXPECT_EQ(c.selStart + typedLength, edit.CaretPos());
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(c.text, edit.Text()) << "undo";
    }
}

// ---- code pages ----------------------------------------------------------------------
//
// The control holds the bytes of UTF-8 and EUC-JP text as it holds Shift-JIS:
// the screen shows the code page's characters, every byte that is none of
// them shows as a character of its own, and the bytes stay exact through
// edits and undo.

namespace {

struct TCodePageText {
    const char* name;
    TCodePageId cp;
    std::string bytes;
};

std::string AllSingleBytes()
{
    std::string s;
    for (int b = 1; b < 256; ++b)
        s += static_cast<char>(b);
    return s;
}

const TCodePageText CodePageTexts[] = {
    {"sjis_every_byte", TCodePageId::ShiftJis, AllSingleBytes()},
    {"utf8_every_byte", TCodePageId::Utf8, AllSingleBytes()},
    {"eucjp_every_byte", TCodePageId::EucJp, AllSingleBytes()},
    {"utf8_one_to_four_bytes", TCodePageId::Utf8, "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z"},
    {"utf8_bom", TCodePageId::Utf8, "\xEF\xBB\xBFtext"},
    {"utf8_characters_the_widget_does_not_hold", TCodePageId::Utf8,
     "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xEF\xB7\x90\xEF\xBF\xBF\xEF\xBB\xBF"},
    {"utf8_cut_two_of_three_at_the_end", TCodePageId::Utf8, "ab\xE3\x81"},
    {"utf8_cut_three_of_four_at_the_end", TCodePageId::Utf8, "\xF0\x9F\x98"},
    {"utf8_cut_sequence_before_a_line_end", TCodePageId::Utf8, "\xE3\x81\r\n\x82"},
    {"utf8_lone_continuation_bytes", TCodePageId::Utf8, "\x80\x81\xBF"},
    {"utf8_overlong_slash", TCodePageId::Utf8, "\xC0\xAF\xE0\x80\xAF"},
    {"utf8_surrogate", TCodePageId::Utf8, "\xED\xA0\x80\xED\xBF\xBF"},
    {"utf8_beyond_the_last_code_point", TCodePageId::Utf8, "\xF4\x90\x80\x80\xF5\x80"},
    {"utf8_nul_and_controls", TCodePageId::Utf8, std::string("a\0\x01\x7F\xC2\x85", 6)},
    {"eucjp_two_byte_codes", TCodePageId::EucJp, "\xA4\xA2\xB4\xC1\xBB\xFA"},
    {"eucjp_half_width_katakana", TCodePageId::EucJp, "\x8E\xB1\x8E\xDE"},
    {"eucjp_three_byte_codes", TCodePageId::EucJp, "\x8F\xB0\xA1\x8F\xAB\xB1"},
    {"eucjp_cut_three_byte_code_at_the_end", TCodePageId::EucJp, "a\x8F\xB0"},
    {"eucjp_lone_lead_byte", TCodePageId::EucJp, "\xA4z\x8E"},
};

void PrintTo(const TCodePageText& c, std::ostream* os)
{
    *os << c.name;
}

class RichEditCodePage : public RichEdit, public testing::WithParamInterface<TCodePageText> {};

} // namespace

TEST_P(RichEditCodePage, SetTextGivesTheBytesBackAndShowsTheCharacters)
{
    const TCodePageText& c = GetParam();
    edit.SetCodePage(c.cp);
    edit.SetText(c.bytes);
    EXPECT_EQ(c.bytes, edit.Text());
    EXPECT_EQ(ShownOf(c.cp, c.bytes), Shown());
    // Every character start is a caret position of its own, and the caret
    // goes there and back.
    for (size_t pos = 0; pos < c.bytes.size();) {
        const auto length = static_cast<size_t>(std::max(1, CodePage::CharLength(c.cp, c.bytes, pos)));
        // Between CR and LF is no place of the caret.
        if (pos == 0 || c.bytes[pos - 1] != '\r' || c.bytes[pos] != '\n') {
            edit.SetSelStart(static_cast<int>(pos));
            EXPECT_EQ(static_cast<int>(pos), edit.CaretPos()) << "at " << pos;
        }
        pos += length;
    }
    edit.Select(0, edit.TextLength());
    EXPECT_EQ(c.bytes, edit.SelText());
}

INSTANTIATE_TEST_SUITE_P(Texts, RichEditCodePage, testing::ValuesIn(CodePageTexts),
                         [](const testing::TestParamInfo<TCodePageText>& info) { return std::string(info.param.name); });

TEST_F(RichEdit, RandomBytesRoundTripInEveryCodePage)
{
    std::mt19937 rng(31);
    for (const TCodePageId cp : {TCodePageId::ShiftJis, TCodePageId::Utf8, TCodePageId::EucJp}) {
        edit.SetCodePage(cp);
        for (int round = 0; round < 100; ++round) {
            std::string s(rng() % 120, '\0');
            for (char& b : s)
                b = static_cast<char>(rng() % 4 == 0 ? "\r\n\xE3\x81\x82\x8F\xA4\xF0\x9F"[rng() % 10] : 1 + rng() % 255);
            edit.SetText(s);
            ASSERT_EQ(s, edit.Text()) << CodePage::DisplayName(cp) << " round " << round;
            ASSERT_EQ(ShownOf(cp, s), Shown()) << CodePage::DisplayName(cp) << " round " << round;
        }
    }
}

// Typing and deleting in UTF-8 and EUC-JP take whole characters of the code
// page; the bytes beside them, also those that are no character, stay.
TEST_F(RichEdit, EditsInOtherCodePagesTakeTheirCharacters)
{
    struct TCase {
        const char* name;
        TCodePageId cp;
        std::string text;
        int pos;
        Qt::Key key; // Qt::Key_unknown: type `keys`
        const char* keys;
        std::string expected;
        int unmappable;
    } cases[] = {
        {"utf8: a kana typed is its three bytes", TCodePageId::Utf8, "ab", 1, Qt::Key_unknown, "\xE3\x81\x82",
         "a\xE3\x81\x82" "b", 0},
        {"utf8: every character can be held", TCodePageId::Utf8, "", 0, Qt::Key_unknown, "\xF0\x9F\x98\x80\xC3\xA9",
         "\xF0\x9F\x98\x80\xC3\xA9", 0},
        {"utf8: typing after a cut sequence keeps its bytes", TCodePageId::Utf8, "\xE3\x81", 2, Qt::Key_unknown, "x",
         "\xE3\x81x", 0},
        {"utf8: typing between the bytes of an overlong code", TCodePageId::Utf8, "\xC0\xAF", 1, Qt::Key_unknown, "x",
         "\xC0x\xAF", 0},
        {"utf8: backspace takes a four-byte character", TCodePageId::Utf8, "a\xF0\x9F\x98\x80z", 5, Qt::Key_Backspace, "",
         "az", 0},
        {"utf8: delete takes one byte that is no character", TCodePageId::Utf8, "\xE3\x81\x82\x80\xE3\x81\x82", 3,
         Qt::Key_Delete, "", "\xE3\x81\x82\xE3\x81\x82", 0},
        {"utf8: delete joins a cut sequence with its end", TCodePageId::Utf8, "\xE3\x81z\x82", 2, Qt::Key_Delete, "",
         "\xE3\x81\x82", 0},
        {"eucjp: a kana typed", TCodePageId::EucJp, "", 0, Qt::Key_unknown, "\xE3\x81\x82", "\xA4\xA2", 0},
        {"eucjp: a half-width katakana typed", TCodePageId::EucJp, "", 0, Qt::Key_unknown, "\xEF\xBD\xB1", "\x8E\xB1", 0},
        {"eucjp: a kanji of the three-byte codes typed", TCodePageId::EucJp, "", 0, Qt::Key_unknown, "\xE4\xB8\x82",
         "\x8F\xB0\xA1", 0},
        {"eucjp: backspace takes a three-byte code", TCodePageId::EucJp, "a\x8F\xB0\xA1z", 4, Qt::Key_Backspace, "", "az", 0},
        {"eucjp: a character it cannot hold is a question mark", TCodePageId::EucJp, "ab", 1, Qt::Key_unknown,
         "\xF0\x9F\x98\x80", "a?b", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetCodePage(c.cp);
        edit.SetText(c.text);
        QSignalSpy unmappable(&edit, &TRichEdit::Unmappable);
        edit.setFocus();
        edit.SetSelStart(c.pos);
        if (c.key != Qt::Key_unknown)
            Key(c.key);
        else
            Type(Focus(), QString::fromUtf8(c.keys));
        EXPECT_EQ(c.expected, edit.Text());
        EXPECT_EQ(ShownOf(c.cp, c.expected), Shown()) << "the screen shows what the bytes hold";
        EXPECT_EQ(c.unmappable, unmappable.count());
        edit.Undo();
        EXPECT_EQ(c.text, edit.Text()) << "undo gives the exact old bytes";
    }
}

TEST_F(RichEdit, InputMethodAndClipboardTextInTheCodePage)
{
    const QString nihongo = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    struct TCase {
        TCodePageId cp;
        std::string expected;
    } cases[] = {
        {TCodePageId::ShiftJis, "a\x93\xFA\x96\x7B\x8C\xEA" "b"},
        {TCodePageId::Utf8, "a\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "b"},
        {TCodePageId::EucJp, "a\xC6\xFC\xCB\xDC\xB8\xEC" "b"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(CodePage::DisplayName(c.cp));
        edit.SetCodePage(c.cp);
        edit.SetText("ab");
        edit.setFocus();
        edit.SetSelStart(1);
        Compose(QString::fromUtf8("nihongo"), nihongo);
        EXPECT_EQ(c.expected, edit.Text());

        auto* mime = new QMimeData;
        mime->setText(nihongo);
        QApplication::clipboard()->setMimeData(mime);
        edit.SetText("ab");
        edit.SetSelStart(1);
        edit.PasteFromClipboard();
        EXPECT_EQ(c.expected, edit.Text()) << "pasted text";
    }

    // A selection copied from UTF-8 text is that text in Shift-JIS; its
    // bytes that are no character stay bytes.
    edit.SetCodePage(TCodePageId::Utf8);
    edit.SetText("\xE3\x81\x82\x80");
    edit.Select(0, 4);
    edit.CopyToClipboard();
    edit.SetCodePage(TCodePageId::ShiftJis);
    edit.SetText("");
    edit.PasteFromClipboard();
    EXPECT_EQ("\x82\xA0\x80", edit.Text());
    edit.SetCodePage(TCodePageId::Utf8);
    edit.SetText("");
    edit.PasteFromClipboard();
    EXPECT_EQ("\xE3\x81\x82\x80", edit.Text()) << "into text of its own code page, the exact bytes";
}

TEST_F(RichEdit, AnotherCodePageShowsTheSameBytesAnew)
{
    const std::string bytes = "\xE3\x81\x82\r\nabc\x82\xA0";
    edit.SetText(bytes);
    edit.setFocus();
    edit.SetSelStart(5);
    QTest::keyClicks(Focus(), "x");
    const std::string typed = "\xE3\x81\x82\r\nxabc\x82\xA0";
    ASSERT_EQ(typed, edit.Text());
    edit.Select(6, 3);
    edit.SetCodePage(TCodePageId::Utf8);
    EXPECT_EQ(typed, edit.Text());
    EXPECT_EQ(ShownOf(TCodePageId::Utf8, typed), Shown());
    EXPECT_EQ(6, edit.SelStart());
    EXPECT_EQ(3, edit.SelLength());
    EXPECT_TRUE(edit.Modified());
    EXPECT_EQ(2, edit.LineCount());
    ASSERT_TRUE(edit.CanUndo());
    edit.Undo();
    EXPECT_EQ(bytes, edit.Text()) << "the undo step is bytes and holds in any code page";
}

// Random keys over random bytes of each code page (invalid sequences among
// them), each followed by undo: the old bytes come back exactly.
TEST_F(RichEdit, RandomEditsThenUndoGiveTheOldBytesInEveryCodePage)
{
    std::mt19937 rng(78);
    const char* keys[] = {"a", "\xE3\x81\x82", " ", "\xF0\x9F\x98\x80", "\xEF\xBD\xB1", "\xE4\xB8\x82"};
    for (const TCodePageId cp : {TCodePageId::Utf8, TCodePageId::EucJp}) {
        edit.SetCodePage(cp);
        for (int round = 0; round < 60; ++round) {
            std::string s(rng() % 40, '\0');
            for (char& c : s)
                c = static_cast<char>(rng() % 3 == 0 ? "\r\n\xE3\x81\x82\x8E\x8F\xA4\xB0\xF0"[rng() % 10] : 0x21 + rng() % 0x5E);
            edit.SetText(s);
            edit.setFocus();
            edit.SetSelStart(static_cast<int>(rng() % (s.size() + 1)));
            const int action = static_cast<int>(rng() % 4);
            if (action == 0)
                Type(Focus(), QString::fromUtf8(keys[rng() % std::size(keys)]));
            else if (action == 1)
                Key(Qt::Key_Delete);
            else if (action == 2)
                Key(Qt::Key_Backspace);
            else
                Key(Qt::Key_Return);
            EXPECT_EQ(ShownOf(cp, edit.Text()), Shown()) << CodePage::DisplayName(cp) << " round " << round;
            if (edit.CanUndo())
                edit.Undo();
            EXPECT_EQ(s, edit.Text()) << CodePage::DisplayName(cp) << " round " << round << " action " << action;
        }
    }
}

// A selection whose removal brings bytes together into one character (a
// lead byte and a byte that can follow it): the text composed or typed over
// it goes where the selection was, and the caret after it.
TEST_F(RichEdit, TextOverASelectionBetweenBytesThatMeetGoesWhereItWas)
{
    struct TCase {
        const char* name;
        TCodePageId cp;
        std::string text;
        bool compose;
        std::string expected;
        int caret;
    } cases[] = {
        {"sjis: composed between a lead byte and a trail", TCodePageId::ShiftJis, "\x82\tA", true, "\x82\x8E\xE8" "A", 4},
        // The text put in pairs with the byte after it in turn: the caret
        // goes after that character.
        {"eucjp: composed between two halves of a code", TCodePageId::EucJp, "\xA4x\xA2", true, "\xA4\xBC\xEA\xA2", 4},
        {"utf8: composed inside a cut sequence", TCodePageId::Utf8, "\xE3x\x81\x82", true, "\xE3\xE6\x89\x8B\x81\x82", 4},
        {"eucjp: typed between two halves of a code", TCodePageId::EucJp, "\xA4x\xA2", false, "\xA4\xA4\xA2\xA2", 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetCodePage(c.cp);
        edit.SetText(c.text);
        edit.Select(1, 1);
        if (c.compose)
            Compose(QString::fromUtf8("te"), QString::fromUtf8("\xE6\x89\x8B"));
        else
            Type(Focus(), QString::fromUtf8("\xE3\x81\x82"));
        EXPECT_EQ(c.expected, edit.Text());
        EXPECT_EQ(ShownOf(c.cp, c.expected), Shown());
        EXPECT_EQ(c.caret, edit.CaretPos());
        edit.Undo();
        EXPECT_EQ(c.text, edit.Text()) << "undo";
    }
}
