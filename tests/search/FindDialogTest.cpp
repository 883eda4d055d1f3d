// The find and replace dialog boxes as real windows on the offscreen
// platform, driven with QTest key and mouse events.
#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "search/ComboStrings.h"
#include "search/DialogLayout.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using DialogLayout::MulDiv;

namespace {

// The code page's bytes of a text written in this source file.
std::string Sjis(const char* utf8)
{
    // Goes from UTF-8 to the code page by way of a QString, so expected values can be written
    // readably here and still be compared with the byte strings that the dialogs return.
    return CodePage::FromQString(QString::fromUtf8(utf8));
}

// Typed characters as key events with their text; QTest::keyClicks knows
// only the keys of an ASCII keyboard, and a character outside the basic
// plane must arrive as one event, not as two halves.
void Type(QWidget* w, const QString& text)
{
    // Walks over code points and not over UTF-16 units, so an emoji is one step. Plain ASCII goes
    // through QTest, which also supplies the key code; the rest carries only its text and key code
    // 0, which is enough for a line edit to insert it.
    for (const uint c : text.toUcs4()) {
        if (c < 0x80) {
            QTest::keyClick(w, static_cast<char>(c));
            continue;
        }
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        // sendEvent delivers at once, so the box has handled the character and raised its change
        // event before the next one is sent.
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
        QApplication::sendEvent(w, &release);
    }
}

// Every event a dialog raised, in order, with its sender; a find event also
// notes the find text it saw.
struct TEventLog {
    std::vector<std::string> Names;
    // Runs in step with Names: entry i is the sender of event i. Both grow only through Add, which
    // keeps them the same length.
    std::vector<TObject*> Senders;
    // The answer that the hooked OnClose gives to the dialog. Assigning a fresh log puts it back
    // to caHide, so a test that wants another answer has to set it after ShowActive.
    TCloseAction CloseAction = TCloseAction::caHide;

    void Add(std::string name, TObject* sender)
    {
        Names.push_back(std::move(name));
        Senders.push_back(sender);
    }
};

// Connects all events of a dialog to one log, so that a test can compare a single list and see
// missing, extra and misordered events at once. The handlers hold references to the log and the
// dialog and work on them whenever an event is raised.
template <class Dialog>
void Hook(Dialog& d, TEventLog& log)
{
    // Makes one handler per event name. The inner lambda copies the name pointer, which refers to
    // a literal and stays valid after this function has returned.
    auto record = [&log](const char* name) { return [&log, name](TObject* s) { log.Add(name, s); }; };
    // The text is read while the event is being raised. This shows whether the box had already
    // switched to the spelling of the history entry: typing ABC over a stored abc must log
    // Find(abc).
    d.OnFind = [&d, &log](TObject* s) { log.Add("Find(" + d.FindText() + ")", s); };
    d.OnChangeFindText = record("ChangeFindText");
    d.OnChangeDirection = record("ChangeDirection");
    d.OnChangeDivision = record("ChangeDivision");
    d.OnShow = record("Show");
    d.OnClose = [&log](TObject* s, TCloseAction& action) {
        log.Add("Close", s);
        action = log.CloseAction;
    };
    // Decided at compile time: for the find dialog, which has no replace events, the block is
    // dropped and the assignments inside it are never compiled.
    if constexpr (requires { d.OnReplaceFind; }) {
        d.OnReplaceFind = record("ReplaceFind");
        d.OnReplaceAll = record("ReplaceAll");
        d.OnChangeReplaceText = record("ChangeReplaceText");
    }
}

// Looks a control up by its object name and type. A wrong name or type is recorded as a failure
// with that name, and null is returned.
template <class Widget>
Widget* Child(QWidget* window, const char* name)
{
    auto* w = window->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
}

// A dialog of either kind with its events logged.
template <class Dialog>
class DialogFixture : public testing::Test {
protected:
    // Runs before each test on a newly built dialog, so no history, option or log entry carries
    // over from one test to the next.
    void SetUp() override { Hook(dialog, log); }

    QWidget* Window() { return dialog.Window(); }
    QComboBox* Box(const char* name = "FindBox") { return Child<QComboBox>(Window(), name); }
    QLineEdit* Edit(const char* name = "FindBox") { return Box(name)->lineEdit(); }
    // The widget that a user's keys reach once the box has the focus; a
    // box that has not is clicked into first, as a user does.
    QWidget* In(const char* name = "FindBox")
    {
        // Either the combo box or its line edit may be reported as the focus widget, so both count
        // as having the focus. Clicking only when needed leaves the cursor and any selection in
        // the box alone between two calls.
        if (QApplication::focusWidget() != Box(name) && QApplication::focusWidget() != Edit(name))
            QTest::mouseClick(Edit(name), Qt::LeftButton);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused == Box(name) || focused == Edit(name)) << name << " has not the focus";
        // Falls back to the window when nothing has the focus, so the key event still has a
        // receiver after the failure has been recorded.
        return focused ? focused : Window();
    }
    QPushButton* Button(const char* name) { return Child<QPushButton>(Window(), name); }
    // Takes any widget, so check boxes, radio buttons and push buttons are all clicked by name
    // through this one helper.
    void Click(const char* name) { QTest::mouseClick(Child<QWidget>(Window(), name), Qt::LeftButton); }

    // Brings the dialog up the way most tests need it. The wait matters because keyboard focus is
    // given only in an active window. Clearing the log comes last, so the Show event does not turn
    // up in the lists that the tests expect.
    void ShowActive()
    {
        dialog.Execute();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        log = TEventLog{};
    }

    // The vector parameter lets tests pass a braced list of literals directly. Assign replaces the
    // former entries, which is what table-driven tests need between rows.
    void Fill(TComboStrings& list, const std::vector<std::string>& items) { list.Assign(items); }

    void TearDown() override { dialog.Hide(); }

    Dialog dialog;
    TEventLog log;
};

using FindDialog = DialogFixture<TFindDialogBox>;
using ReplaceDialog = DialogFixture<TReplaceDialogBox>;

using TStrings = std::vector<std::string>;

} // namespace

// ---- MulDiv ----

struct TMulDivRow {
    const char* Name;
    int Number, Numerator, Denominator, Expected;
};

TEST(MulDiv, RoundsHalfAwayFromZeroWithAWideProduct)
{
    // Halves go away from zero whatever the signs: 7/2 gives 4 and 5/-2 gives -3. A zero divisor
    // and a result too big for int both give -1, while a large product alone does no harm: INT_MAX
    // * 2 / 2 is INT_MAX. The last row is a real layout value: 70 * 15 / 12 = 87.5, so 88.
    const TMulDivRow rows[] = {
        {"exact 392*18/12", 392, 18, 12, 588},
        {"3.5 rounds up", 7, 1, 2, 4},
        {"-3.5 rounds down", -7, 1, 2, -4},
        {"negative divisor -2.5", 5, 1, -2, -3},
        {"both negative 2.5", -5, 1, -2, 3},
        {"3.4 rounds down", 17, 1, 5, 3},
        {"-3.4 rounds toward zero", -17, 1, 5, -3},
        {"product beyond 32 bits", INT_MAX, 2, 2, INT_MAX},
        {"zero divisor", 5, 3, 0, -1},
        {"result beyond 32 bits", INT_MAX, 2, 1, -1},
        {"base 70 at 15 pixels", 70, 15, 12, 88},
    };
    for (const TMulDivRow& r : rows)
        EXPECT_EQ(r.Expected, MulDiv(r.Number, r.Numerator, r.Denominator)) << r.Name;
}

// ---- captions ----

struct TCaptionRow {
    const char* Name;
    const char* Caption;
};

// Reads the caption by the control's class, since label, button and group box keep it in different
// properties; check boxes and radio buttons count as buttons. An unknown name yields a text that
// matches no caption, so the comparison fails with the name in it.
QString CaptionOf(QWidget* window, const char* name)
{
    QObject* o = window->findChild<QObject*>(QString::fromLatin1(name));
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    return QStringLiteral("<no control %1>").arg(QString::fromLatin1(name));
}

// Controls that both dialogs own under the same object names. Renaming one, or changing its
// caption in one dialog only, fails the test of that dialog.
const TCaptionRow SharedCaptions[] = {
    {"FindLabel", "検索文字列 : "},
    {"CaseBox", "大文字と小文字を区別"},
    {"EnterBox", "エンターキーで文字列をリストに追加"},
    {"FindNextBox", "次を検索時に文字列をリストに追加"},
    {"DirectionGroup", "検索方向"},
    {"UpButton", "上へ"},
    {"DownButton", "下へ"},
    {"FindNextButton", "次を検索"},
    {"CancelButton", "キャンセル"},
    {"DeleteButton", "削除"},
    {"ClearButton", "クリアー"},
};

TEST_F(FindDialog, EveryCaption)
{
    // The component keeps its title in code page bytes while the window shows Unicode. Both forms
    // are compared, here and after SetTitle.
    EXPECT_EQ(Sjis("検索"), dialog.Title());
    EXPECT_EQ(QStringLiteral("検索"), Window()->windowTitle());
    for (const TCaptionRow& r : SharedCaptions)
        EXPECT_EQ(QString::fromUtf8(r.Caption), CaptionOf(Window(), r.Name)) << r.Name;
}

TEST_F(ReplaceDialog, EveryCaption)
{
    EXPECT_EQ(Sjis("置換"), dialog.Title());
    for (const TCaptionRow& r : SharedCaptions)
        EXPECT_EQ(QString::fromUtf8(r.Caption), CaptionOf(Window(), r.Name)) << r.Name;
    const TCaptionRow own[] = {
        {"ReplaceLabel", "置換文字列 : "},
        {"ReplaceFindButton", "置換して次に"},
        {"ReplaceAllButton", "すべて置換"},
    };
    for (const TCaptionRow& r : own)
        EXPECT_EQ(QString::fromUtf8(r.Caption), CaptionOf(Window(), r.Name)) << r.Name;
}

TEST_F(FindDialog, TitleIsTheWindowCaptionInBytes)
{
    dialog.SetTitle(Sjis("置換の検索"));
    EXPECT_EQ(QStringLiteral("置換の検索"), Window()->windowTitle());
    EXPECT_EQ(Sjis("置換の検索"), dialog.Title());
}

// ---- sizes and position ----

struct TBoundsRow {
    const char* Name;
    // Left, top, width and height at a font height of 12 pixels, measured inside the window. Every
    // other size is derived from these.
    DialogLayout::TBaseBounds Base;
};

// The two radio buttons are missing here because they sit inside the group and are placed relative
// to it; ExpectLayout checks them separately.
const TBoundsRow FindBounds[] = {
    {"FindLabel", {8, 12, 70, 12}},           {"FindBox", {80, 8, 305, 20}},
    {"CaseBox", {8, 36, 145, 17}},            {"EnterBox", {8, 58, 217, 17}},
    {"FindNextBox", {8, 80, 209, 17}},        {"DirectionGroup", {228, 40, 65, 49}},
    {"FindNextButton", {309, 40, 75, 21}},    {"CancelButton", {309, 72, 75, 21}},
    {"DeleteButton", {8, 108, 75, 21}},       {"ClearButton", {96, 108, 75, 21}},
};

// The second text row pushes the check boxes down by 28, so CaseBox moves from 36 to 64. The boxes
// and the buttons at the right share one edge: 80 + 313 and 309 + 84 are both 393.
const TBoundsRow ReplaceBounds[] = {
    {"FindLabel", {8, 12, 70, 12}},           {"FindBox", {80, 8, 313, 20}},
    {"ReplaceLabel", {8, 40, 70, 12}},        {"ReplaceBox", {80, 36, 313, 20}},
    {"CaseBox", {8, 64, 145, 17}},            {"EnterBox", {8, 86, 217, 17}},
    {"FindNextBox", {8, 108, 209, 17}},       {"DirectionGroup", {228, 72, 65, 49}},
    {"FindNextButton", {309, 64, 84, 21}},    {"ReplaceFindButton", {309, 92, 84, 21}},
    {"ReplaceAllButton", {309, 120, 84, 21}}, {"CancelButton", {309, 148, 84, 21}},
    {"DeleteButton", {8, 148, 75, 21}},       {"ClearButton", {96, 148, 75, 21}},
};

// The width a control's text takes in its own font, with the mark in front
// of a check box's or radio button's text and the frame around a button's.
int TextWidth(QWidget* w)
{
    // Uses the font and style of the widget itself, so the result follows whatever font the system
    // really supplied and not the one that was asked for.
    const QFontMetrics fm = w->fontMetrics();
    const QStyle* style = w->style();
    if (auto* l = qobject_cast<QLabel*>(w))
        return fm.horizontalAdvance(l->text());
    if (qobject_cast<QCheckBox*>(w))
        return fm.horizontalAdvance(static_cast<QCheckBox*>(w)->text()) + style->pixelMetric(QStyle::PM_IndicatorWidth) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    if (qobject_cast<QRadioButton*>(w))
        return fm.horizontalAdvance(static_cast<QRadioButton*>(w)->text()) +
               style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    if (auto* b = qobject_cast<QPushButton*>(w))
        return fm.horizontalAdvance(b->text()) + 4;
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return fm.horizontalAdvance(g->title()) + 8;
    // Kinds without a fixed text, such as the combo boxes, need no room and therefore never count
    // as too narrow.
    return 0;
}

// Every control at its base bounds times h / 12, rounded, and the client
// area likewise, as long as every text fits in those bounds. A text that
// does not widens its control, and the controls to the right of it move
// on: heights and tops stay, nothing is narrower than its base, nothing
// overlaps that did not, every text fits and all stays inside the window.
template <size_t N>
void ExpectLayout(QWidget* window, const TBoundsRow (&rows)[N], QSize clientBase, int h)
{
    // Doubling before the division rounds halves up in whole numbers: 70 at 15 pixels is (2100 +
    // 12) / 24 = 88, and 65 is (1950 + 12) / 24 = 81. For positive values this agrees with MulDiv.
    auto scale = [h](int v) { return (v * h * 2 + 12) / 24; }; // v * h / 12 rounded, all positive
    // Left, top, width and height are rounded one by one, so the right edge of a control may
    // differ by a pixel from its scaled base edge.
    auto scaled = [&](const TBoundsRow& r) {
        return QRect(scale(r.Base.Left), scale(r.Base.Top), scale(r.Base.Width), scale(r.Base.Height));
    };
    const QSize client(scale(clientBase.width()), scale(clientBase.height()));
    // Decides which set of rules applies: exact bounds when every caption fits its base width,
    // looser ones as soon as a single caption does not. The check runs on the font in use, so the
    // same test works on systems with different fonts.
    bool fits = true;
    for (const TBoundsRow& r : rows)
        fits = fits && TextWidth(Child<QWidget>(window, r.Name)) <= scaled(r).width();
    // The radio buttons are not in the rows, so they are measured here against their base width of
    // 55. Without this a wide radio caption would wrongly demand the exact layout.
    for (const char* item : {"UpButton", "DownButton"})
        fits = fits && TextWidth(Child<QWidget>(window, item)) <= scale(55);
    if (fits) {
        EXPECT_EQ(client, window->size()) << "client, h=" << h;
        for (const TBoundsRow& r : rows)
            EXPECT_EQ(scaled(r), Child<QWidget>(window, r.Name)->geometry()) << r.Name << ", h=" << h;
        return;
    }
    // From here on the layout may only have grown sideways: heights and tops must still match
    // exactly, while widths and left edges may be larger than the base.
    EXPECT_EQ(client.height(), window->height()) << "client, h=" << h;
    EXPECT_LE(client.width(), window->width()) << "client, h=" << h;
    for (const TBoundsRow& r : rows) {
        QWidget* w = Child<QWidget>(window, r.Name);
        const QRect base = scaled(r), got = w->geometry();
        EXPECT_EQ(base.top(), got.top()) << r.Name << ", h=" << h;
        EXPECT_EQ(base.height(), got.height()) << r.Name << ", h=" << h;
        EXPECT_LE(base.left(), got.left()) << r.Name << ", h=" << h;
        EXPECT_LE(base.width(), got.width()) << r.Name << ", h=" << h;
        EXPECT_LE(TextWidth(w), got.width()) << r.Name << " cuts its text, h=" << h;
        // QRect::right() is left + width - 1, the last pixel inside, hence the comparison with the
        // window's width less one. The radio buttons are compared with their group in the same
        // way.
        EXPECT_LE(got.right(), window->width() - 1) << r.Name << " outside the window, h=" << h;
        for (const TBoundsRow& other : rows) {
            // Skips the control itself and pairs whose base bounds already touch each other; only
            // overlaps that the widening produced are failures.
            if (&other == &r || base.intersects(scaled(other)))
                continue;
            EXPECT_FALSE(got.intersects(Child<QWidget>(window, other.Name)->geometry()))
                << r.Name << " over " << other.Name << ", h=" << h;
        }
    }
    auto* group = Child<QWidget>(window, "DirectionGroup");
    for (const char* item : {"UpButton", "DownButton"}) {
        QWidget* w = Child<QWidget>(window, item);
        EXPECT_LE(TextWidth(w), w->width()) << item << " cuts its text, h=" << h;
        EXPECT_LE(w->geometry().right(), group->width() - 1) << item << " outside its group, h=" << h;
    }
}

// The application font's pixel height at the moment a dialog is built.
class FontHeight : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The font is set here and the dialogs are built in the test body, because a dialog takes
        // its size from the application font when it is constructed. Copying the old font changes
        // nothing but the height.
        FOld = QApplication::font();
        QFont font = FOld;
        font.setPixelSize(GetParam());
        QApplication::setFont(font);
    }
    // The application font is shared by the whole test program. Left changed, it would give later
    // dialogs another starting size, and tests that count on 12 would fail.
    void TearDown() override { QApplication::setFont(FOld); }

private:
    QFont FOld;
};

TEST_P(FontHeight, BuildScalesEveryBaseValueByTheWindowFont)
{
    const int h = GetParam();
    TFindDialogBox find;
    // The component takes the pixel height of the font as its Size without being told, and the
    // layout below has to follow from that same number.
    EXPECT_EQ(h, find.Size());
    ExpectLayout(find.Window(), FindBounds, {392, 140}, h);
    TReplaceDialogBox replace;
    EXPECT_EQ(h, replace.Size());
    ExpectLayout(replace.Window(), ReplaceBounds, {400, 180}, h);
}

// At 12 every value stays at its base; 15 scales by 1.25 and so brings rounding into play, and 18
// scales by 1.5.
INSTANTIATE_TEST_SUITE_P(Pixels, FontHeight, testing::Values(12, 15, 18),
                         [](const testing::TestParamInfo<int>& info) { return "h" + std::to_string(info.param); });

// The fonts a desktop gives the dialogs: the base sizes were drawn for one
// of them; in the others the longer check box captions need more room.
struct TFontRow {
    const char* Name;
    const char* Family;
    int Pixels;
};

// googletest finds this overload through the type's namespace and prints the row's name in failure
// messages instead of its raw bytes.
void PrintTo(const TFontRow& r, std::ostream* os)
{
    *os << r.Name;
}

class DialogFont : public testing::TestWithParam<TFontRow> {
protected:
    void SetUp() override
    {
        FOld = QApplication::font();
        // Builds a font by family name. Where the family is not installed Qt picks a substitute,
        // and ExpectLayout still gives a valid verdict because it measures the text that is really
        // drawn.
        QFont font(QString::fromLatin1(GetParam().Family));
        font.setPixelSize(GetParam().Pixels);
        QApplication::setFont(font);
    }
    void TearDown() override { QApplication::setFont(FOld); }

private:
    QFont FOld;
};

TEST_P(DialogFont, EveryTextFitsAndTheBaseSizesStayTheLeast)
{
    const int h = GetParam().Pixels;
    TFindDialogBox find;
    ExpectLayout(find.Window(), FindBounds, {392, 140}, h);
    TReplaceDialogBox replace;
    ExpectLayout(replace.Window(), ReplaceBounds, {400, 180}, h);
    // The window grows with its controls and is still of fixed size.
    EXPECT_EQ(find.Window()->minimumSize(), find.Window()->maximumSize());
}

const TFontRow DialogFonts[] = {
    {"IPAPGothic_12", "IPAPGothic", 12},
    {"IPAGothic_12", "IPAGothic", 12},
    {"SansSerif_12", "Sans Serif", 12},
    {"SansSerif_16", "Sans Serif", 16},
    {"IPAGothic_20", "IPAGothic", 20},
};

INSTANTIATE_TEST_SUITE_P(Fonts, DialogFont, testing::ValuesIn(DialogFonts),
                         [](const testing::TestParamInfo<TFontRow>& info) { return std::string(info.param.Name); });

TEST_F(FindDialog, SizeRescalesWithinTenToTwentyOnly)
{
    // The test needs this start value, so it stops here if the application font is of another
    // height. At 18 the client area becomes 392 * 1.5 = 588 by 140 * 1.5 = 210.
    ASSERT_EQ(12, dialog.Size());
    dialog.SetPosition({40, 30});
    dialog.SetSize(18);
    EXPECT_EQ(18, dialog.Size());
    EXPECT_EQ(QSize(588, 210), Window()->size());
    ExpectLayout(Window(), FindBounds, {392, 140}, 18);
    EXPECT_EQ(QPoint(40, 30), Window()->pos()) << "the position stays";

    // Values outside 10 to 20 are ignored and not pulled to the nearest limit: after 24 the size
    // is still 18, not 20.
    for (const int ignored : {24, 9, 21, 0, -12}) {
        dialog.SetSize(ignored);
        EXPECT_EQ(18, dialog.Size()) << "Size " << ignored;
        EXPECT_EQ(QSize(588, 210), Window()->size()) << "Size " << ignored;
    }
    // Both ends of the range are accepted. Going to 10 and then to 20 also shows that each size is
    // computed from the base bounds, so rounding errors do not add up.
    dialog.SetSize(10);
    ExpectLayout(Window(), FindBounds, {392, 140}, 10);
    dialog.SetSize(20);
    ExpectLayout(Window(), FindBounds, {392, 140}, 20);
}

TEST_F(ReplaceDialog, SizeFifteenGivesFiveHundredByTwoTwentyFive)
{
    dialog.SetSize(15);
    // 400 * 15 / 12 = 500 and 180 * 15 / 12 = 225. With the 24 that follows, the limit is seen to
    // hold for this dialog as well.
    EXPECT_EQ(QSize(500, 225), Window()->size());
    ExpectLayout(Window(), ReplaceBounds, {400, 180}, 15);
    dialog.SetSize(24);
    EXPECT_EQ(15, dialog.Size());
}

TEST_F(FindDialog, SetSizeKeepsTextOptionsAndHistory)
{
    // Every value set here differs from its default, so a rescale that put the controls back to
    // their initial state would show.
    Fill(dialog.FindList(), {"one", "two"});
    dialog.SetFindItemIndex(1);
    dialog.SetEOption(true);
    dialog.SetDivision(false);
    dialog.SetSize(16);
    EXPECT_EQ(1, dialog.FindItemIndex());
    EXPECT_EQ("two", dialog.FindText());
    EXPECT_TRUE(dialog.EOption());
    EXPECT_FALSE(dialog.Division());
    EXPECT_EQ((TStrings{"one", "two"}), dialog.FindList().ToVector());
}

TEST_F(FindDialog, StartsAtTheScreenCentreAndMovesBySetPosition)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The top left corner lies at the centre of the screen; the window as a whole is not centred
    // around that point.
    EXPECT_EQ(QPoint(screen.width() / 2, screen.height() / 2), Window()->pos());
    dialog.SetPosition({123, 45});
    EXPECT_EQ(QPoint(123, 45), Window()->pos());
    ShowActive();
    EXPECT_EQ(QPoint(123, 45), Window()->pos()) << "showing keeps the position";
    dialog.SetPosition({10, 20});
    EXPECT_EQ(QPoint(10, 20), Window()->pos()) << "moving a shown window";
}

// ---- the window ----

TEST_F(FindDialog, WindowIsModelessAlwaysOnTopAndOfFixedSize)
{
    const Qt::WindowFlags flags = Window()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(Window()->isWindow());
    EXPECT_EQ(Window()->minimumSize(), Window()->maximumSize());
    ShowActive();
    EXPECT_FALSE(Window()->isModal());
    // A modal box would lock the main window. The dialog is meant to stay open beside it, so even
    // Execute has to return with no modal widget active.
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
    EXPECT_TRUE(Window()->isVisible());
}

TEST_F(FindDialog, ShowRaisesOnShowOnceAndFocusesTheFindBox)
{
    dialog.Execute();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    // Execute and Show on a visible window must not raise OnShow again; only a Hide in between
    // makes the next Show count.
    dialog.Execute();
    dialog.Show();
    EXPECT_EQ((TStrings{"Show"}), log.Names) << "showing a shown window is no new show";
    // The sender arrives as a TObject pointer and is cast back before the comparison, so the
    // addresses compared are of the same type.
    EXPECT_EQ(&dialog, static_cast<TFindDialogBox*>(log.Senders[0]));
    EXPECT_TRUE(Edit()->hasFocus());

    dialog.Hide();
    dialog.Show();
    EXPECT_EQ((TStrings{"Show", "Show"}), log.Names);
}

// Hide is the silent way out, while Close and the Cancel button ask the handler through OnClose.
// ShowActive empties the log between the steps, so each expects its own events alone.
TEST_F(FindDialog, HideRaisesNoCloseButCloseAndCancelDo)
{
    ShowActive();
    dialog.Hide();
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_TRUE(log.Names.empty());

    ShowActive();
    dialog.Close();
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_EQ((TStrings{"Close"}), log.Names);

    ShowActive();
    Click("CancelButton");
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_EQ((TStrings{"Close"}), log.Names);
    EXPECT_EQ(&dialog, static_cast<TFindDialogBox*>(log.Senders[0]));
}

struct TCloseRow {
    const char* Name;
    TCloseAction Action;
    bool Visible;
};

TEST_F(FindDialog, CloseActionOfTheHandlerDecides)
{
    const TCloseRow rows[] = {
        {"caNone keeps the window", TCloseAction::caNone, true},
        {"caHide hides it", TCloseAction::caHide, false},
        {"caFree hides it, the window is still needed", TCloseAction::caFree, false},
    };
    for (const TCloseRow& r : rows) {
        ShowActive();
        // Set after ShowActive, because that call replaces the log and with it the close action.
        log.CloseAction = r.Action;
        Window()->close(); // the title bar's close button
        EXPECT_EQ(r.Visible, Window()->isVisible()) << r.Name;
        EXPECT_EQ((TStrings{"Close"}), log.Names) << r.Name;
        // caNone leaves the window open, so it is hidden here to let the next row start from a
        // hidden window like the others.
        dialog.Hide();
    }
    dialog.Show();
    EXPECT_TRUE(Window()->isVisible()) << "the window survives caFree";
}

// In a plain QDialog, Escape rejects the dialog and Enter presses the default button. Neither may
// happen here, whether the key goes to the box, to a button or to the window itself. Return and
// the keypad's Enter are different key codes in Qt, so both are sent.
TEST_F(FindDialog, EnterAndEscapeDoNotCloseTheWindowOrPressAButton)
{
    ShowActive();
    QTest::keyClick(In(), Qt::Key_Escape);
    QTest::keyClick(In(), Qt::Key_Return);
    QTest::keyClick(In(), Qt::Key_Enter);
    Button("CancelButton")->setFocus();
    QTest::keyClick(Button("CancelButton"), Qt::Key_Return);
    QTest::keyClick(Window(), Qt::Key_Escape);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_TRUE(log.Names.empty()) << "Enter with an empty find box does nothing";
}

TEST_F(FindDialog, MainWindowShortcutsDoNotFireWhileTheDialogHasTheFocus)
{
    QMainWindow main;
    QAction* find = main.menuBar()->addMenu(QStringLiteral("検索(&S)"))->addAction(QStringLiteral("検索(&F)..."));
    find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    QAction* next = main.menuBar()->addAction(QStringLiteral("F3"));
    next->setShortcut(QKeySequence(Qt::Key_F3));
    int fired = 0;
    QObject::connect(find, &QAction::triggered, [&] { ++fired; });
    QObject::connect(next, &QAction::triggered, [&] { ++fired; });
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Proves first that the shortcut works at all. Without this step the silence checked below
    // could just as well come from a main window that never received its shortcuts.
    QTest::keyClick(&main, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(1, fired) << "the shortcut works in the main window";

    ShowActive();
    QTest::keyClick(In(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(In(), Qt::Key_F3);
    // A check box is tried besides the text box, because a line edit handles many keys itself and
    // could hide a shortcut that gets through from other controls.
    QTest::keyClick(Child<QWidget>(Window(), "CaseBox"), Qt::Key_F3);
    EXPECT_EQ(1, fired);
}

TEST(FindDialogLifetime, DestroyingTheComponentTakesItsWindow)
{
    auto dialog = std::make_unique<TFindDialogBox>();
    // A QPointer becomes null when its widget is destroyed, so it shows whether the window went
    // together with the component, here while it was still visible.
    QPointer<QWidget> window = dialog->Window();
    dialog->Show();
    dialog.reset();
    EXPECT_TRUE(window.isNull());

    QObject owner;
    auto* owned = new TReplaceDialogBox(&owner);
    QPointer<QWidget> replaceWindow = owned->Window();
    EXPECT_EQ(&owner, owned->parent());
    // Deleting a child removes it from its parent, so the owner does not delete it a second time
    // when it goes out of scope.
    delete owned;
    EXPECT_TRUE(replaceWindow.isNull());
}

// ---- properties ----

TEST_F(FindDialog, DefaultsOfTheProperties)
{
    // Direction true means down, and Division true means that case is respected. The controls are
    // checked as well, so the values and what the user sees start out in agreement.
    EXPECT_EQ("", dialog.FindText());
    EXPECT_EQ(-1, dialog.FindItemIndex());
    EXPECT_TRUE(dialog.Direction());
    EXPECT_TRUE(dialog.Division());
    EXPECT_FALSE(dialog.EOption());
    EXPECT_FALSE(dialog.FOption());
    EXPECT_EQ(0, dialog.FindList().Count());
    EXPECT_TRUE(Child<QRadioButton>(Window(), "DownButton")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(Window(), "CaseBox")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(Window(), "EnterBox")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(Window(), "FindNextBox")->isChecked());
}

TEST_F(FindDialog, DirectionAndDivisionSettersSetTheControlAndRaiseTheirEventOnce)
{
    dialog.SetDirection(false);
    EXPECT_FALSE(dialog.Direction());
    EXPECT_TRUE(Child<QRadioButton>(Window(), "UpButton")->isChecked());
    dialog.SetDivision(false);
    EXPECT_FALSE(dialog.Division());
    EXPECT_FALSE(Child<QCheckBox>(Window(), "CaseBox")->isChecked());
    dialog.SetDirection(true);
    EXPECT_TRUE(dialog.Direction());
    // One event for each setter call, although a change of direction switches two radio buttons,
    // one off and one on.
    EXPECT_EQ((TStrings{"ChangeDirection", "ChangeDivision", "ChangeDirection"}), log.Names);
    for (TObject* sender : log.Senders)
        EXPECT_EQ(&dialog, static_cast<TFindDialogBox*>(sender));
}

TEST_F(FindDialog, OptionSettersTickTheirBoxesAndTheBoxesSetTheOptions)
{
    dialog.SetEOption(true);
    dialog.SetFOption(true);
    EXPECT_TRUE(Child<QCheckBox>(Window(), "EnterBox")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(Window(), "FindNextBox")->isChecked());
    ShowActive();
    // A click unticks what the setter ticked, so the option is read from the same state that the
    // setter wrote. The other option must not move with it.
    Click("EnterBox");
    EXPECT_FALSE(dialog.EOption());
    EXPECT_TRUE(dialog.FOption());
    Click("FindNextBox");
    EXPECT_FALSE(dialog.FOption());
    EXPECT_TRUE(log.Names.empty()) << "the options raise no event";
}

TEST_F(FindDialog, UserChoicesRaiseTheirEventsWithTheComponentAsSender)
{
    ShowActive();
    Click("CaseBox");
    EXPECT_FALSE(dialog.Division());
    Click("UpButton");
    Click("UpButton"); // no change
    EXPECT_FALSE(dialog.Direction());
    // The arrow key moves the choice within the radio group, which has to count as a user's change
    // just like a click.
    QTest::keyClick(Child<QWidget>(Window(), "UpButton"), Qt::Key_Down);
    EXPECT_TRUE(dialog.Direction());
    Type(In(), "ab");
    Click("FindNextButton");
    // Two typed letters give two text changes, and the second click on the Up button gives nothing
    // because it was already chosen.
    EXPECT_EQ((TStrings{"ChangeDivision", "ChangeDirection", "ChangeDirection", "ChangeFindText",
                        "ChangeFindText", "Find(ab)"}),
              log.Names);
    for (TObject* sender : log.Senders)
        EXPECT_EQ(&dialog, static_cast<TFindDialogBox*>(sender));
}

// Unlike the setters for direction and case, those for the text and the index are silent.
// Inserting into the list behind a selected entry's back must be silent too.
TEST_F(FindDialog, SettingTheTextOrTheIndexRaisesNoChange)
{
    Fill(dialog.FindList(), {"one", "two"});
    dialog.SetFindText("x");
    dialog.SetFindItemIndex(1);
    dialog.FindList().Insert(0, "zero");
    EXPECT_TRUE(log.Names.empty());
}

TEST_F(FindDialog, FindItemIndexSelectsAnEntryAndIgnoresOutOfRange)
{
    Fill(dialog.FindList(), {"one", "two", "three"});
    dialog.SetFindItemIndex(2);
    EXPECT_EQ(2, dialog.FindItemIndex());
    EXPECT_EQ("three", dialog.FindText());
    // An index outside the list leaves the selection as it is. -1 is not among these values: it is
    // the valid way to select nothing, and it also empties the text.
    for (const int bad : {3, -2, 100}) {
        dialog.SetFindItemIndex(bad);
        EXPECT_EQ(2, dialog.FindItemIndex()) << bad;
    }
    dialog.SetFindItemIndex(-1);
    EXPECT_EQ(-1, dialog.FindItemIndex());
    EXPECT_EQ("", dialog.FindText());
}

TEST_F(FindDialog, FindTextLeavesTheHistoryAndShowsOnlyTheMatchingSelection)
{
    Fill(dialog.FindList(), {"one", "two"});
    dialog.SetFindItemIndex(1);
    // Setting exactly the text of the selected entry keeps index 1. Any other text drops the
    // selection to -1 and leaves the list untouched.
    dialog.SetFindText("two");
    EXPECT_EQ(1, dialog.FindItemIndex()) << "the selected entry's own text keeps it selected";
    dialog.SetFindText("other");
    EXPECT_EQ("other", dialog.FindText());
    EXPECT_EQ(-1, dialog.FindItemIndex());
    EXPECT_EQ((TStrings{"one", "two"}), dialog.FindList().ToVector());
}

// ---- texts and the code page ----

TEST_F(FindDialog, TextsAreCodePageBytesBothWays)
{
    ShowActive();
    Type(In(), QStringLiteral("検索ab"));
    EXPECT_EQ(Sjis("検索ab"), dialog.FindText());

    // 0x8790 and 0x81E0 both show as "≒": the entry keeps its own bytes.
    Fill(dialog.FindList(), {"\x87\x90", "\x81\xE0"});
    // Two entries look alike on screen, so the text shown cannot tell which bytes are meant. The
    // answer has to come from the selected entry, and pressing Down has to change the bytes
    // although the visible text stays the same.
    dialog.SetFindItemIndex(0);
    EXPECT_EQ("\x87\x90", dialog.FindText());
    QTest::keyClick(In(), Qt::Key_Down);
    EXPECT_EQ("\x81\xE0", dialog.FindText()) << "the entry chosen, not the one shown before";
    dialog.SetFindText("\xED\x40");
    EXPECT_EQ("\xED\x40", dialog.FindText());
    EXPECT_EQ("\x87\x90", dialog.FindList().Strings(0));
}

TEST_F(FindDialog, ATypedCharacterTheCodePageCannotHoldShowsAsQuestionMark)
{
    ShowActive();
    Type(In(), QStringLiteral("a😀b"));
    // The emoji takes two UTF-16 units but becomes a single question mark, so the text has three
    // characters and the cursor stands behind the third. Two marks would mean that the halves had
    // been converted separately.
    EXPECT_EQ(QStringLiteral("a?b"), Edit()->text());
    EXPECT_EQ(3, Edit()->cursorPosition());
    EXPECT_EQ("a?b", dialog.FindText());
}

// ---- history ----

struct THistoryRow {
    const char* Name;
    TStrings Before;
    const char* Typed;
    // Stands for the Enter option in one table and for the Find Next option in the other; each
    // test sets only its own.
    bool Option;
    TStrings After;
    TStrings Events; // after the typing's change events
    int Index;
};

// A match ignoring case moves the stored entry to the top and keeps its spelling: ABC typed with
// abc at index 3 gives abc, w, x, y and searches for abc. With the option off the list stays and
// no entry becomes selected, even though the search runs. Empty text stops everything, the find
// event included.
const THistoryRow EnterRows[] = {
    {"new text becomes entry 0", {"x", "y"}, "abc", true, {"abc", "x", "y"}, {"Find(abc)"}, 0},
    {"option off: history stays", {"x", "y"}, "abc", false, {"x", "y"}, {"Find(abc)"}, -1},
    {"ABC moves abc up and shows it", {"w", "x", "y", "abc"}, "ABC", true, {"abc", "w", "x", "y"}, {"Find(abc)"}, 0},
    {"entry 0 again: nothing moves", {"abc", "x"}, "abc", true, {"abc", "x"}, {"Find(abc)"}, 0},
    {"typed Ab over entry 0 ab shows ab", {"ab", "x"}, "AB", true, {"ab", "x"}, {"Find(ab)"}, 0},
    {"empty history", {}, "q", true, {"q"}, {"Find(q)"}, 0},
    {"empty text: nothing at all", {"x"}, "", true, {"x"}, {}, -1},
};

TEST_F(FindDialog, EnterInTheFindBox)
{
    ShowActive();
    for (const THistoryRow& r : EnterRows) {
        Fill(dialog.FindList(), r.Before);
        // Emptied first because typing adds to the text already there, and the rows share one
        // dialog. The setter raises no event, so nothing of this reaches the log.
        dialog.SetFindText("");
        dialog.SetEOption(r.Option);
        Type(In(), QString::fromUtf8(r.Typed));
        // Drops the change events of the typing, so the expected list holds only what the key
        // itself caused.
        log = TEventLog{};
        QTest::keyClick(In(), Qt::Key_Return);
        EXPECT_EQ(r.After, dialog.FindList().ToVector()) << r.Name;
        EXPECT_EQ(r.Events, log.Names) << r.Name;
        EXPECT_EQ(r.Index, dialog.FindItemIndex()) << r.Name;
    }
}

TEST_F(FindDialog, KeypadEnterCountsAsEnter)
{
    ShowActive();
    dialog.SetEOption(true);
    Type(In(), "k");
    log = TEventLog{};
    QTest::keyClick(In(), Qt::Key_Enter);
    EXPECT_EQ((TStrings{"Find(k)"}), log.Names);
    EXPECT_EQ((TStrings{"k"}), dialog.FindList().ToVector());
}

// The rules for adding match those of the Enter key, with one difference: the button raises its
// find event for empty text too, while still adding nothing.
const THistoryRow FindNextRows[] = {
    {"option on adds", {"x"}, "abc", true, {"abc", "x"}, {"Find(abc)"}, 0},
    {"ABC finds entry 3 abc", {"a", "b", "c", "abc"}, "ABC", true, {"abc", "a", "b", "c"}, {"Find(abc)"}, 0},
    {"option off: history stays", {"x"}, "abc", false, {"x"}, {"Find(abc)"}, -1},
    {"empty text still finds, adds nothing", {"x"}, "", true, {"x"}, {"Find()"}, -1},
};

TEST_F(FindDialog, FindNextButton)
{
    ShowActive();
    for (const THistoryRow& r : FindNextRows) {
        Fill(dialog.FindList(), r.Before);
        dialog.SetFindText("");
        dialog.SetFOption(r.Option);
        Type(In(), QString::fromUtf8(r.Typed));
        log = TEventLog{};
        Click("FindNextButton");
        EXPECT_EQ(r.After, dialog.FindList().ToVector()) << r.Name;
        EXPECT_EQ(r.Events, log.Names) << r.Name;
        EXPECT_EQ(r.Index, dialog.FindItemIndex()) << r.Name;
    }
}

TEST_F(FindDialog, HistoryHasNoLimitAndNoDuplicates)
{
    ShowActive();
    dialog.SetEOption(true);
    // The first 40 rounds add 0 to 39; the last 20 type 0 to 19 again and move those entries up.
    // The top is then 19 down to 0, followed by 39 down to 20, so index 0 holds 19 and index 39
    // holds 20.
    for (int i = 0; i < 60; ++i) {
        dialog.SetFindText("");
        Type(In(), QString::number(i % 40));
        QTest::keyClick(In(), Qt::Key_Return);
    }
    ASSERT_EQ(40, dialog.FindList().Count());
    EXPECT_EQ("19", dialog.FindList().Strings(0));
    EXPECT_EQ("20", dialog.FindList().Strings(39));
}

struct TDeleteRow {
    const char* Name;
    TStrings Before;
    int Selected;      // -1: none, and Typed is typed instead
    const char* Typed;
    TStrings After;
    // After a deletion the entry that moved into the freed place is selected, or the new last one
    // when the end was deleted. It is -1 when nothing is left or nothing was deleted.
    int Index;
    const char* Text;
};

// From a, b, c, deleting index 2 selects b at 1, and deleting index 1 selects c, which has moved
// up to 1. Typed text without a selection is looked up ignoring case, so BB removes bb. Text that
// is not in the list deletes nothing, and the box is emptied all the same.
const TDeleteRow DeleteRows[] = {
    {"last of three selects the new last", {"a", "b", "c"}, 2, "", {"a", "b"}, 1, "b"},
    {"middle selects the one moved up", {"a", "b", "c"}, 1, "", {"a", "c"}, 1, "c"},
    {"first selects the next", {"a", "b", "c"}, 0, "", {"b", "c"}, 0, "b"},
    {"the only entry empties all", {"a"}, 0, "", {}, -1, ""},
    {"unselected text found ignoring case", {"a", "bb", "c"}, -1, "BB", {"a", "c"}, 1, "c"},
    {"unselected text not in the list", {"a", "b"}, -1, "zz", {"a", "b"}, -1, ""},
    {"empty list, empty text", {}, -1, "", {}, -1, ""},
};

TEST_F(FindDialog, DeleteButton)
{
    ShowActive();
    for (const TDeleteRow& r : DeleteRows) {
        Fill(dialog.FindList(), r.Before);
        dialog.SetFindText("");
        if (r.Selected >= 0)
            dialog.SetFindItemIndex(r.Selected);
        else
            Type(In(), QString::fromUtf8(r.Typed));
        Click("DeleteButton");
        EXPECT_EQ(r.After, dialog.FindList().ToVector()) << r.Name;
        EXPECT_EQ(r.Index, dialog.FindItemIndex()) << r.Name;
        EXPECT_EQ(r.Text, dialog.FindText()) << r.Name;
    }
}

TEST_F(FindDialog, TypingOverASelectedEntryLeavesNoneSelected)
{
    ShowActive();
    Fill(dialog.FindList(), {"a", "b", "c"});
    dialog.SetFindItemIndex(2);
    Edit()->selectAll();
    Type(In(), "a");
    // The entry c was selected before the typing. If that index survived, Delete would remove c
    // although the box shows a.
    EXPECT_EQ(-1, dialog.FindItemIndex());
    Click("DeleteButton");
    EXPECT_EQ((TStrings{"b", "c"}), dialog.FindList().ToVector()) << "Delete takes the entry shown, a";
}

TEST_F(FindDialog, ArrowKeysChooseFromTheHistoryAsAChange)
{
    ShowActive();
    Fill(dialog.FindList(), {"a", "b"});
    dialog.SetFindItemIndex(0);
    QTest::keyClick(In(), Qt::Key_Down);
    EXPECT_EQ("b", dialog.FindText());
    EXPECT_EQ(1, dialog.FindItemIndex());
    // Choosing with the arrow key counts as a change by the user and is reported once, in contrast
    // to the silent SetFindItemIndex.
    EXPECT_EQ((TStrings{"ChangeFindText"}), log.Names);
}

TEST_F(FindDialog, ClearButtonEmptiesTheListAndTheBox)
{
    ShowActive();
    Fill(dialog.FindList(), {"a", "b", "c"});
    dialog.SetFindItemIndex(1);
    Click("ClearButton");
    EXPECT_EQ(0, dialog.FindList().Count());
    EXPECT_EQ(-1, dialog.FindItemIndex());
    EXPECT_EQ("", dialog.FindText());
    // Clear empties the text as well as the list, yet it raises no change event; a caller that
    // follows the text through OnChangeFindText is not told.
    EXPECT_TRUE(log.Names.empty());
}

TEST_F(FindDialog, TextOptionsAndHistorySurviveClosing)
{
    ShowActive();
    dialog.SetEOption(true);
    dialog.SetDirection(false);
    Type(In(), "kept");
    QTest::keyClick(In(), Qt::Key_Return);
    // Closing only hides the window, and the component keeps its controls. The next Execute
    // therefore shows the same text, list and options without anything having been saved.
    dialog.Close();
    dialog.Execute();
    EXPECT_EQ("kept", dialog.FindText());
    EXPECT_EQ((TStrings{"kept"}), dialog.FindList().ToVector());
    EXPECT_TRUE(dialog.EOption());
    EXPECT_FALSE(dialog.Direction());
}

// ---- the list ----

struct TSameTextRow {
    const char* Name;
    std::string A, B;
    bool Same;
};

// Compares characters and not bytes: 41 and 61 as second bytes make two different katakana,
// although as letters they would differ only in case. Full-width letters do fold here, whereas the
// search in a document keeps them apart. Two codes for the same sign remain two entries.
TEST(ComboStrings, SameTextIgnoresCaseCharacterByCharacter)
{
    const TSameTextRow rows[] = {
        {"ASCII case", "abc", "ABC", true},
        {"different length", "abc", "abcd", false},
        {"full-width Ａ and ａ", Sjis("Ａ"), Sjis("ａ"), true},
        {"ア 8341 and ッ 8361 differ only in a trail byte's case", "\x83\x41", "\x83\x61", false},
        {"duplicate codes of ≒ stay different", "\x87\x90", "\x81\xE0", false},
        {"kana and ASCII mixed", Sjis("検索Abc"), Sjis("検索aBC"), true},
        {"both empty", "", "", true},
    };
    for (const TSameTextRow& r : rows)
        EXPECT_EQ(r.Same, TComboStrings::SameText(r.A, r.B)) << r.Name;
}

TEST_F(FindDialog, ListChangesKeepTheTextAndFollowTheSelectedEntry)
{
    TComboStrings& list = dialog.FindList();
    Fill(list, {"a", "b", "c"});
    dialog.SetFindItemIndex(1);
    list.Insert(0, "z");
    // The selection follows the entry b, not its number: b goes from 1 to 2 when z is put in front
    // of it, and to 0 with the move.
    EXPECT_EQ(2, dialog.FindItemIndex());
    list.Move(2, 0);
    EXPECT_EQ(0, dialog.FindItemIndex());
    EXPECT_EQ((TStrings{"b", "z", "a", "c"}), list.ToVector());
    // The list is b, z, a, c before this and b, c, z, a after it. Neither this move nor the
    // following deletion of c reaches index 0, so the selection stays.
    list.Move(3, 1);
    EXPECT_EQ(0, dialog.FindItemIndex());
    list.Delete(1);
    EXPECT_EQ(0, dialog.FindItemIndex());
    EXPECT_EQ("b", dialog.FindText());
    list.Delete(0);
    EXPECT_EQ(-1, dialog.FindItemIndex());
    EXPECT_EQ("b", dialog.FindText()) << "removing the selected entry leaves the text";
    // With typed text and nothing selected, replacing or extending the whole list must leave the
    // text alone.
    dialog.SetFindText("typed");
    list.Assign({"n"});
    list.Add("m");
    EXPECT_EQ("typed", dialog.FindText());
    EXPECT_EQ((TStrings{"n", "m"}), list.ToVector());
}

TEST_F(FindDialog, ListIndexErrorsRaiseRangeErrors)
{
    TComboStrings& list = dialog.FindList();
    Fill(list, {"a"});
    // In a list of one entry, index 1 is already outside. Move needs an existing place as its
    // target too, so (0, 1) fails. The last check makes sure that a failed call has changed
    // nothing.
    EXPECT_THROW(list.Strings(1), ERangeError);
    EXPECT_THROW(list.Delete(-1), ERangeError);
    EXPECT_THROW(list.Insert(3, "x"), ERangeError);
    EXPECT_THROW(list.Move(0, 1), ERangeError);
    EXPECT_EQ((TStrings{"a"}), list.ToVector());
}

// ---- replace dialog ----

TEST_F(ReplaceDialog, EnterInTheReplaceBoxAddsOnlyWithTheOptionAndRaisesNothing)
{
    ShowActive();
    Fill(dialog.ReplaceList(), {"x"});
    Type(In("ReplaceBox"), "new");
    log = TEventLog{};
    QTest::keyClick(In("ReplaceBox"), Qt::Key_Return);
    EXPECT_EQ((TStrings{"x"}), dialog.ReplaceList().ToVector());
    EXPECT_TRUE(log.Names.empty());

    // The same text and the same key as before, so the new entry can come only from the option
    // that is now switched on. The find list must stay empty, since each box has a history of its
    // own.
    dialog.SetEOption(true);
    QTest::keyClick(In("ReplaceBox"), Qt::Key_Return);
    EXPECT_EQ((TStrings{"new", "x"}), dialog.ReplaceList().ToVector());
    EXPECT_EQ(0, dialog.ReplaceItemIndex());
    EXPECT_EQ(0, dialog.FindList().Count());
    EXPECT_TRUE(log.Names.empty());

    dialog.SetReplaceText("");
    QTest::keyClick(In("ReplaceBox"), Qt::Key_Return);
    EXPECT_EQ((TStrings{"new", "x"}), dialog.ReplaceList().ToVector()) << "empty text";
}

TEST_F(ReplaceDialog, EnterInTheFindBoxAsInTheFindDialog)
{
    ShowActive();
    dialog.SetEOption(true);
    Type(In(), "abc");
    log = TEventLog{};
    QTest::keyClick(In(), Qt::Key_Return);
    EXPECT_EQ((TStrings{"abc"}), dialog.FindList().ToVector());
    EXPECT_EQ(0, dialog.ReplaceList().Count());
    EXPECT_EQ((TStrings{"Find(abc)"}), log.Names);
}

TEST_F(ReplaceDialog, ReplaceCommandsNeverTouchTheHistories)
{
    ShowActive();
    // Both options are switched on, so adding would be allowed everywhere. That the lists stay
    // empty shows that the replace commands do not add at all.
    dialog.SetFOption(true);
    dialog.SetEOption(true);
    Type(In(), "f");
    Type(In("ReplaceBox"), "r");
    log = TEventLog{};
    Click("ReplaceFindButton");
    Click("ReplaceAllButton");
    EXPECT_EQ((TStrings{"ReplaceFind", "ReplaceAll"}), log.Names);
    EXPECT_EQ(0, dialog.FindList().Count());
    EXPECT_EQ(0, dialog.ReplaceList().Count());
    // Proves that the option is really in force: the same text that the replace buttons left alone
    // is added as soon as Find Next is pressed.
    Click("FindNextButton");
    EXPECT_EQ((TStrings{"f"}), dialog.FindList().ToVector()) << "Find Next adds to the find box only";
    EXPECT_EQ(0, dialog.ReplaceList().Count());
    for (TObject* sender : log.Senders)
        EXPECT_EQ(&dialog, static_cast<TReplaceDialogBox*>(sender));
}

TEST_F(ReplaceDialog, EachBoxReportsItsOwnChange)
{
    ShowActive();
    Type(In(), "a");
    Type(In("ReplaceBox"), "b");
    EXPECT_EQ((TStrings{"ChangeFindText", "ChangeReplaceText"}), log.Names);
    EXPECT_EQ("a", dialog.FindText());
    EXPECT_EQ("b", dialog.ReplaceText());
    dialog.SetReplaceText(Sjis("置換"));
    EXPECT_EQ(Sjis("置換"), dialog.ReplaceText());
    EXPECT_EQ(2u, log.Names.size()) << "setting the text is no user change";
}

TEST_F(ReplaceDialog, ShowFocusesTheFindBox)
{
    dialog.Execute();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    EXPECT_TRUE(Edit()->hasFocus());
    EXPECT_EQ((TStrings{"Show"}), log.Names);
}

struct TFocusRow {
    const char* Name;
    // The object name of the control that gets the focus. The dialog has only one Delete and one
    // Clear button, so this decides which list they work on.
    const char* Focus; // the widget that has the focus before the click
    const char* Button;
    TStrings Find, Replace;
};

TEST_F(ReplaceDialog, DeleteAndClearWorkOnTheBoxThatHasTheFocus)
{
    // Only the replace box having the focus sends the buttons to the replace list. With the focus
    // anywhere else, as on the case box, they work on the find list.
    const TFocusRow rows[] = {
        {"Delete from the replace box", "ReplaceBox", "DeleteButton", {"f1", "f2"}, {"r2"}},
        {"Delete from the find box", "FindBox", "DeleteButton", {"f2"}, {"r1", "r2"}},
        {"Delete from the case box", "CaseBox", "DeleteButton", {"f2"}, {"r1", "r2"}},
        {"Clear from the replace box", "ReplaceBox", "ClearButton", {"f1", "f2"}, {}},
        {"Clear from the find box", "FindBox", "ClearButton", {}, {"r1", "r2"}},
    };
    ShowActive();
    for (const TFocusRow& r : rows) {
        Fill(dialog.FindList(), {"f1", "f2"});
        Fill(dialog.ReplaceList(), {"r1", "r2"});
        // Both boxes get a selected entry, so Delete would have something to remove in either one,
        // and a wrong choice shows up in both comparisons.
        dialog.SetFindItemIndex(0);
        dialog.SetReplaceItemIndex(0);
        Child<QWidget>(Window(), r.Focus)->setFocus();
        Click(r.Button);
        EXPECT_EQ(r.Find, dialog.FindList().ToVector()) << r.Name;
        EXPECT_EQ(r.Replace, dialog.ReplaceList().ToVector()) << r.Name;
    }
}

TEST_F(ReplaceDialog, DeleteReachedByTabAndSpaceWorksOnTheFindBox)
{
    ShowActive();
    Fill(dialog.FindList(), {"f1"});
    Fill(dialog.ReplaceList(), {"r1"});
    dialog.SetFindItemIndex(0);
    dialog.SetReplaceItemIndex(0);
    // With Tab the button itself takes the focus, so neither box has it any longer when Space
    // presses the button. The find list is then the one that changes, even though both boxes have
    // an entry selected.
    Button("DeleteButton")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Button("DeleteButton")->hasFocus());
    QTest::keyClick(Button("DeleteButton"), Qt::Key_Space);
    EXPECT_EQ(0, dialog.FindList().Count());
    EXPECT_EQ((TStrings{"r1"}), dialog.ReplaceList().ToVector());
}

TEST_F(ReplaceDialog, ReplaceItemIndexSelectsAndIgnoresOutOfRange)
{
    Fill(dialog.ReplaceList(), {"r1", "r2"});
    dialog.SetReplaceItemIndex(1);
    EXPECT_EQ("r2", dialog.ReplaceText());
    dialog.SetReplaceItemIndex(2);
    EXPECT_EQ(1, dialog.ReplaceItemIndex());
    // The two boxes keep separate selections: choosing in the replace list leaves the find box
    // without one.
    EXPECT_EQ(-1, dialog.FindItemIndex());
    dialog.SetReplaceItemIndex(-1);
    EXPECT_EQ("", dialog.ReplaceText());
}

TEST_F(ReplaceDialog, DirectionDivisionAndCancelAsInTheFindDialog)
{
    ShowActive();
    dialog.SetDirection(false);
    dialog.SetDivision(false);
    EXPECT_FALSE(dialog.Direction());
    EXPECT_FALSE(dialog.Division());
    Click("CancelButton");
    EXPECT_FALSE(Window()->isVisible());
    // Setting a value in code reports a change here just as in the find dialog, and Cancel adds a
    // Close, all in the order in which they happened.
    EXPECT_EQ((TStrings{"ChangeDirection", "ChangeDivision", "Close"}), log.Names);
    for (TObject* sender : log.Senders)
        EXPECT_EQ(&dialog, static_cast<TReplaceDialogBox*>(sender));
}
