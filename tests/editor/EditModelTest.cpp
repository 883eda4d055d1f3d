// Editing checked against a byte model. Random sequences of real key events
// and input-method events go to the focused widget of the shown main window;
// a model of the document's bytes, the caret and the two undo records plays
// every step alongside, and after each step the window must hold exactly the
// model's bytes, show exactly their text and have the caret where the model
// has it. At the end the saved file must be the model's bytes.
//
// Every case runs with a fixed seed and with a random one that is printed;
// KOBARU_EDIT_SEED=<seed> replays a failure (it then replaces the random
// seed) and KOBARU_EDIT_STEPS=<n> changes the length of each run.
#include "editor/Frame.h"
#include "editor/FrameFixture.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextCharFormat>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

// The code page of the file the case walks over; the tables below give the
// Shift-JIS bytes of each character, the other code pages encode its text.
TCodePageId CaseCodePage = TCodePageId::ShiftJis;

// A character as the keyboard or the input method gives it, and the bytes
// the file must hold for it.
struct TPiece {
    const char* Bytes;
    const char* Utf8;
};

// The bytes of a character's text in the case's code page.
std::string BytesOf(const char* shiftJis, const char* utf8)
{
    if (CaseCodePage == TCodePageId::ShiftJis)
        return shiftJis;
    return CodePage::FromQString(CaseCodePage, QString::fromUtf8(utf8));
}
std::string BytesOf(const TPiece& piece)
{
    return BytesOf(piece.Bytes, piece.Utf8);
}

// The length of the character at i of bytes that end at end, by the case's
// code page's rule.
int CharLengthAt(std::string_view bytes, size_t i, size_t end)
{
    if (CaseCodePage == TCodePageId::ShiftJis)
        return CodePage::IsLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < end &&
                       CodePage::IsTrailByte(static_cast<unsigned char>(bytes[i + 1]))
                   ? 2
                   : 1;
    return std::max(1, CodePage::CharLength(CaseCodePage, bytes.substr(0, end), i));
}

const TPiece AsciiPieces[] = {{"a", "a"}, {"b", "b"}, {"x", "x"}, {"Z", "Z"}, {"1", "1"}, {" ", " "}};

// Half-width katakana, with the voiced mark that joins the letter before it
// into one character for the caret keys.
const TPiece KanaPieces[] = {{"\xb1", "ｱ"}, {"\xb6", "ｶ"}, {"\xde", "ﾞ"}, {"\xc5", "ﾅ"}, {"\xdf", "ﾟ"}};

// Double-byte characters, among them trail bytes that are ASCII ("A", "\").
const TPiece WidePieces[] = {{"\x82\xa0", "あ"}, {"\x82\xa2", "い"}, {"\x93\xfa", "日"}, {"\x96\x7b", "本"},
                             {"\x8e\xe8", "手"}, {"\x83\x65", "テ"}, {"\x95\x5c", "表"}, {"\x83\x5c", "ソ"},
                             {"\x83\x41", "ア"}};

// What the input method commits after a composition: words, and the wave
// dash that Linux input methods give for "~" (CP932 81 60).
struct TCommit {
    const char* Preedit;
    const char* Utf8;
    const char* Bytes;
};
const TCommit Commits[] = {
    {"にほんご", "日本語", "\x93\xfa\x96\x7b\x8c\xea"},
    {"てすと", "テスト", "\x83\x65\x83\x58\x83\x67"},
    {"て", "手", "\x8e\xe8"},
    {"あい", "あい", "\x82\xa0\x82\xa2"},
    {"ひょうそ", "表ソ", "\x95\x5c\x83\x5c"},
    {"〜", "〜", "\x81\x60"},
};

enum TLineEnds { leCrLf, leLf, leCr, leMixed };

struct TCase {
    const char* Name;
    TLineEnds Ends;
    bool FinalBreak;
    bool SeveralBlocks;
    TCodePageId Cp = TCodePageId::ShiftJis;
};

void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.Name;
}

std::string Escaped(const std::string& bytes, int caret = -1, int anchor = -1)
{
    // Shift-JIS shown as UTF-8, line ends and other control bytes spelled out,
    // the caret as "|" and the selection in [ ].
    std::string out;
    const int selStart = std::min(caret, anchor), selEnd = std::max(caret, anchor);
    const int n = static_cast<int>(bytes.size());
    for (int i = 0; i <= n;) {
        if (i == caret && caret == anchor)
            out += '|';
        else if (i == selStart && selStart != selEnd)
            out += '[';
        else if (i == selEnd && selStart != selEnd)
            out += ']';
        if (i == n)
            break;
        const auto b = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
        const int len = CharLengthAt(bytes, static_cast<size_t>(i), static_cast<size_t>(n));
        if (b == '\r')
            out += "\\r";
        else if (b == '\n')
            out += "\\n";
        else if (b == '\t')
            out += "\\t";
        else if (b < 0x20 || b == 0x7f || b == '\\')
            out += (std::ostringstream() << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int(b)).str();
        else
            out += CodePage::ToQString(CaseCodePage, bytes.substr(static_cast<size_t>(i), static_cast<size_t>(len))).toStdString();
        i += len;
    }
    return out;
}

// ---- the model ------------------------------------------------------------------------

class TEditModel {
public:
    std::vector<std::string> Blocks;
    int Index = 0;
    TViewMode Mode = vmText;
    // The edit control's text: the block's bytes in the Text, Crystal and
    // Binary views of a text file, its dump in the Dump view.
    std::string Text;
    int Anchor = 0, Caret = 0;
    std::string Preedit;

    // The control's own undo: one edit, consecutive typing as one.
    struct {
        bool Valid = false;
        int Pos = 0;
        std::string Removed;
        int Inserted = 0;
    } Undo;
    bool Merge = false;
    // What the last line-deleting key command removed.
    bool RecordReady = false;
    int RecordPos = 0, RecordCaret = 0;
    std::string RecordText;

    bool CaretBesidePair = false;

    bool Editable() const { return Mode == vmText || Mode == vmDump; }
    int Length() const { return static_cast<int>(Text.size()); }
    int SelStart() const { return std::min(Anchor, Caret); }
    int SelEnd() const { return std::max(Anchor, Caret); }
    bool Selection() const { return Anchor != Caret; }
    unsigned char At(int i) const { return static_cast<unsigned char>(Text[static_cast<size_t>(i)]); }
    bool IsBreak(int i) const { return i < Length() && (At(i) == '\r' || At(i) == '\n'); }

    int ParaStart(int pos) const
    {
        while (pos > 0 && !IsBreak(pos - 1))
            --pos;
        return pos;
    }
    int ContentEnd(int pos) const
    {
        while (pos < Length() && !IsBreak(pos))
            ++pos;
        return pos;
    }
    int BreakLength(int i) const
    {
        return At(i) == '\r' && i + 1 < Length() && At(i + 1) == '\n' ? 2 : 1;
    }
    int CharLength(int i) const
    {
        return CharLengthAt(Text, static_cast<size_t>(i), static_cast<size_t>(ContentEnd(i)));
    }
    // The start of the character that holds pos (the view never puts the
    // caret inside a character or a CR LF).
    int Floor(int pos) const
    {
        pos = std::clamp(pos, 0, Length());
        if (pos > 0 && pos < Length() && At(pos - 1) == '\r' && At(pos) == '\n')
            return pos - 1;
        const int start = ParaStart(pos);
        int i = start;
        while (i < pos && i < ContentEnd(start) && i + CharLength(i) <= pos)
            i += CharLength(i);
        return std::min(i, ContentEnd(start));
    }
    int PrevChar(int pos) const
    {
        if (pos == 0)
            return 0;
        const int start = ParaStart(pos);
        if (start == pos)
            return pos >= 2 && At(pos - 1) == '\n' && At(pos - 2) == '\r' ? pos - 2 : pos - 1;
        int i = start, last = start;
        while (i < pos) {
            last = i;
            i += CharLength(i);
        }
        return last;
    }
    int NextChar(int pos) const
    {
        if (pos >= Length())
            return Length();
        return IsBreak(pos) ? pos + BreakLength(pos) : pos + CharLength(pos);
    }
    bool IsVoicedMark(int i) const
    {
        if (i >= ContentEnd(i))
            return false;
        if (CaseCodePage == TCodePageId::ShiftJis)
            return At(i) == 0xde || At(i) == 0xdf;
        const char32_t c = CodePage::Decode(CaseCodePage, std::string_view(Text).substr(static_cast<size_t>(i), static_cast<size_t>(CharLength(i))));
        return c == 0xFF9E || c == 0xFF9F;
    }
    // Caret steps go by what the user sees as one character: a voiced mark
    // belongs to the letter before it (not to a tab or a line start).
    int NextCluster(int pos) const
    {
        if (pos >= Length() || IsBreak(pos))
            return NextChar(pos);
        int i = NextChar(pos);
        if (At(pos) == '\t')
            return i;
        while (i < Length() && IsVoicedMark(i))
            i = NextChar(i);
        return i;
    }
    int PrevCluster(int pos) const
    {
        int p = PrevChar(pos);
        while (p > ParaStart(p) && !IsBreak(p) && IsVoicedMark(p) && At(PrevChar(p)) != '\t')
            p = PrevChar(p);
        return p;
    }
    int LineOf(int pos) const
    {
        int line = 0;
        for (int i = 0; i < pos && i < Length(); ++i)
            if (IsBreak(i)) {
                i += BreakLength(i) - 1;
                ++line;
            }
        return line;
    }
    int LineCount() const { return LineOf(Length()) + 1; }
    int LineStart(int line) const
    {
        int pos = 0;
        for (int l = 0; l < line; ++l)
            pos = NextChar(ContentEnd(pos));
        return pos;
    }
    void Place(int pos)
    {
        Anchor = Caret = pos;
    }
    void Move(int anchor, int caret)
    {
        if (anchor != Anchor || caret != Caret)
            Merge = false;
        Anchor = anchor;
        Caret = caret;
    }

    // An edit of the control; typed input that goes on where the last typed
    // input ended is the same undo step, also after typing over a selection
    // (undo then brings the selection's text back).
    void Edit(int from, int to, const std::string& bytes, bool typing)
    {
        if (from == to && bytes.empty())
            return;
        const int n = static_cast<int>(bytes.size());
        if (typing && from == to && Undo.Valid && Merge && from == Undo.Pos + Undo.Inserted) {
            Undo.Inserted += n;
        } else {
            Undo.Valid = true;
            Undo.Pos = from;
            Undo.Removed = Text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
            Undo.Inserted = n;
        }
        Merge = typing;
        Text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), bytes);
        // An edit that puts a CR before an LF makes one line end of them;
        // the caret then stands before or after the pair.
        Place(Floor(from + n));
        CaretBesidePair = Caret != from + n;
    }

    // Typed or committed text over [from, to): of it only the characters
    // that really change are the edit, as the widget shows them. Those at
    // its end that stay the same keep their bytes (a word committed over
    // the same word's end changes only its new part), and bytes that stay
    // the same under another character (the committed wave dash over the
    // text's own) are no change at all.
    void Typed(int from, int to, const std::string& bytes, const QString& text)
    {
        std::vector<int> oldStarts;
        for (int i = from; i < to; i = NextChar(i))
            oldStarts.push_back(i);
        oldStarts.push_back(to);
        std::vector<int> newStarts{0};
        for (size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            i += CaseCodePage == TCodePageId::ShiftJis ? (CodePage::IsLeadByte(b) && i + 1 < bytes.size() ? 2 : 1)
                                                       : static_cast<size_t>(CharLengthAt(bytes, i, bytes.size()));
            newStarts.push_back(static_cast<int>(i));
        }
        const QList<uint> codes = text.toUcs4();
        auto oldCode = [&](size_t k) -> char32_t {
            const int i = oldStarts[k];
            if (IsBreak(i))
                return 0x2029;
            return CodePage::ToUnicode(CaseCodePage, std::string_view(Text).substr(static_cast<size_t>(i),
                                                                                   static_cast<size_t>(oldStarts[k + 1] - i)))[0];
        };
        const size_t oldCount = oldStarts.size() - 1, newCount = newStarts.size() - 1;
        size_t same = 0;
        while (same < oldCount && same < newCount && static_cast<qsizetype>(newCount) == codes.size() &&
               oldCode(oldCount - 1 - same) == codes[static_cast<qsizetype>(newCount - 1 - same)])
            ++same;
        const int changeTo = oldStarts[oldCount - same];
        const std::string changed = bytes.substr(0, static_cast<size_t>(newStarts[newCount - same]));
        const int caret = from + static_cast<int>(bytes.size());
        if (Text.compare(static_cast<size_t>(from), static_cast<size_t>(changeTo - from), changed) != 0)
            Edit(from, changeTo, changed, true);
        Place(Floor(caret));
        CaretBesidePair = Caret != caret;
    }
    void ReplaceSelection(const std::string& bytes, bool typing) { Edit(SelStart(), SelEnd(), bytes, typing); }

    void Show(const std::string& text, int caret)
    {
        Text = text;
        Place(caret);
        Undo.Valid = false;
        Merge = false;
        Preedit.clear();
    }

    std::string Document() const
    {
        std::string all;
        for (size_t i = 0; i < Blocks.size(); ++i)
            all += static_cast<int>(i) == Index && Mode == vmText ? Text : Blocks[i];
        return all;
    }
};

// Calls visit with the position of the first digit of every byte the dump
// spells in its hexadecimal columns, in order, until visit returns false.
template <class TVisit>
void ForEachDumpDigit(const std::string& dump, TVisit visit)
{
    size_t line = 0;
    while (line < dump.size()) {
        size_t end = dump.find("\r\n", line);
        if (end == std::string::npos)
            end = dump.size();
        for (size_t col = line + 10; col + 1 < end && col < line + 10 + 48; col += 3)
            if (dump[col] != ' ' && !visit(col))
                return;
        line = end + 2;
    }
}

// The bytes a dump spells in its hexadecimal columns.
std::string DumpBytes(const std::string& dump)
{
    std::string bytes;
    ForEachDumpDigit(dump, [&](size_t col) {
        bytes += static_cast<char>(std::stoi(dump.substr(col, 2), nullptr, 16));
        return true;
    });
    return bytes;
}

// Where the dump text shows byte `index` of its block: the first of its two digits.
int DumpDigitOf(const std::string& dump, int index)
{
    int seen = 0, found = -1;
    ForEachDumpDigit(dump, [&](size_t col) {
        if (seen++ != index)
            return true;
        found = static_cast<int>(col);
        return false;
    });
    return found;
}

QString Shown(const std::string& bytes)
{
    // The widget's plain text: every CR, LF or CR LF is one paragraph end.
    QString s;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        s += CodePage::ToQString(CaseCodePage, std::string_view(bytes).substr(start, i - start));
        if (i == bytes.size())
            break;
        s += '\n';
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return s;
}

// No question may stop the walk; one that comes is a failure of its own.
class TNoQuestions : public TDialogs {
public:
    std::vector<QString> Asked;
    int MessageBox(QWidget*, const QString& text, const QString&, TMsgKind, TMsgButtons buttons) override
    {
        Asked.push_back(text);
        return buttons == mbOK ? mrOk : mrCancel;
    }
    bool InputQuery(QWidget*, const QString&, const QString&, QString&) override { return false; }
    bool OpenFileName(QWidget*, const QString&, const QString&, int&, QString&) override { return false; }
    bool SaveFileName(QWidget*, const QString&, const QString&, const QString&, int&, QString&) override
    {
        return false;
    }
};

class EditModel : public TFrameTest<TNoQuestions, testing::TestWithParam<TCase>> {
protected:
    EditModel() : TFrameTest("kobaru-model") {}

    void Run(uint32_t seed, int steps);

    // ---- the window and its keys ----
    QWidget* Focus() const { return QApplication::focusWidget(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Focus(), key, mods); }
    void TypeChar(const QString& ch)
    {
        const QChar c = ch.at(0);
        const Qt::Key key = c.unicode() < 0x80 ? static_cast<Qt::Key>(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, Focus(), key, ch, Qt::NoModifier);
    }
    void InputMethod(const QString& preedit, const QString& commit, int replaceFrom = 0, int replaceLength = 0)
    {
        // As ibus sends it: the pre-edit underlined, the segment being
        // converted highlighted, the cursor at its end.
        QList<QInputMethodEvent::Attribute> attributes;
        if (!preedit.isEmpty()) {
            QTextCharFormat underline;
            underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0,
                                                       static_cast<int>(preedit.size()), underline);
            QTextCharFormat segment;
            segment.setBackground(Qt::darkBlue);
            segment.setForeground(Qt::white);
            attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 1, segment);
        }
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1,
                                                   QVariant());
        QInputMethodEvent e(preedit, attributes);
        if (!commit.isEmpty() || replaceLength > 0)
            e.setCommitString(commit, replaceFrom, replaceLength);
        QApplication::sendEvent(Focus(), &e);
    }

    // ---- the model's steps ----
    void Note(const std::string& what) { log.push_back(what); }
    bool Check(int step);
    void ShowBlockInModel(int caret);
    void AdoptShownText();
    void Step(std::mt19937& rng);
    void EditableStep(std::mt19937& rng);
    void DumpStep(std::mt19937& rng);
    void ViewOnlyStep(std::mt19937& rng);
    void NavigationStep(std::mt19937& rng);
    void Type(const TPiece& piece);
    void Compose(std::mt19937& rng, bool refused);
    void Enter();
    void LineKey(Qt::Key key);
    void UndoKey();
    void Paste(std::mt19937& rng);
    void CaretTo(int target);
    void SwitchMode(TViewMode mode);
    void Save();

    std::string MakeFile(std::mt19937& rng, const TCase& c);

    std::string fileName;
    TEditModel m;
    std::vector<std::string> log;
    std::string failure;
};

template <size_t N>
const TPiece& Pick(std::mt19937& rng, const TPiece (&pieces)[N])
{
    return pieces[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

int Roll(std::mt19937& rng, int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

std::string RandomText(std::mt19937& rng, int maxPieces)
{
    std::string s;
    const int n = Roll(rng, maxPieces + 1);
    for (int i = 0; i < n; ++i) {
        switch (Roll(rng, 3)) {
        case 0: s += BytesOf(Pick(rng, AsciiPieces)); break;
        case 1: s += BytesOf(Pick(rng, KanaPieces)); break;
        default: s += BytesOf(Pick(rng, WidePieces)); break;
        }
    }
    return s;
}

std::string EditModel::MakeFile(std::mt19937& rng, const TCase& c)
{
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string bytes;
    const int lines = c.SeveralBlocks ? 18 + Roll(rng, 8) : 3 + Roll(rng, 6);
    for (int l = 0; l < lines; ++l) {
        static const char* const indents[] = {"", "", "  ", "\t", " \t"};
        bytes += indents[Roll(rng, 5)];
        bytes += RandomText(rng, 10);
        if (l + 1 < lines || c.FinalBreak)
            bytes += c.Ends == leMixed ? ends[Roll(rng, 3)] : ends[c.Ends];
    }
    return bytes;
}

void EditModel::ShowBlockInModel(int caret)
{
    m.Show(m.Mode == vmDump ? frame->Editor().Text() : m.Blocks[static_cast<size_t>(m.Index)], caret);
}

// A view that was built anew from the bytes: the dump is taken as shown,
// once its digits are found to spell the block.
void EditModel::AdoptShownText()
{
    if (m.Mode == vmDump) {
        m.Text = frame->Editor().Text();
        if (DumpBytes(m.Text) != m.Blocks[static_cast<size_t>(m.Index)])
            failure = "the dump does not spell the block's bytes " + Escaped(m.Blocks[static_cast<size_t>(m.Index)]);
    }
}

bool EditModel::Check(int step)
{
    TRichEdit* e = &frame->Editor();
    std::ostringstream why;
    if (!failure.empty())
        why << failure << "\n";
    if (Focus() != e)
        why << "the keys no longer go to the edit control\n";
    if (!dialogs.Asked.empty())
        why << "a question was asked: " << dialogs.Asked.back().toStdString() << "\n";
    if (frame->Document().BlockIndex() != m.Index)
        why << "block " << frame->Document().BlockIndex() << " shown, model has block " << m.Index << "\n";
    if (e->Text() != m.Text)
        why << "edit control bytes\n  model:  " << Escaped(m.Text, m.Caret, m.Anchor) << "\n  editor: "
            << Escaped(e->Text(), e->CaretPos(), e->SelLength() > 0 && e->CaretPos() == e->SelStart()
                                                         ? e->SelStart() + e->SelLength()
                                                         : e->SelStart())
            << "\n";
    else if (e->toPlainText() != Shown(m.Text))
        why << "the screen shows another text\n  bytes:  " << Escaped(m.Text) << "\n  screen: "
            << e->toPlainText().toStdString() << "\n";
    else if (m.CaretBesidePair && !m.Selection() && e->SelLength() == 0 && e->CaretPos() == m.NextChar(m.Caret))
        m.Place(e->CaretPos());
    else if (e->SelStart() != m.SelStart() || e->SelLength() != m.SelEnd() - m.SelStart() || e->CaretPos() != m.Caret)
        why << "caret or selection\n  model:  " << Escaped(m.Text, m.Caret, m.Anchor) << "\n  editor: caret "
            << e->CaretPos() << ", selection " << e->SelStart() << "+" << e->SelLength() << "\n";
    for (int i = 0; i < frame->Document().BlockCount(); ++i) {
        if (i == m.Index || i >= static_cast<int>(m.Blocks.size()))
            continue;
        const std::string stored = frame->Document().BlockBytes(i);
        if (stored != m.Blocks[static_cast<size_t>(i)])
            why << "block " << i << " stored\n  model:  " << Escaped(m.Blocks[static_cast<size_t>(i)])
                << "\n  stored: " << Escaped(stored) << "\n";
    }
    if (frame->Document().BlockCount() != static_cast<int>(m.Blocks.size()))
        why << frame->Document().BlockCount() << " blocks, model has " << m.Blocks.size() << "\n";
    m.CaretBesidePair = false;
    if (why.str().empty())
        return true;
    if (m.Undo.Valid)
        why << "  model's undo: at " << m.Undo.Pos << " put back \"" << Escaped(m.Undo.Removed) << "\" for "
            << m.Undo.Inserted << " bytes\n";
    std::ostringstream keys;
    for (size_t i = 0; i < log.size(); ++i)
        keys << (i ? ", " : "") << log[i];
    static const char* const modes[] = {"Text", "Crystal", "Dump", "Binary"};
    failure = "step " + std::to_string(step) + " (" + (log.empty() ? "" : log.back()) + ", " + modes[m.Mode] +
              " view, block " + std::to_string(m.Index) + "): " + why.str() +
              "keys: " + keys.str();
    return false;
}

// ---- steps ----------------------------------------------------------------------------------

void EditModel::Type(const TPiece& piece)
{
    Note(std::string("type ") + piece.Utf8);
    TypeChar(QString::fromUtf8(piece.Utf8));
    if (m.Editable())
        m.Typed(m.SelStart(), m.SelEnd(), BytesOf(piece), QString::fromUtf8(piece.Utf8));
}

// A composition as ibus plays it: pre-edit updates, then a commit (maybe
// over the characters before the caret, maybe over a selection), or a
// cancel. A view that does not store input takes none of it.
void EditModel::Compose(std::mt19937& rng, bool refused)
{
    const TCommit& c = Commits[Roll(rng, static_cast<int>(std::size(Commits)))];
    const QString preedit = QString::fromUtf8(c.Preedit);
    const bool cancel = Roll(rng, 5) == 0;
    int replace = 0;
    if (!cancel && Roll(rng, 3) == 0) {
        // Surrounding text the engine takes back: characters before the caret
        // in its paragraph, counted as the widget counts them.
        const int selStart = m.SelStart();
        int chars = 0;
        for (int p = selStart; p > m.ParaStart(selStart) && chars < 2; p = m.PrevChar(p))
            ++chars;
        replace = Roll(rng, chars + 1);
    }
    std::ostringstream what;
    what << "ime " << (cancel ? "cancel " : "commit ") << c.Utf8;
    if (replace > 0)
        what << " over " << replace << " before";
    Note(what.str());

    int selectionStart = -1;
    for (qsizetype n = 1; n <= preedit.size(); ++n) {
        InputMethod(preedit.left(n), {});
        if (!refused && n == 1) {
            selectionStart = m.SelStart();
            m.ReplaceSelection({}, true);
        }
    }
    if (cancel) {
        InputMethod({}, {});
        return;
    }
    InputMethod({}, QString::fromUtf8(c.Utf8), -replace, replace);
    if (refused)
        return;
    // A selection taken from between a CR and an LF joins them into one line
    // end while the user composes; the committed text goes back between
    // them, where the selection was.
    const int at = m.CaretBesidePair && selectionStart >= 0 ? selectionStart : m.Caret;
    int from = at;
    for (int k = 0; k < replace; ++k)
        from = m.PrevChar(from);
    m.Typed(from, at, BytesOf(c.Bytes, c.Utf8), QString::fromUtf8(c.Utf8));
}

void EditModel::Enter()
{
    Note("Enter");
    const int keyLine = m.LineOf(m.SelStart());
    Key(Qt::Key_Return);
    if (!m.Editable())
        return;
    const int selStart = m.SelStart(), selEnd = m.SelEnd();
    const int lastChar = m.PrevChar(selEnd);
    if (selEnd > selStart && m.IsBreak(lastChar) && m.NextChar(lastChar) == selEnd) {
        // A selection that ends with a line end: the new line end is that
        // one, with its own bytes. When it was all the selection, nothing
        // changes and there is no new line to indent.
        if (lastChar == selStart) {
            m.Place(selEnd);
            return;
        }
        m.Edit(selStart, lastChar, {}, true);
        m.Place(selStart + (selEnd - lastChar));
    } else {
        m.ReplaceSelection("\r\n", true);
    }
    if (m.Mode == vmText) {
        // The new line starts with the indentation of the line Enter was
        // pressed in, as that line is now; one undo step with the Enter,
        // which also puts back the line end a selection kept between them.
        const int start = m.LineStart(keyLine);
        int end = start;
        while (end < m.Length() && (m.At(end) == ' ' || m.At(end) == '\t'))
            ++end;
        if (end == start)
            return;
        const auto enter = m.Undo;
        const int enterEnd = enter.Pos + enter.Inserted;
        const std::string between = m.Text.substr(static_cast<size_t>(enterEnd), static_cast<size_t>(m.SelStart() - enterEnd));
        m.ReplaceSelection(m.Text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), false);
        m.Undo.Pos = enter.Pos;
        m.Undo.Removed = enter.Removed + between + m.Undo.Removed;
        m.Undo.Inserted += enter.Inserted + static_cast<int>(between.size());
    }
}

void EditModel::LineKey(Qt::Key key)
{
    static const std::pair<Qt::Key, const char*> names[] = {
        {Qt::Key_Y, "Ctrl+Y"}, {Qt::Key_S, "Ctrl+S"}, {Qt::Key_K, "Ctrl+K"}, {Qt::Key_U, "Ctrl+U"}, {Qt::Key_W, "Ctrl+W"}};
    for (const auto& [k, name] : names)
        if (k == key)
            Note(name);
    Key(key, Qt::ControlModifier);
    const int caret = m.SelStart();
    const int s = m.LineStart(m.LineOf(caret));
    const int contentEnd = m.ContentEnd(s);
    m.Move(caret, caret);
    auto deleteWithRecord = [&](int from, int to, int putBack) {
        if (to <= from || !m.Editable())
            return;
        m.RecordCaret = m.Caret;
        m.RecordText = m.Text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
        m.Place(from);
        m.Anchor = to;
        m.ReplaceSelection({}, false);
        m.Undo.Valid = false;
        m.Merge = false;
        m.RecordReady = true;
        m.RecordPos = putBack;
    };
    switch (key) {
    case Qt::Key_Y:
        deleteWithRecord(s, contentEnd < m.Length() ? m.NextChar(contentEnd) : m.Length(), s);
        break;
    case Qt::Key_S:
        m.Move(s, s);
        break;
    case Qt::Key_K:
        if (contentEnd > s) {
            // After the last character at a line break; one byte earlier on
            // the last line, which has none.
            const int p = contentEnd < m.Length() ? contentEnd : contentEnd - 1;
            m.Move(m.Floor(p), m.Floor(p));
        }
        break;
    case Qt::Key_U:
        deleteWithRecord(s, caret, s);
        break;
    case Qt::Key_W:
        deleteWithRecord(caret, contentEnd, caret);
        break;
    default:
        break;
    }
}

void EditModel::UndoKey()
{
    Note("Ctrl+Z");
    Key(Qt::Key_Z, Qt::ControlModifier);
    if (m.Undo.Valid) {
        const auto undo = m.Undo;
        m.Text.replace(static_cast<size_t>(undo.Pos), static_cast<size_t>(undo.Inserted), undo.Removed);
        m.Place(undo.Pos + static_cast<int>(undo.Removed.size()));
    }
    m.Undo.Valid = false;
    m.Merge = false;
    if (m.RecordReady) {
        m.Place(m.Floor(m.RecordPos));
        m.ReplaceSelection(m.RecordText, false);
        m.Place(m.Floor(m.RecordCaret));
        m.Undo.Valid = false;
        m.RecordReady = false;
    }
}

void EditModel::Paste(std::mt19937& rng)
{
    // Text of another program, with its own line breaks.
    static const TPiece breaks[] = {{"\r\n", "\r\n"}, {"\n", "\n"}, {"\r", "\r"}};
    std::string bytes;
    QString text;
    const int n = 1 + Roll(rng, 4);
    for (int i = 0; i < n; ++i) {
        const TPiece& p = Roll(rng, 4) == 0 ? Pick(rng, breaks)
                          : Roll(rng, 2) ? Pick(rng, WidePieces)
                                         : Pick(rng, AsciiPieces);
        bytes += BytesOf(p);
        text += QString::fromUtf8(p.Utf8);
    }
    QApplication::clipboard()->setText(text);
    Note("Ctrl+V " + Escaped(bytes));
    Key(Qt::Key_V, Qt::ControlModifier);
    if (m.Editable())
        m.ReplaceSelection(bytes, false);
}

void EditModel::NavigationStep(std::mt19937& rng)
{
    const int caret = m.Caret;
    switch (Roll(rng, 13)) {
    case 0:
        Note("Left");
        Key(Qt::Key_Left);
        m.Move(m.Selection() ? m.SelStart() : m.PrevCluster(caret), m.Selection() ? m.SelStart() : m.PrevCluster(caret));
        return;
    case 1:
    case 2:
        Note("Right");
        Key(Qt::Key_Right);
        m.Move(m.Selection() ? m.SelEnd() : m.NextCluster(caret), m.Selection() ? m.SelEnd() : m.NextCluster(caret));
        return;
    case 3:
        Note("Shift+Left");
        Key(Qt::Key_Left, Qt::ShiftModifier);
        m.Move(m.Anchor, m.PrevCluster(caret));
        return;
    case 4:
        Note("Shift+Right");
        Key(Qt::Key_Right, Qt::ShiftModifier);
        m.Move(m.Anchor, m.NextCluster(caret));
        return;
    case 5:
        Note("Home");
        Key(Qt::Key_Home);
        m.Move(m.ParaStart(caret), m.ParaStart(caret));
        return;
    case 6:
        Note("End");
        Key(Qt::Key_End);
        m.Move(m.ContentEnd(caret), m.ContentEnd(caret));
        return;
    case 7:
        Note(Roll(rng, 2) ? "Shift+Home" : "Shift+End");
        if (log.back() == "Shift+Home") {
            Key(Qt::Key_Home, Qt::ShiftModifier);
            m.Move(m.Anchor, m.ParaStart(caret));
        } else {
            Key(Qt::Key_End, Qt::ShiftModifier);
            m.Move(m.Anchor, m.ContentEnd(caret));
        }
        return;
    case 8:
        if (Roll(rng, 2)) {
            Note("Ctrl+Home");
            Key(Qt::Key_Home, Qt::ControlModifier);
            m.Move(0, 0);
        } else {
            Note("Ctrl+End");
            Key(Qt::Key_End, Qt::ControlModifier);
            m.Move(m.Length(), m.Length());
        }
        return;
    case 9:
        LineKey(Roll(rng, 2) ? Qt::Key_S : Qt::Key_K);
        return;
    default: {
        // Up and Down go by the caret's x position, which the model leaves to
        // the widget: the caret must land on the line above or below (or stay
        // on the first or last), and at the block edge the next block shows.
        const bool up = Roll(rng, 2) == 0;
        Note(up ? "Up" : "Down");
        const int keyLine = m.LineOf(m.SelStart());
        const int lines = m.LineCount();
        const bool crosses = up ? keyLine == 0 && m.Index > 0
                                : keyLine == lines - 1 && m.Index + 1 < static_cast<int>(m.Blocks.size());
        if (crosses && m.Mode == vmText)
            m.Blocks[static_cast<size_t>(m.Index)] = m.Text;
        Key(up ? Qt::Key_Up : Qt::Key_Down);
        if (crosses) {
            m.Index += up ? -1 : 1;
            ShowBlockInModel(0);
            AdoptShownText();
            if (up)
                m.Place(m.LineStart(m.LineCount() - 1));
            return;
        }
        TRichEdit* e = &frame->Editor();
        const int shown = e->CaretPos();
        const int anchor = e->SelStart() == shown ? e->SelStart() + e->SelLength() : e->SelStart();
        const int expected = std::clamp(m.LineOf(caret) + (up ? -1 : 1), 0, lines - 1);
        if (m.LineOf(shown) != expected || m.Floor(shown) != shown)
            failure = std::string(up ? "Up" : "Down") + " put the caret at " + std::to_string(shown) + ", not on line " +
                      std::to_string(expected + 1);
        // On the first or the last line the key moves nothing and keeps the selection.
        if (shown != caret && anchor != shown)
            failure = std::string(up ? "Up" : "Down") + " moved the caret and kept a selection";
        m.Move(anchor, shown);
        return;
    }
    }
}

void EditModel::EditableStep(std::mt19937& rng)
{
    switch (Roll(rng, 20)) {
    case 0:
    case 1:
    case 2: {
        const int n = 1 + Roll(rng, 3);
        for (int i = 0; i < n; ++i)
            Type(Pick(rng, AsciiPieces));
        break;
    }
    case 3:
        for (int i = 0, n = 1 + Roll(rng, 3); i < n; ++i)
            Type(Pick(rng, KanaPieces));
        break;
    case 4:
    case 5:
    case 6:
        Compose(rng, false);
        break;
    case 7:
    case 8:
        Enter();
        break;
    case 9:
        Note("Backspace");
        Key(Qt::Key_Backspace);
        if (m.Selection())
            m.ReplaceSelection({}, false);
        else if (m.Caret > 0)
            m.Edit(m.PrevChar(m.Caret), m.Caret, {}, false);
        break;
    case 10:
        Note("Delete");
        Key(Qt::Key_Delete);
        if (m.Selection())
            m.ReplaceSelection({}, false);
        else
            m.Edit(m.Caret, m.NextCluster(m.Caret), {}, false);
        break;
    case 11: {
        static const Qt::Key keys[] = {Qt::Key_Y, Qt::Key_U, Qt::Key_W};
        LineKey(keys[Roll(rng, 3)]);
        break;
    }
    case 12:
        Paste(rng);
        break;
    case 13:
    case 14:
        UndoKey();
        break;
    default:
        NavigationStep(rng);
        break;
    }
}

// The caret moved with keys to a place of the text, every key a step.
void EditModel::CaretTo(int target)
{
    for (int guard = 0; guard < 400 && m.Caret != target && failure.empty(); ++guard) {
        const int line = m.LineOf(m.Caret), want = m.LineOf(target);
        if (line != want) {
            const bool up = want < line;
            Note(up ? "Up" : "Down");
            Key(up ? Qt::Key_Up : Qt::Key_Down);
            const int shown = frame->Editor().CaretPos();
            if (m.LineOf(shown) != line + (up ? -1 : 1))
                failure = "Up or Down missed the next line";
            m.Move(shown, shown);
        } else if (m.Caret < target) {
            Note("Right");
            Key(Qt::Key_Right);
            const int next = m.Selection() ? m.SelEnd() : m.NextCluster(m.Caret);
            m.Move(next, next);
        } else {
            Note("Left");
            Key(Qt::Key_Left);
            const int prev = m.Selection() ? m.SelStart() : m.PrevCluster(m.Caret);
            m.Move(prev, prev);
        }
        if (!Check(static_cast<int>(log.size())))
            return;
    }
}

// In the dump, a byte is changed by selecting one of its digits and typing
// another; the model's block changes by that digit.
void EditModel::DumpStep(std::mt19937& rng)
{
    std::string& block = m.Blocks[static_cast<size_t>(m.Index)];
    if (Roll(rng, 3) != 0 || block.empty()) {
        NavigationStep(rng);
        return;
    }
    // Only a single-byte letter changes, into another letter, so that the
    // block stays text that every view shows as it is.
    std::vector<int> letters;
    for (int i = 0; i < static_cast<int>(block.size());) {
        const auto b = static_cast<unsigned char>(block[static_cast<size_t>(i)]);
        const int length = CharLengthAt(block, static_cast<size_t>(i), block.size());
        if (length == 1 && ((b >= 0x41 && b <= 0x4f) || (b >= 0x61 && b <= 0x6f)))
            letters.push_back(i);
        i += length;
    }
    if (letters.empty()) {
        NavigationStep(rng);
        return;
    }
    const int index = letters[static_cast<size_t>(Roll(rng, static_cast<int>(letters.size())))];
    if (m.Selection()) {
        Note("Home");
        Key(Qt::Key_Home);
        m.Move(m.ParaStart(m.Caret), m.ParaStart(m.Caret));
        if (!Check(static_cast<int>(log.size())))
            return;
    }
    const bool high = Roll(rng, 2) == 0;
    const int digit = DumpDigitOf(m.Text, index) + (high ? 0 : 1);
    CaretTo(digit);
    if (!failure.empty() || m.Caret != digit)
        return;
    Note("Shift+Right");
    Key(Qt::Key_Right, Qt::ShiftModifier);
    m.Move(m.Anchor, m.NextCluster(m.Caret));
    static const char highDigits[] = "46";
    static const char lowDigits[] = "123456789ABCDEFabcdef";
    const char d = high ? highDigits[Roll(rng, 2)] : lowDigits[Roll(rng, 21)];
    const std::string text(1, d);
    Note("type " + text);
    QTest::keyClicks(Focus(), QString::fromLatin1(text.c_str()));
    m.Typed(m.SelStart(), m.SelEnd(), text, QString::fromLatin1(text.c_str()));
    const int value = std::stoi(text, nullptr, 16);
    auto& b = reinterpret_cast<unsigned char&>(block[static_cast<size_t>(index)]);
    b = static_cast<unsigned char>(high ? (b & 0x0f) | (value << 4) : (b & 0xf0) | value);
}

// The views that only show: caret keys work, nothing typed, committed,
// pasted or deleted reaches the text.
void EditModel::ViewOnlyStep(std::mt19937& rng)
{
    switch (Roll(rng, 8)) {
    case 0:
        Type(Roll(rng, 2) ? Pick(rng, AsciiPieces) : Pick(rng, WidePieces));
        break;
    case 1:
        Compose(rng, true);
        break;
    case 2:
        Enter();
        break;
    case 3:
        Note(Roll(rng, 2) ? "Backspace" : "Delete");
        Key(log.back() == "Backspace" ? Qt::Key_Backspace : Qt::Key_Delete);
        break;
    case 4:
        LineKey(Roll(rng, 2) ? Qt::Key_Y : Qt::Key_W);
        break;
    case 5:
        Paste(rng);
        break;
    default:
        NavigationStep(rng);
        break;
    }
}

void EditModel::SwitchMode(TViewMode mode)
{
    static const Qt::Key keys[] = {Qt::Key_T, Qt::Key_I, Qt::Key_D, Qt::Key_B};
    static const char* const names[] = {"Ctrl+T", "Ctrl+I", "Ctrl+D", "Ctrl+B"};
    Note(names[mode]);
    if (m.Mode == vmText)
        m.Blocks[static_cast<size_t>(m.Index)] = m.Text;
    Key(keys[mode], Qt::ControlModifier);
    m.Mode = mode;
    // The caret keeps its relative place in the new text; the model takes it
    // from the window once it is on a character boundary.
    ShowBlockInModel(0);
    AdoptShownText();
    const int shown = frame->Editor().CaretPos();
    if (m.Floor(shown) != shown)
        failure = "the caret is inside a character after the view changed";
    m.Place(shown);
}

void EditModel::Save()
{
    Note("Save");
    Action(*frame, "SaveAction")->trigger();
    QApplication::processEvents();
    const std::string saved = ReadFileBytes(fileName);
    if (saved != m.Document())
        failure = "the saved file\n  model: " + Escaped(m.Document()) + "\n  file:  " + Escaped(saved);
}

void EditModel::Step(std::mt19937& rng)
{
    const int r = Roll(rng, 100);
    if (r == 0) {
        Save();
        return;
    }
    if (r < 4) {
        // Another view now and then; Text most of the time.
        static const TViewMode next[] = {vmText, vmText, vmDump, vmCrystal, vmBinary};
        const TViewMode mode = m.Mode != vmText ? vmText : next[Roll(rng, 5)];
        if (mode != m.Mode)
            SwitchMode(mode);
        return;
    }
    if (m.Mode == vmText)
        EditableStep(rng);
    else if (m.Mode == vmDump)
        DumpStep(rng);
    else
        ViewOnlyStep(rng);
}

void EditModel::Run(uint32_t seed, int steps)
{
    const TCase& c = GetParam();
    CaseCodePage = c.Cp;
    // The walks after this one are Shift-JIS again, as the tables are.
    struct TRestore {
        ~TRestore() { CaseCodePage = TCodePageId::ShiftJis; }
    } restore;
    std::mt19937 rng(seed);
    std::string bytes;
    for (int attempt = 0;; ++attempt) {
        bytes = MakeFile(rng, c);
        // A name of its own for every file: the window remembers the block
        // it last showed of a file.
        fileName = (dir / ("model-" + std::to_string(seed) + "-" + std::to_string(attempt) + ".txt")).string();
        std::ofstream(fileName, std::ios::binary) << bytes;
        frame = std::make_unique<TTestFrame>();
        // The file opens in the case's code page, whatever its few bytes
        // would suggest.
        frame->SetArguments({"/K" + std::string(CodePage::SwitchName(c.Cp))});
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        // Blocks of 40 bytes: their dumps start inside an address line.
        frame->SetBlockRules(c.SeveralBlocks ? -1 : 0, 40);
        frame->OpenFile(fileName);
        frame->UpdateStatus();
        // The block rule may cut a double-byte character whose first byte it
        // takes for a trail byte; such a block shows its byte in the binary
        // notation, which this model does not play. Another file then.
        bool text = true;
        for (int i = 0; i < frame->Document().BlockCount(); ++i)
            text = text && frame->Document().BlockText(i, vmText) == frame->Document().BlockBytes(i);
        if (text || attempt == 20)
            break;
        frame->close();
    }
    ASSERT_EQ(c.Cp, frame->Document().CodePage()) << "the file opens in the case's code page";
    EXPECT_TRUE(frame->ViewState().Indent) << "indentation is on at the first start";
    // The model's lines are the text's lines: no wrapping.
    if (frame->Editor().WordWrap())
        Action(*frame, "WordWrapAction")->trigger();
    ASSERT_EQ(&frame->Editor(), Focus()) << "the shown window does not give the keys to its text";

    m = TEditModel();
    log.clear();
    failure.clear();
    dialogs.Asked.clear();
    for (int i = 0; i < frame->Document().BlockCount(); ++i)
        m.Blocks.push_back(frame->Document().BlockBytes(i));
    ShowBlockInModel(0);
    ASSERT_EQ(bytes, m.Document()) << "the blocks do not hold the file";
    ASSERT_TRUE(!c.SeveralBlocks || m.Blocks.size() > 2) << "the file needs several blocks";

    for (int step = 0; step < steps; ++step) {
        const std::string before = Escaped(m.Text, m.Caret, m.Anchor);
        Step(rng);
        if (!Check(step)) {
            ADD_FAILURE() << "seed " << seed << " (replay with KOBARU_EDIT_SEED=" << seed << ")\n"
                          << "before the step: " << before << "\n" << failure;
            return;
        }
    }
    Save();
    if (!failure.empty())
        ADD_FAILURE() << "seed " << seed << " (replay with KOBARU_EDIT_SEED=" << seed << ")\n" << failure;
    frame->close();
}

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? static_cast<int>(std::strtoul(v, nullptr, 10)) : fallback;
}

TEST_P(EditModel, EveryStepKeepsTheModelsBytes)
{
    const int steps = EnvInt("KOBARU_EDIT_STEPS", 2500);
    uint32_t fixed = 20261221u;
    for (const char* p = GetParam().Name; *p; ++p)
        fixed = fixed * 31u + static_cast<unsigned char>(*p);
    const char* replay = std::getenv("KOBARU_EDIT_SEED");
    if (replay && *replay) {
        Run(static_cast<uint32_t>(std::strtoul(replay, nullptr, 10)), steps);
        return;
    }
    Run(fixed, steps);
    if (HasFailure())
        return;
    const uint32_t random = std::random_device()();
    std::cout << "random seed " << random << " (replay with KOBARU_EDIT_SEED=" << random << ")" << std::endl;
    RecordProperty("random_seed", std::to_string(random));
    Run(random, steps);
}

const TCase Cases[] = {
    {"CrLf_FinalBreak_OneBlock", leCrLf, true, false},
    {"CrLf_NoFinalBreak_OneBlock", leCrLf, false, false},
    {"Lf_FinalBreak_OneBlock", leLf, true, false},
    {"Lf_NoFinalBreak_OneBlock", leLf, false, false},
    {"Cr_FinalBreak_OneBlock", leCr, true, false},
    {"Cr_NoFinalBreak_OneBlock", leCr, false, false},
    {"Mixed_FinalBreak_OneBlock", leMixed, true, false},
    {"Mixed_NoFinalBreak_OneBlock", leMixed, false, false},
    {"CrLf_FinalBreak_SeveralBlocks", leCrLf, true, true},
    {"CrLf_NoFinalBreak_SeveralBlocks", leCrLf, false, true},
    {"Lf_FinalBreak_SeveralBlocks", leLf, true, true},
    {"Cr_NoFinalBreak_SeveralBlocks", leCr, false, true},
    {"Mixed_FinalBreak_SeveralBlocks", leMixed, true, true},
    {"Mixed_NoFinalBreak_SeveralBlocks", leMixed, false, true},
    {"Utf8_CrLf_FinalBreak_OneBlock", leCrLf, true, false, TCodePageId::Utf8},
    {"Utf8_Mixed_NoFinalBreak_SeveralBlocks", leMixed, false, true, TCodePageId::Utf8},
    {"EucJp_Lf_FinalBreak_OneBlock", leLf, true, false, TCodePageId::EucJp},
    {"EucJp_Mixed_FinalBreak_SeveralBlocks", leMixed, true, true, TCodePageId::EucJp},
};

INSTANTIATE_TEST_SUITE_P(Files, EditModel, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// Paths the random walk found, kept as plain cases: each plays keys on a
// file and saves it.
class EditPaths : public TFrameTest<TNoQuestions> {
protected:
    EditPaths() : TFrameTest("kobaru-paths") {}
    std::string Open(const std::string& name, const std::string& bytes)
    {
        const std::string file = (dir / name).string();
        std::ofstream(file, std::ios::binary) << bytes;
        frame = std::make_unique<TTestFrame>();
        frame->show();
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        frame->OpenFile(file);
        frame->UpdateStatus();
        EXPECT_TRUE(frame->ViewState().Indent) << "indentation is on at the first start";
        EXPECT_EQ(&frame->Editor(), QApplication::focusWidget());
        return file;
    }
    static QWidget* Focus() { return QApplication::focusWidget(); }
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(Focus(), key, mods);
    }
    static void Commit(const QString& text, int replaceFrom = 0, int replaceLength = 0)
    {
        QInputMethodEvent e({}, {});
        e.setCommitString(text, replaceFrom, replaceLength);
        QApplication::sendEvent(Focus(), &e);
    }
    std::string Save(const std::string& file)
    {
        Action(*frame, "SaveAction")->trigger();
        return ReadFileBytes(file);
    }
};

TEST_F(EditPaths, UndoPutsBackALineDeletedBeforeTheBlockWasStored)
{
    // Ctrl+Y, then a view change stores the block without the line; Undo
    // puts the line back on the screen, and it must reach the file too.
    const std::string file = Open("undo.txt", "one\r\ntwo\r\nthree\r\n");
    Key(Qt::Key_Down);
    Key(Qt::Key_Y, Qt::ControlModifier);
    Key(Qt::Key_D, Qt::ControlModifier);
    Key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ("one\r\nthree\r\n", frame->Document().BlockText(0, vmText));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("one\r\ntwo\r\nthree\r\n", frame->Editor().Text());
    EXPECT_EQ("one\r\ntwo\r\nthree\r\n", Save(file));
}

TEST_F(EditPaths, EnterThatChangesNothingLeavesNoIndentationForTheNextKey)
{
    // The selected line end is replaced by a line end: no change, so no
    // indentation may come with the next key instead (a typed blank would
    // bring itself again as the line's indentation).
    const std::string file = Open("indent.txt", "ab\r\ncd");
    Key(Qt::Key_End);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Return);
    Key(Qt::Key_Space);
    EXPECT_EQ("ab\r\n cd", frame->Editor().Text());
    EXPECT_EQ("ab\r\n cd", Save(file));
}

TEST_F(EditPaths, TheSameBytesCommittedAgainLeaveUndoToTheLastChange)
{
    // The input method takes back the wave dash and commits it again (81 60
    // both times): no change, so Ctrl+Z still takes back the typing.
    const std::string file = Open("wave.txt", "x\r\n");
    Key(Qt::Key_End);
    QTest::keyClicks(Focus(), "ab");
    Commit(QString::fromUtf8("〜"));
    Commit(QString::fromUtf8("〜"), -1, 1);
    EXPECT_EQ("xab\x81\x60\r\n", frame->Editor().Text());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("x\r\n", frame->Editor().Text());
    EXPECT_EQ("x\r\n", Save(file));
}

} // namespace
