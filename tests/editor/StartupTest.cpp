// The start of the main window on the offscreen platform: a real settings
// folder (KOBARU_CONFIG_DIR) holding real bad files, real command lines,
// real drops, and new copies of the program started for real.
#include "FrameFixture.h"
#include "config/FindHistory.h"
#include "config/SettingKeys.h"
#include "config/SettingsLocation.h"
#include "editor/CommandLine.h"
#include "editor/Frame.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/Process.h"
#include "platform/RichEdit.h"
#include "search/ComboStrings.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A new copy of the program is this test program started again. When the
// variable names a file, the copy writes its argument vector there, NUL
// after each argument as the kernel keeps it, and ends before any test
// runs: the arguments are seen exactly as the new process got them.
const char* const RecordVariable = "KOBARU_TEST_RECORD_ARGUMENTS";

// The initialiser runs before main, so a recording copy has ended before gtest sees anything. With
// the variable unset or empty it returns false and the program goes on as an ordinary test run.
// The value itself is never read; only the side effect counts, hence maybe_unused.
[[maybe_unused]] const bool RecordingCopy = [] {
    const char* record = std::getenv(RecordVariable);
    if (!record || !*record)
        return false;
    // RecordedArguments takes the existence of the record as the sign that it is complete. Writing
    // under another name and renaming at the end makes the whole record appear in one step, so the
    // waiting test never reads half of it.
    const std::string temp = std::string(record) + ".part";
    const int in = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    char buf[65536];
    ssize_t n = 0;
    // The read is repeated until it gives 0, because one read need not return the whole vector.
    // The bytes go out unchanged, NULs included.
    while (in >= 0 && out >= 0 && (n = ::read(in, buf, sizeof buf)) > 0)
        if (::write(out, buf, static_cast<size_t>(n)) != n)
            break;
    ::close(in);
    ::close(out);
    ::rename(temp.c_str(), record);
    ::_exit(0);
}();

// The path is put together anew on each call, from the folder and file name the program itself
// uses.
std::string SettingsPath()
{
    return SettingsFolder() + "/" + SettingsFileName();
}

// The kind of a directory entry, not of what a link points to.
std::string KindOf(const std::string& path)
{
    // lstat needs no read permission on the entry itself, so a file with no permissions is still
    // told apart as "regular".
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode)) {
        // The target is part of the result, as in "link to /dev/null", so a link that was replaced
        // or now points elsewhere compares unequal. With the error code, a failed read gives an
        // empty target instead of an exception.
        std::error_code ec;
        return "link to " + std::filesystem::read_symlink(path, ec).string();
    }
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    return S_ISREG(st.st_mode) ? "regular" : "other";
}

// Holds two kinds of window. Start makes a TTestFrame, whose further copies can be checked through
// Launched; StartReal makes a TFrameForm that starts real processes, whose arguments come back
// through RecordNextCopy and RecordedArguments. Each test begins and ends without a settings file
// or a find history.
class Startup : public TFrameTest<> {
protected:
    Startup() : TFrameTest("kobaru-startup") {}

    void SetUp() override
    {
        TFrameTest::SetUp();
        RemoveSettings();
    }
    // The real window is destroyed before the base class tears down its part. The variable has to
    // be unset because each process started later would inherit it and end as a recording copy.
    void TearDown() override
    {
        realFrame.reset();
        TFrameTest::TearDown();
        ::unsetenv(RecordVariable);
        RemoveSettings();
    }

    static void RemoveSettings()
    {
        // remove takes away a link and not its target, so the links to devices that some cases
        // make are deleted without touching the device. A file that is not there is no error.
        std::filesystem::remove(SettingsPath());
        std::filesystem::remove(FindHistoryPath());
    }

    std::string File(const std::string& name, const std::string& bytes)
    {
        // The name is used byte for byte, so it may hold bytes that are not valid UTF-8. The
        // stream is a temporary that closes at the end of its statement, so the bytes are in the
        // file before the path is returned.
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // The arguments are set before the window is shown, and the events are processed so that a
    // test can check the result at once. A second call replaces the first window, so a reference
    // from an earlier call must not be used after it.
    TTestFrame& Start(std::vector<std::string> args)
    {
        frame = std::make_unique<TTestFrame>();
        frame->SetArguments(std::move(args));
        frame->show();
        QApplication::processEvents();
        return *frame;
    }

    // A window whose new copies are really started.
    TFrameForm& StartReal(std::vector<std::string> args)
    {
        // This window is kept apart from the one of Start, so a test can hold either or both.
        realFrame = std::make_unique<TFrameForm>();
        realFrame->SetArguments(std::move(args));
        realFrame->show();
        QApplication::processEvents();
        return *realFrame;
    }

    // The next new copy writes its arguments to a file of this test.
    std::string RecordNextCopy(const std::string& name)
    {
        // Call this before StartReal: a process gets its environment when it is started. Give each
        // copy within a test a name of its own, since a record left by an earlier copy would be
        // taken for the new one.
        const std::string record = (dir / name).string();
        ::setenv(RecordVariable, record.c_str(), 1);
        return record;
    }

    // The arguments the copy got, without the program's own name.
    static std::vector<std::string> RecordedArguments(const std::string& record)
    {
        // The copy runs on its own and nothing here waits for its process, so the file is polled
        // every 20 ms for at most 30 seconds. The steady clock keeps that limit when the system
        // time is changed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A copy that never came gives a value no case expects, so the comparison fails with a
        // readable message.
        if (!std::filesystem::exists(record))
            return {"(no copy started)"};
        const std::string all = ReadFileBytes(record);
        std::vector<std::string> args;
        // Each argument ends with a NUL, so the bytes "prog", NUL, "/F", NUL, NUL give "prog",
        // "/F" and an empty argument. Empty arguments are kept, and the last NUL adds none because
        // start then equals the size.
        for (size_t start = 0; start < all.size();) {
            const size_t end = all.find('\0', start);
            args.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        if (!args.empty())
            args.erase(args.begin());
        return args;
    }

    std::unique_ptr<TFrameForm> realFrame;
};

// ---- settings and history that cannot be read ---------------------------------------

struct TBadFile {
    // Becomes part of the gtest test name, so it may hold only letters, digits and underscores and
    // must be unique in its table.
    const char* name;
    bool history; // "Find.txt", else the settings file
    // Puts the bad file at path.
    std::function<void(const std::string& path)> make;
    // Set where the file is bad only through its permissions, which do not hold root back.
    bool needsUnprivilegedUser;
    std::string content; // of a regular file
};

// gtest finds this overload by argument-dependent lookup and uses it to show the parameter;
// without it the struct would be printed as raw bytes.
void PrintTo(const TBadFile& c, std::ostream* os)
{
    *os << c.name;
}

void MakeFifo(const std::string& path)
{
    // A plain open for reading waits until a writer comes, and none ever does here, so a start
    // that opened the fifo that way would hang. A failed ASSERT leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
}

void LinkTo(const std::string& path, const char* target)
{
    // create_symlink takes the target first and the new link second, the reverse of this
    // function's parameters.
    std::filesystem::create_symlink(target, path);
}

void MakeUnreadable(const std::string& path, const std::string& bytes)
{
    // The bytes are written first and the permissions taken away after, since a file without
    // permissions could not be filled by an ordinary user.
    SaveFileSafely(path, bytes);
    std::filesystem::permissions(path, std::filesystem::perms::none);
}

class UnreadableStartupFile : public Startup, public testing::WithParamInterface<TBadFile> {};

// Starts with one bad file in place, checks that everything else still works and that one message
// names the path, then closes the window and checks that the bad file is as it was.
TEST_P(UnreadableStartupFile, DoesNotStopTheStartUpAndIsNotReplaced)
{
    const TBadFile& c = GetParam();
    if (c.needsUnprivilegedUser && ::geteuid() == 0)
        GTEST_SKIP() << "root reads any file; the unprivileged run covers this case";
    const std::string path = c.history ? FindHistoryPath() : SettingsPath();
    // The good settings file shows that a bad history does not keep the settings from being read.
    // In the settings cases no such file is written and word wrap must come out on, even though
    // the unreadable file says WordWrap=False.
    if (c.history)
        WriteSettings({{"WordWrap", "False"}});
    c.make(path);
    // Taken before the start, as the measure for the same check after the close.
    const std::string kind = KindOf(path);
    const std::string name = File("wanted.txt", "the wanted file");

    TTestFrame& f = Start({"/D", name});
    EXPECT_EQ(name, f.Document().FileName()) << "the file on the command line is opened";
    EXPECT_EQ(vmDump, f.ViewState().Mode) << "the command line is applied";
    EXPECT_EQ(0, f.FindDialog().FindList().Count());
    // An ASSERT, because the next line reads the first entry and there must be one.
    ASSERT_EQ(1u, dialogs.Asked.size()) << "the user is told once";
    EXPECT_TRUE(dialogs.Asked[0].Text.contains(QString::fromStdString(path))) << dialogs.Asked[0].Text.toStdString();
    if (c.history)
        EXPECT_FALSE(f.Editor().WordWrap()) << "the settings are still read";
    else
        EXPECT_TRUE(f.Editor().WordWrap()) << "the first-start values";

    // The close would write over a device if the store still pointed at
    // one: stop before it.
    if (kind != "regular") {
        // The two files are guarded differently: the history by MayReplaceFile, which must refuse
        // the path, and the settings by a store whose file name is left empty.
        if (c.history) {
            ASSERT_FALSE(MayReplaceFile(path));
        } else {
            ASSERT_EQ("", f.Settings().FullName()) << "the store keeps away from what it could not read";
        }
    }
    // Gives the history something new to save, so the close has a reason to write and the checks
    // below mean something.
    f.FindDialog().FindList().Add("searched");
    f.close();
    EXPECT_EQ(kind, KindOf(path)) << "what could not be read is not replaced";
    if (kind == "regular") {
        // The owner gets read permission back only after the kind was checked; without it the
        // content could not be read for the comparison.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        EXPECT_EQ(c.content, ReadFileBytes(path));
    }
}

// The kinds fail in different ways: a fifo without a writer blocks, /dev/zero never comes to an
// end, /dev/null is empty at once, and a file without permissions cannot be opened. Only the last
// kind is a regular file, so only those rows give a content to compare.
const TBadFile BadFiles[] = {
    {"settings_fifo", false, MakeFifo, false, ""},
    {"settings_link_to_null", false, [](const std::string& p) { LinkTo(p, "/dev/null"); }, false, ""},
    {"settings_link_to_zero", false, [](const std::string& p) { LinkTo(p, "/dev/zero"); }, false, ""},
    {"settings_unreadable", false, [](const std::string& p) { MakeUnreadable(p, "WordWrap=False\r\n"); }, true,
     "WordWrap=False\r\n"},
    {"history_fifo", true, MakeFifo, false, ""},
    {"history_link_to_zero", true, [](const std::string& p) { LinkTo(p, "/dev/zero"); }, false, ""},
    {"history_unreadable", true, [](const std::string& p) { MakeUnreadable(p, "old\r\n"); }, true, "old\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableStartupFile, testing::ValuesIn(BadFiles),
                         [](const testing::TestParamInfo<TBadFile>& info) { return std::string(info.param.name); });

// ---- values beyond their ranges -------------------------------------------------------

struct TValueCase {
    const char* name;
    // Setting names and their values as text, written to the settings file before the start.
    std::map<std::string, std::string> values;
    std::function<void(TFrameForm&)> check;
};

void PrintTo(const TValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutOfRangeSetting : public Startup, public testing::WithParamInterface<TValueCase> {};

// The values are all whole numbers, only too large, too small or unknown, so the start must
// correct them without asking the user anything.
TEST_P(OutOfRangeSetting, IsBroughtIntoRange)
{
    WriteSettings(GetParam().values);
    TTestFrame& f = Start({});
    EXPECT_TRUE(dialogs.Asked.empty()) << "values of the right kind are no error";
    GetParam().check(f);
}

// Some values go to the nearest bound and others to a fixed value. A TabSize of 2147483647 becomes
// 32 and -7 becomes 0, while a FontSize of -3 becomes 12. BSize is multiplied by 1024: 256 gives
// 262144, but 2147483647 would overflow an int and gives 16384. For BCount -1 is a value of its
// own and is kept, while -2 becomes 0.
const TValueCase ValueCases[] = {
    {"client_size_beyond_any_screen",
     {{"ClientWidth", "2147483647"}, {"ClientHeight", "2147483647"}},
     [](TFrameForm& f) {
         // The frame geometry includes the window's borders and title, so the whole window has to
         // fit, not just its client area. The last check rules out a window that fits because it
         // shrank to almost nothing.
         const QRect room = f.screen()->availableGeometry();
         EXPECT_LE(f.frameGeometry().width(), room.width());
         EXPECT_LE(f.frameGeometry().height(), room.height());
         EXPECT_GT(f.centralWidget()->height(), 100) << "as much as the screen holds";
     }},
    {"client_size_not_positive",
     {{"ClientWidth", "0"}, {"ClientHeight", "-2147483648"}},
     [](TFrameForm& f) {
         // The client size is measured on the central widget. Zero and the lowest int both count
         // as not positive and give 693 by 446.
         EXPECT_EQ(693, f.centralWidget()->width());
         EXPECT_EQ(446, f.centralWidget()->height());
     }},
    {"block_size_largest", {{"BSize", "256"}}, [](TFrameForm& f) { EXPECT_EQ(262144, f.Document().BSize()); }},
    {"block_size_beyond_int_when_multiplied", {{"BSize", "2147483647"}},
     [](TFrameForm& f) { EXPECT_EQ(16384, f.Document().BSize()); }},
    {"block_size_lowest_int", {{"BSize", "-2147483648"}}, [](TFrameForm& f) { EXPECT_EQ(16384, f.Document().BSize()); }},
    {"block_count_beyond_range", {{"BCount", "2147483647"}}, [](TFrameForm& f) { EXPECT_EQ(0, f.Document().BCount()); }},
    {"block_count_below_all_blocks", {{"BCount", "-2"}}, [](TFrameForm& f) { EXPECT_EQ(0, f.Document().BCount()); }},
    {"block_count_all_blocks", {{"BCount", "-1"}}, [](TFrameForm& f) { EXPECT_EQ(-1, f.Document().BCount()); }},
    {"tab_size_beyond_range", {{"TabSize", "2147483647"}, {"DefaultExt", "False"}},
     [](TFrameForm& f) { EXPECT_EQ(32, f.ViewState().TabSize); }},
    {"tab_size_negative", {{"TabSize", "-7"}, {"DefaultExt", "False"}}, [](TFrameForm& f) { EXPECT_EQ(0, f.ViewState().TabSize); }},
    {"font_size_beyond_int", {{"FontSize", "2147483647"}},
     [](TFrameForm& f) { EXPECT_EQ(512, f.Editor().font().pointSize()); }},
    {"font_size_not_positive", {{"FontSize", "-3"}},
     [](TFrameForm& f) { EXPECT_EQ(12, f.Editor().font().pointSize()); }},
    {"window_state_unknown", {{"WindowState", "7"}},
     [](TFrameForm& f) {
         // A number that stands for no state leaves a normal window.
         EXPECT_FALSE(f.isMinimized());
         EXPECT_FALSE(f.isMaximized());
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutOfRangeSetting, testing::ValuesIn(ValueCases),
                         [](const testing::TestParamInfo<TValueCase>& info) { return std::string(info.param.name); });

// ---- the find history's bound ---------------------------------------------------------

std::string NumberedEntries(size_t count)
{
    // Each entry ends with CR LF, the last one too, so a count of 2 gives "entry 0" and "entry 1"
    // with a line end after each.
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s += "entry " + std::to_string(i) + "\r\n";
    return s;
}

// The file is a function and not a string, so the large texts are built only when their case runs.
// The entries in first are compared one by one, while count covers the whole list.
struct THistoryCase {
    const char* name;
    std::function<std::string()> file;
    std::vector<std::string> first; // the first entries expected
    size_t count;
};

void PrintTo(const THistoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindHistoryFile : public Startup, public testing::WithParamInterface<THistoryCase> {};

// One file feeds three lists, the find list of both dialogs and the replace list, so each must
// hold the same entries. The close then writes the file again, and splitting it must give the same
// number.
TEST_P(FindHistoryFile, IsReadUpToItsBound)
{
    const THistoryCase& c = GetParam();
    SaveFileSafely(FindHistoryPath(), c.file());
    TTestFrame& f = Start({});
    EXPECT_TRUE(dialogs.Asked.empty());
    for (TComboStrings* list : {&f.FindDialog().FindList(), &f.ReplaceDialog().FindList(),
                                &f.ReplaceDialog().ReplaceList()}) {
        const std::vector<std::string> entries = list->ToVector();
        EXPECT_EQ(c.count, entries.size());
        // Without enough entries the range built below would run past the end of the vector, so
        // the test stops here.
        ASSERT_GE(entries.size(), c.first.size());
        EXPECT_EQ(c.first, std::vector<std::string>(entries.begin(), entries.begin() + c.first.size()));
    }
    f.close();
    EXPECT_EQ(c.count, SplitFindHistory(ReadFileBytes(FindHistoryPath()), true).size())
        << "what was read is written back";
}

// In the second row 10 bytes of whole lines come before a line longer than the bound; the bound
// cuts that line, and it is dropped, leaving 2 entries. In the third the first three lines take 7
// bytes, so the file has exactly the bound's size and its last line counts although no line end
// follows. In the last row the empty line between two line ends is an entry.
const THistoryCase HistoryCases[] = {
    {"more_entries_than_the_lists_hold", [] { return NumberedEntries(200000); }, {"entry 0", "entry 1"},
     MaxFindHistoryEntries},
    {"a_line_cut_by_the_byte_bound",
     [] { return "new\r\nold\r\n" + std::string(MaxFindHistoryBytes + 10, 'x'); }, {"new", "old"}, 2},
    {"a_file_of_the_bound_read_whole",
     [] { return "a\nb\rc\r\n" + std::string(MaxFindHistoryBytes - 7, 'y'); }, {"a", "b", "c"}, 4},
    {"every_line_end", [] { return std::string("a\r\n\r\nb\nc\rd"); }, {"a", "", "b", "c", "d"}, 5},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindHistoryFile, testing::ValuesIn(HistoryCases),
                         [](const testing::TestParamInfo<THistoryCase>& info) { return std::string(info.param.name); });

// ---- the command line -----------------------------------------------------------------

// Relative names that begin with "-", as a user types them in the folder
// of the files.
class InFolder {
public:
    // The current folder belongs to the whole process, so the old one is stored before the change
    // and the destructor sets it back. That also happens when an ASSERT leaves the test early, and
    // before TearDown runs.
    explicit InFolder(const std::filesystem::path& folder) : FOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(FOld); }

private:
    std::filesystem::path FOld;
};

// The same argument is a file or a switch depending on whether such a name exists in the current
// folder. With "-C" and "-D" the file "-D" is opened in the mode of "-C"; "-missing.txt" names
// nothing, so no file is opened and nothing is asked.
TEST_F(Startup, ArgumentsThatBeginWithADashAreFilesWhenTheyExist)
{
    File("-notes.txt", "notes");
    File("-D", "a file named like a switch");
    const InFolder here(dir);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string file, text;
        TViewMode mode;
        std::string findStr;
    } cases[] = {
        {"dash_file", {"-notes.txt"}, "-notes.txt", "notes", vmText, ""},
        {"switch_then_dash_file", {"-B", "-fneedle", "-notes.txt"}, "-notes.txt", "notes", vmBinary, "needle"},
        {"file_named_like_a_switch", {"-C", "-D"}, "-D", "a file named like a switch", vmCrystal, ""},
        {"missing_dash_name_is_a_switch", {"-Fx", "-missing.txt"}, "", "", vmText, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages add up over the rounds, so each round starts with none.
        dialogs.Asked.clear();
        TTestFrame& f = Start(c.args);
        EXPECT_EQ(c.file, f.Document().FileName());
        EXPECT_EQ(c.text, f.Editor().Text());
        EXPECT_EQ(c.mode, f.ViewState().Mode);
        EXPECT_EQ(c.findStr, f.FindStr());
        EXPECT_TRUE(dialogs.Asked.empty());
    }
}

// Every kind of search text, handed to a real new copy: the copy's own
// argument vector, as the kernel gave it, is what the copy starts with.
TEST_F(Startup, ASearchTextReachesTheNewCopyWholeAsTheSearchText)
{
    const std::string one = File("one.txt", "1"), two = File("two.txt", "2");
    // A folder named like the "-F" form of a text, with a file in it, in
    // the folder the copies start in.
    std::filesystem::create_directory(dir / "-Fa");
    // Relative to the current folder, the text "a/b" behind "-F" reads "-Fa/b", which is now an
    // existing file. The text would be lost if it were handed over in that form.
    File("-Fa/b", "not the search text");
    const InFolder here(dir);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"slash", "a/b"},
        {"path", "/usr/share"},
        {"closing_tag", "</div>"},
        {"url", "https://example.org/a?b=c"},
        {"blanks_and_quotes", "blank and \"quote\""},
        {"leading_dash", "-D"},
        {"leading_blank", " x"},
        {"converter_option", "--export"},
        {"named_like_the_long_switch", "--find-text=x"},
        {"shift_jis_and_a_byte_no_code_page_decodes", "\x8C\x9F\x8D\xF5/\xFF\x80"},
        {"backslashes", "C:\\dir\\"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round has two halves. A real window gets its search text from the settings, opens
        // one.txt and starts a copy for two.txt; then the recorded arguments of that copy start a
        // second window inside this process, where the results can be checked.
        WriteSettings({{"FindStr", c.text}});
        const std::string record = RecordNextCopy(std::string(c.name) + ".args");
        StartReal({one, two});
        const std::vector<std::string> args = RecordedArguments(record);
        ::unsetenv(RecordVariable);
        realFrame.reset();
        // The copy must take the text from its arguments, not from the
        // settings they share.
        WriteSettings({{"FindStr", "from the settings"}});
        dialogs.Asked.clear();
        TTestFrame& copy = Start(args);
        EXPECT_EQ(c.text, copy.FindStr());
        EXPECT_EQ(two, copy.Document().FileName());
        EXPECT_EQ("2", copy.Editor().Text());
        EXPECT_TRUE(copy.Launched.empty()) << "no part of the text is taken for a further file";
        EXPECT_TRUE(dialogs.Asked.empty());
    }
}

// File names that begin with "/F": a path is a file name, and so is a name
// at the top of the file system that exists; the search-text switch never is.
TEST(CommandLine, NamesThatBeginWithSlashFAreFilesWhereTheyCanBe)
{
    const auto exists = [](const std::string& name) { return name == "/Fx" || name == "--find-text=y"; };
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string file;
        // No value means that no search text was given, which differs from an empty search text.
        std::optional<std::string> findStr;
    } cases[] = {
        {"missing_path", {"/Fonts/a.txt"}, "/Fonts/a.txt", std::nullopt},
        {"existing_top_level_file", {"/Fx"}, "/Fx", std::nullopt},
        {"missing_top_level_name_is_the_switch", {"/Fz"}, "", "z"},
        {"long_switch_named_like_a_file", {"--find-text=y", "/Fonts/b"}, "/Fonts/b", "y"},
        {"long_switch_with_a_path", {"--find-text=/Fx/y"}, "", "/Fx/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TCommandLine line = ParseCommandLine(c.args, exists);
        EXPECT_EQ(c.file, line.FileName);
        EXPECT_EQ(c.findStr, line.FindStr);
        EXPECT_TRUE(line.ExtraFiles.empty());
    }
    // FindTextArgument and ParseCommandLine must undo each other. The word "(none)" makes a
    // missing text differ from the empty one, which has to arrive as a real, empty value.
    for (const std::string text : {"x", "x/y", "", "a b"}) {
        const std::string handed = FindTextArgument(text, exists);
        EXPECT_EQ(text, ParseCommandLine({handed}, exists).FindStr.value_or("(none)")) << handed;
    }
}

// A code page in a failure message: its name.
inline void PrintTo(TCodePageId cp, std::ostream* os)
{
    *os << CodePage::DisplayName(cp);
}

// /K names the code page files open in, by its switch name or its display
// name in any case; a value that names none is kept aside to be refused.
TEST(CommandLine, TheCodePageSwitch)
{
    // No name exists, so an argument cannot turn into a file by chance.
    const auto none = [](const std::string&) { return false; };
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<TCodePageId> cp;
        std::vector<std::string> unknown;
    } cases[] = {
        {"utf8", {"/Kutf8"}, TCodePageId::Utf8, {}},
        {"dash_and_capitals", {"-KEUCJP"}, TCodePageId::EucJp, {}},
        {"display_name", {"/kShift-JIS"}, TCodePageId::ShiftJis, {}},
        {"the_last_counts", {"/Keucjp", "/Kutf8"}, TCodePageId::Utf8, {}},
        {"unknown_name", {"/Kkanji"}, std::nullopt, {"kanji"}},
        {"no_name", {"/K"}, std::nullopt, {""}},
        {"unknown_after_a_known_one", {"/Ksjis", "/Klatin1"}, TCodePageId::ShiftJis, {"latin1"}},
        {"none", {"/T"}, std::nullopt, {}},
    };
    // A name that is not known leaves an earlier choice alone: "/Ksjis" followed by "/Klatin1"
    // keeps Shift-JIS and puts "latin1" aside. A bare "/K" puts an empty name aside.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TCommandLine line = ParseCommandLine(c.args, none);
        EXPECT_EQ(c.cp, line.CodePage);
        EXPECT_EQ(c.unknown, line.UnknownCodePages);
        EXPECT_EQ("", line.FileName) << "a switch is no file name";
    }
}

// ---- file names are bytes, up to the new copy ----------------------------------------

TEST_F(Startup, NewCopiesGetFileNamesByteForByte)
{
    const std::string one = File("one.txt", "1");
    // The bytes E9 and FF are not valid UTF-8 here, so a name that went through a Unicode string
    // on its way would arrive changed. The blanks and quotes would show a command line that was
    // joined and split again.
    const std::string two = File("caf\xE9 \"two\" \xFF.txt", "2");
    const std::string record = RecordNextCopy("command-line.args");
    TFrameForm& f = StartReal({"/D", "/Fx y", one, two});
    EXPECT_EQ(one, f.Document().FileName());
    // The first file stays in this window and the second goes to the copy, with the view switch
    // before it and the search text after it. The blank in "/Fx y" does not split the argument.
    EXPECT_EQ(std::vector<std::string>({"/D", two, "/Fx y"}), RecordedArguments(record));
}

QUrl LocalUrl(const std::string& name)
{
    // Each byte is encoded by itself, so 83 becomes %83, and only the slashes stay as they are.
    // Making the URL from a QString would first need the name as Unicode, which these names are
    // not.
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(name).toPercentEncoding("/"));
}

TEST_F(Startup, DroppedFilesKeepTheirNameBytes)
{
    const std::string first = File("\x83\x65\x83\x58\x83\x67.txt", "Shift-JIS name");
    const std::string second = File("second \xFE.txt", "2");
    const std::string record = RecordNextCopy("drop.args");
    TFrameForm& f = StartReal({});
    QMimeData data;
    data.setUrls({LocalUrl(first), LocalUrl(second)});
    // As the window system delivers a drop: to the window, which finds the
    // widget that takes it.
    const QPointF middle(f.width() / 2.0, f.height() / 2.0);
    // The enter event has to come first, because Qt hands the drop to the widget that accepted the
    // drag. Both events only point to the data, which therefore has to outlive them.
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.windowHandle(), &enter);
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.windowHandle(), &drop);
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_EQ(first, f.Document().FileName());
    EXPECT_EQ("Shift-JIS name", f.Editor().Text());
    // Without arguments the window is in text mode and has no search text, and the copy is told
    // both: "/T" for the mode and a bare "/F" for the empty text.
    EXPECT_EQ(std::vector<std::string>({"/T", second, "/F"}), RecordedArguments(record));
}

TEST_F(Startup, AProgramThatCannotBeStartedIsReported)
{
    // A newly written file has no execute permission, so starting it fails with EACCES, while the
    // missing path fails with ENOENT.
    const std::string text = File("text.txt", "not a program");
    const struct {
        const char* name;
        std::string program;
        int error;
    } cases[] = {{"missing", (dir / "missing").string(), ENOENT}, {"not_executable", text, EACCES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the value checked below comes from this call and not from an earlier
        // failure.
        errno = 0;
        EXPECT_FALSE(StartDetachedProcess(c.program, {"/T"}));
        EXPECT_EQ(c.error, errno);
    }
}

} // namespace
