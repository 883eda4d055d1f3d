// kobaru --print-pdf as a whole process: real files, a settings folder of its
// own, the PDF read back with poppler.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "NamedRows.h"
#include "platform/CodePage.h"
#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "print/PrintTxt.h"
#include "print/RowReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// ExitCode stays -1 for a process that did not end normally, so a crash can't pass for an exit
// code of the program's own.
struct TResult {
    int ExitCode = -1;
    std::string Err;
};

// Waits up to 60 seconds for a poppler tool and returns its standard output decoded as UTF-8.
// Failures are recorded with EXPECT, so the caller goes on with whatever text there is, possibly
// none.
QString PopplerOut(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each test works in a temporary folder of its own. The settings live in the subfolder "config",
// which keeps them out of the file counts some tests make at the top level.
class PrintPdfTest : public testing::Test {
protected:
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }

    // The bytes are on disk when this returns, because f closes as it leaves scope. A failed
    // ASSERT here ends only this helper, not the test that called it.
    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The settings file of the program in its own folder, Shift-JIS lines.
    void WriteSettings(const QByteArray& lines) const
    {
        // QFile::open creates no folders, so "config" has to exist before the file is written.
        QDir().mkpath(Path("config"));
        Write("config/kobaru.ini", lines);
    }

    // KOBARU_CONFIG_DIR is set even if the test wrote no settings, so the user's own configuration
    // is never what gets read. Such a test runs with an empty or absent folder, that is, with
    // first-start settings.
    TResult Run(const QStringList& args, bool withPlatform = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KOBARU_CONFIG_DIR", Path("config"));
        // The child inherits the environment of the test run, where a platform such as offscreen
        // may be chosen already. All three variables have to go for the child to start with
        // neither a platform plugin named nor a display to connect to.
        if (!withPlatform) {
            env.remove("QT_QPA_PLATFORM");
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Dir.path());
        p.start(KOBARU_EXECUTABLE, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        // QProcess gives a meaningful exitCode() only after a normal exit, hence the -1 for a
        // crash.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError()).toStdString()};
    }

    QString Text(const QString& pdf) const { return PopplerOut("pdftotext", {"-layout", pdf, "-"}); }

    // x of the first word of the body line that starts with `first`, and of
    // the word `second` on that line, in points.
    std::pair<double, double> WordPair(const QString& pdf, const QString& first, const QString& second) const
    {
        // With -bbox pdftotext writes one word element for each word, its coordinates in points,
        // so positions can be compared without regard to the printer's resolution.
        const QString html = PopplerOut("pdftotext", {"-bbox", pdf, "-"});
        static const QRegularExpression word("<word xMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>");
        double a = -1, b = -1;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            // The first match of each word in the whole output counts, whatever line it is on, so
            // a test should print words that occur once. A word that isn't found leaves -1, which
            // callers must check before they subtract.
            const auto m = it.next();
            if (m.captured(2) == first && a < 0)
                a = m.captured(1).toDouble();
            else if (m.captured(2) == second && b < 0)
                b = m.captured(1).toDouble();
        }
        return {a, b};
    }

    QTemporaryDir Dir;
};

} // namespace

// No settings file is written and no --mode or --code-page is given, so this covers the defaults:
// the Shift-JIS bytes must come out as Japanese text, with file name and page number printed.
TEST_F(PrintPdfTest, PrintsShiftJisWithFirstStartSettings)
{
    // "日本語の行" and a second line.
    Write("doc.txt", "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8d\x73\r\nsecond line\r\n");
    const TResult r = Run({"--print-pdf", Path("out.pdf"), Path("doc.txt")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const QString text = Text(Path("out.pdf"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("日本語の行"))) << text.toStdString();
    EXPECT_TRUE(text.contains("second line"));
    EXPECT_TRUE(text.contains("doc.txt")) << "PrintOption 7 prints the file name";
    EXPECT_TRUE(text.contains("-1-")) << "and the page number";

    const QString info = PopplerOut("pdfinfo", {Path("out.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n")));
    // QPrinter needs an application object. It is created once and never deleted, so later tests
    // in the process find it through instance(). argc and argv are static because QApplication
    // keeps referring to them for as long as it lives.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "print_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    // The expected paper size is asked of a default QPrinter rather than fixed, since it depends
    // on the machine. If that is A4, pdfinfo has to report 595 x 842 pts.
    QPrinter defaults(QPrinter::HighResolution);
    const QSizeF points = defaults.pageLayout().pageSize().size(QPageSize::Point);
    EXPECT_TRUE(info.contains(QString("%1 x %2 pts").arg(qRound(points.width())).arg(qRound(points.height()))))
        << info.toStdString();
    // The two are doc.txt and out.pdf. Hidden files are listed too, so a leftover with a leading
    // dot would be counted.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    EXPECT_FALSE(QFile::exists(Path("config/kobaru.ini"))) << "the settings file is only read";
}

struct TModeCase {
    const char* Name;
    const char* Mode;
    const char* Expected;
};

// WithParamInterface is added to the fixture instead of deriving from TestWithParam, which would
// bring in a second testing::Test base.
class PrintPdfModeTest : public PrintPdfTest, public testing::WithParamInterface<TModeCase> {};

TEST_P(PrintPdfModeTest, PrintsTheView)
{
    // The literal is split after \x01 because the c and d that follow are hex digits and would be
    // taken into the escape. The seven bytes are a, b, 01, c, d, CR and LF.
    Write("bin.dat", QByteArray("ab\x01" "cd\r\n", 7));
    QStringList args{"--print-pdf", Path("out.pdf")};
    // An empty Mode leaves the option out, so that case shows which view is the default.
    if (*GetParam().Mode != '\0')
        args << "--mode" << GetParam().Mode;
    const TResult r = Run(args << Path("bin.dat"));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const QString text = Text(Path("out.pdf"));
    EXPECT_TRUE(text.contains(GetParam().Expected)) << text.toStdString();
}

// All cases print the same bytes and differ in how the byte 01 shows: as ~01~ in text, a blank in
// crystal, a dot in binary and its hex code in the dump.
INSTANTIATE_TEST_SUITE_P(Cases, PrintPdfModeTest,
                         testing::Values(TModeCase{"default_is_text_with_notation", "", "ab~01~cd"},
                                         TModeCase{"text", "text", "ab~01~cd"},
                                         TModeCase{"crystal_binary_run_becomes_blank", "crystal", "ab cd"},
                                         TModeCase{"dump_shows_hex", "dump", "61 62 01 63 64"},
                                         TModeCase{"binary_shows_dot", "binary", "ab.cd"}),
                         TRowName());

TEST_F(PrintPdfTest, PrintKeysComeFromTheSettingsFile)
{
    // A negative LineNumber pads with zeros to that many digits, so -3 gives "001: ".
    // PrintOption=0 turns off both the file name and the page number, which the last two checks
    // rely on.
    WriteSettings("LineNumber=-3\r\nPrintOption=0\r\n");
    Write("doc.txt", "alpha\r\nbeta\r\n");
    const TResult r = Run({"--print-pdf", Path("out.pdf"), Path("doc.txt")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const QString text = Text(Path("out.pdf"));
    EXPECT_TRUE(text.contains("001: alpha")) << text.toStdString();
    EXPECT_TRUE(text.contains("002: beta"));
    EXPECT_FALSE(text.contains("doc.txt"));
    EXPECT_FALSE(text.contains("-1-"));
}

struct TTabCase {
    const char* Name;
    const char* Settings;
    const char* File;
    // The column Z must land in, counted from a in column 0; with a single character before the
    // tab this equals the tab size.
    int Expected;
};

class PrintPdfTabTest : public PrintPdfTest, public testing::WithParamInterface<TTabCase> {};

TEST_P(PrintPdfTabTest, TabSizeRule)
{
    WriteSettings(GetParam().Settings);
    Write(GetParam().File, "a\tZ\r\n");
    const TResult r = Run({"--print-pdf", Path("out.pdf"), Path(GetParam().File)});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // With tab size 4, Z starts 4 * 6 = 24 points to the right of a. Sizes one apart differ by 6
    // points, so the tolerance of 0.5 still tells them apart.
    const auto [a, z] = WordPair(Path("out.pdf"), "a", "Z");
    ASSERT_GE(a, 0);
    ASSERT_GE(z, 0);
    // A half-width cell of a 12-point font is 6 points wide.
    EXPECT_NEAR(z - a, GetParam().Expected * 6.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintPdfTabTest,
                         testing::Values(TTabCase{"extension_c_gives_4", "PrintOption=0\r\n", "x.c", 4},
                                         TTabCase{"extension_pas_gives_2", "PrintOption=0\r\n", "x.PAS", 2},
                                         TTabCase{"txt_gives_8", "PrintOption=0\r\n", "x.txt", 8},
                                         TTabCase{"default_ext_off_uses_tab_size",
                                                  "DefaultExt=False\r\nTabSize=3\r\nPrintOption=0\r\n", "x.c", 3}),
                         TRowName());

TEST_F(PrintPdfTest, RunsWithoutAnyDisplay)
{
    Write("doc.txt", "text\r\n");
    const TResult r = Run({"--print-pdf", Path("out.pdf"), Path("doc.txt")}, false);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Text(Path("out.pdf")).contains("text"));
}

struct TBadCase {
    const char* Name;
    // A bare "@" becomes the folder itself, which is how one case names a folder as the file to
    // print.
    QStringList Args; // "@" stands for the temporary folder
    const char* Settings;
    const char* Message;
};

class PrintPdfBadInputTest : public PrintPdfTest, public testing::WithParamInterface<TBadCase> {};

TEST_P(PrintPdfBadInputTest, FailsClearlyAndLeavesOutAlone)
{
    Write("doc.txt", "text\r\n");
    Write("empty.txt", "");
    // The old content is a marker: a run that truncates or replaces out.pdf before it fails is
    // caught by the comparison at the end.
    Write("out.pdf", "old");
    if (*GetParam().Settings != '\0')
        WriteSettings(GetParam().Settings);
    QStringList args;
    for (const QString& a : GetParam().Args)
        args << QString(a).replace("@", Dir.path());
    const TResult r = Run(args);
    // Any failure code will do here; other tests pin down 1 for an output that can't be written
    // and 2 for an input that is no regular file.
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find(GetParam().Message), std::string::npos) << r.Err;
    QFile out(Path("out.pdf"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("old"));
    // The three are doc.txt, empty.txt and out.pdf. A settings file isn't counted, as it lies in
    // the subfolder.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file left";
}

// Message is a fragment, so wording around it may change freely. The settings cases show that a
// bad value stops the run with an error instead of being replaced by a default. The last two have
// values that are valid in themselves but leave too little room on the page.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintPdfBadInputTest,
    testing::Values(TBadCase{"no_file", {"--print-pdf", "@/out.pdf"}, "", "OUT.pdf と FILE を指定してください"},
                    TBadCase{"no_out", {"--print-pdf"}, "", "OUT.pdf"},
                    TBadCase{"two_files", {"--print-pdf", "@/out.pdf", "@/doc.txt", "@/doc.txt"}, "", "FILE は一つだけです"},
                    TBadCase{"unknown_mode", {"--print-pdf", "@/out.pdf", "--mode", "hex", "@/doc.txt"}, "", "「hex」というモードはありません"},
                    TBadCase{"unknown_option", {"--print-pdf", "@/out.pdf", "--copies", "@/doc.txt"}, "", "というオプションはありません"},
                    TBadCase{"missing_file", {"--print-pdf", "@/out.pdf", "@/none.txt"}, "", "none.txt"},
                    TBadCase{"folder_as_file", {"--print-pdf", "@/out.pdf", "@"}, "", "通常のファイルではありません"},
                    TBadCase{"empty_file", {"--print-pdf", "@/out.pdf", "@/empty.txt"}, "", "印刷するものがありません"},
                    TBadCase{"partition_0", {"--print-pdf", "@/out.pdf", "@/doc.txt"}, "Partition=0\r\n", "Partition=0"},
                    TBadCase{"font_size_not_integer", {"--print-pdf", "@/out.pdf", "@/doc.txt"}, "FontSize=big\r\n", "FontSize=big"},
                    TBadCase{"line_number_9", {"--print-pdf", "@/out.pdf", "@/doc.txt"}, "LineNumber=9\r\n", "-8～8 の範囲にありません"},
                    TBadCase{"default_ext_not_boolean", {"--print-pdf", "@/out.pdf", "@/doc.txt"}, "DefaultExt=yes\r\n", "True でも False でもありません"},
                    TBadCase{"sixty_columns_narrower_than_a_character", {"--print-pdf", "@/out.pdf", "@/doc.txt"}, "Partition=60\r\n", "1段の幅"},
                    TBadCase{"thirty_columns_and_8_digit_line_numbers", {"--print-pdf", "@/out.pdf", "@/doc.txt"}, "Partition=30\r\nLineNumber=8\r\n", "行番号"}),
    TRowName());

// A proportional font: every printed row of a long line holds the longest
// run of whole characters that fits the page, as measured at the printer's
// resolution in that font.
TEST_F(PrintPdfTest, ProportionalFontRowsTakeTheLongestFit)
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "print_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    // Fonts can be registered only once the application exists. The widths below are measured in
    // this process, so it needs the same fonts as the program for its row breaks to agree.
    RegisterJapaneseFonts();
    const QString family = QString::fromUtf8("ＭＳ Ｐゴシック");
    WriteSettings("FontName=" + QByteArray::fromStdString(CodePage::FromQString(family)) +
                  "\r\nFontSize=12\r\nPrintOption=0\r\n");
    // Narrow and wide Latin letters are mixed with full-width and half-width kana, so where a row
    // breaks depends on measured widths and not on a count of characters.
    const std::string piece = CodePage::FromQString(QString::fromUtf8("iiあいのーっゃ漢字WWカタカナｶﾀｶﾅ。、「」ilmwです"));
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += piece;
    Write("doc.txt", QByteArray::fromStdString(line + "\r\n"));
    const TResult r = Run({"--print-pdf", Path("out.pdf"), Path("doc.txt")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;

    // The page of the first-start margins on the PDF printer's default paper.
    const auto printer = NewPdfPrinter(Path("unused.pdf"));
    const TPaperInfo info = GetPaperInfo(*printer);
    const TSheetGeometry g = SheetGeometry(info, 76, 76, 76, 92, 1, 32);
    TPrintCanvas canvas(info.LogPixelsY);
    canvas.SetFont(QFont(family, 12));
    // If the font were replaced by a fixed-pitch one, i and W would be equally wide and the test
    // would prove nothing about proportional text.
    ASSERT_NE(canvas.TextWidth(std::string_view("i")), canvas.TextWidth(std::string_view("W"))) << "a proportional font";
    QStringList expected;
    // Cuts the line greedily: LongestFit returns a length in bytes, which becomes one expected row
    // and is dropped from the front of rest. A fit of 0 would loop for ever, hence the ASSERT.
    // LongestFit takes a width, so one is added to g.W, the reverse of the avail - 1 that
    // CodePageRowTest puts in its rectangle.
    for (std::string_view rest = line; !rest.empty();) {
        const size_t fit = LongestFit(canvas, rest, g.W + 1, 8);
        ASSERT_GT(fit, 0u);
        expected << CodePage::ToQString(rest.substr(0, fit));
        rest.remove_prefix(fit);
    }
    // pdftotext ends each page with a form feed, which then stands before the first row of the
    // next page. A line holding only that counts as blank and is dropped; in the others the
    // character is removed so that the rows compare equal.
    QStringList rows = PopplerOut("pdftotext", {Path("out.pdf"), "-"}).split('\n');
    rows.removeIf([](const QString& s) { return s.trimmed().isEmpty(); });
    for (QString& s : rows)
        s.remove('\f');
    // The counts have to agree before the loop, which uses one index for both lists.
    ASSERT_EQ(expected.size(), rows.size()) << rows.join('\n').toStdString();
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(expected[i].toStdString(), rows[i].toStdString()) << "row " << i + 1;
}

TEST_F(PrintPdfTest, OutputInMissingFolderFails)
{
    Write("doc.txt", "text\r\n");
    const TResult r = Run({"--print-pdf", Path("no/such/out.pdf"), Path("doc.txt")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("書き込めません"), std::string::npos) << r.Err;
}

namespace {

// Runs kobaru --print-pdf with arguments that are bytes, as a shell passes
// them (QProcess would take them for text), in the folder `cwd`.
int RunWithBytes(const std::vector<std::string>& args, const std::string& configDir, std::string& err)
{
    char errName[] = "/tmp/kobaru-print-err-XXXXXX";
    // Standard error goes to a file rather than a pipe, so the child can't block on a full pipe
    // while the parent only waits for it to end.
    const int e = ::mkstemp(errName);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(e, 2);
        ::setenv("KOBARU_CONFIG_DIR", configDir.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A job that blocks on its input is killed rather than waited for.
        ::alarm(60);
        // execv takes pointers to non-const char, so the arguments are copied into strings whose
        // data() is writable and null-terminated. The copy must outlive the call, as argv holds
        // only pointers into it.
        std::vector<std::string> copy = args;
        std::vector<char*> argv{const_cast<char*>(KOBARU_EXECUTABLE)};
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(KOBARU_EXECUTABLE, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    err.clear();
    // Parent and child share one file offset, because the descriptor was inherited through fork.
    // The child's writing leaves it at the end, so without the rewind the first read would find
    // nothing.
    char chunk[4096];
    ssize_t n;
    ::lseek(e, 0, SEEK_SET);
    while ((n = ::read(e, chunk, sizeof chunk)) > 0)
        err.append(chunk, static_cast<size_t>(n));
    ::close(e);
    ::unlink(errName);
    // A child killed by a signal, the alarm's included, gives -1, and one whose execv failed gives
    // 127. Neither can be mistaken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns raw byte names, hidden files and subfolders included, so names that are no valid text
// can be compared. They are sorted because readdir promises no order. A folder that can't be
// opened gives an empty list.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(d))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FolderOf(const QTemporaryDir& dir)
{
    return QFile::encodeName(dir.path()).toStdString();
}

} // namespace

// An output name that is a FIFO, a socket or a link to a device is left as
// it is: the PDF never takes its place, and nothing blocks.
TEST_F(PrintPdfTest, OutputThatIsNoRegularFileIsLeftAlone)
{
    Write("doc.txt", "text\r\n");
    const std::string folder = FolderOf(Dir);
    struct Case {
        const char* name;
        std::string out;
        // An ASSERT or GTEST_SKIP inside one of these lambdas returns from the lambda only, so the
        // loop must look at the test's state afterwards.
        std::function<void(const std::string&)> make;
        mode_t type;
    } cases[] = {
        {"a FIFO", folder + "/fifo.pdf", [](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0644)); },
         S_IFIFO},
        {"a socket", folder + "/socket.pdf",
         [](const std::string& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             // sun_path is a short fixed array, and a long temporary folder could overflow it. The
             // strict comparison leaves room for the terminating null.
             ASSERT_LT(p.size(), sizeof addr.sun_path);
             std::strcpy(addr.sun_path, p.c_str());
             // bind() creates the socket's name in the folder, and the name stays there after the
             // descriptor is closed.
             ASSERT_EQ(0, ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
             ::close(s);
         },
         S_IFSOCK},
        // A device of the test's own, never one of the system's: a program
        // that replaced it would otherwise break the machine it runs on.
        {"a link to a copy of /dev/null", folder + "/null.pdf",
         [&](const std::string& p) {
             ASSERT_EQ(0, ::symlink((folder + "/null").c_str(), p.c_str()));
             // Making a device node normally needs privileges, so an ordinary user's run is
             // skipped here. This case stands last so that the FIFO and the socket have been
             // checked by then.
             if (::mknod((folder + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                 GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
         },
         S_IFCHR},
    };
    for (const Case& c : cases) {
        c.make(c.out);
        if (testing::Test::IsSkipped())
            return;
        std::string err;
        EXPECT_NE(0, RunWithBytes({"--print-pdf", c.out, folder + "/doc.txt"}, folder + "/config", err)) << c.name;
        EXPECT_NE(std::string::npos, err.find("通常のファイルではありません")) << c.name << ": " << err;
        struct stat st {};
        // stat follows links, so for null.pdf it reports the device behind it. Had a PDF taken the
        // link's place, the type would be that of a regular file. The mask S_IFMT leaves out the
        // permission bits.
        ASSERT_EQ(0, ::stat(c.out.c_str(), &st)) << c.name;
        EXPECT_EQ(c.type, st.st_mode & S_IFMT) << c.name << " is no longer what it was";
    }
    std::vector<std::string> left = NamesIn(folder);
    // The config folder is dropped from the list if it is there, so the test doesn't depend on
    // whether a run creates it.
    left.erase(std::remove(left.begin(), left.end(), "config"), left.end());
    EXPECT_EQ((std::vector<std::string>{"doc.txt", "fifo.pdf", "null", "null.pdf", "socket.pdf"}), left)
        << "no temporary file is left beside them";
}

// Only a regular file is printed; a FIFO named as the file is refused at once
// (the test's alarm kills a run that waits for a writer).
TEST_F(PrintPdfTest, InputThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    const std::string folder = FolderOf(Dir);
    ASSERT_EQ(0, ::mkfifo((folder + "/in.fifo").c_str(), 0644));
    // Each would hang a careless reader in its own way: opening the FIFO waits for a writer that
    // never comes, and /dev/zero never reaches an end.
    for (const std::string& in : {folder + "/in.fifo", std::string("/dev/zero")}) {
        std::string err;
        // The exact code matters: a run killed by the alarm returns -1 and so fails this check.
        EXPECT_EQ(2, RunWithBytes({"--print-pdf", folder + "/out.pdf", in}, folder + "/config", err)) << in;
        EXPECT_NE(std::string::npos, err.find("通常のファイルではありません")) << in << ": " << err;
    }
    EXPECT_FALSE(QFile::exists(Path("out.pdf")));
}

// Names are bytes: a name that is no valid UTF-8 reaches open() and the PDF's
// name unchanged, in the file's name and in the folder's, and after "--" a
// name may begin with "-".
TEST_F(PrintPdfTest, NamesThatAreNoUtf8StayAsTheyAre)
{
    const std::string folder = FolderOf(Dir);
    // The byte E9 opens a three-byte sequence in UTF-8, so standing last in the name it makes the
    // name invalid.
    const std::string sub = folder + "/caf\xE9";
    ASSERT_EQ(0, ::mkdir(sub.c_str(), 0755));
    const std::string in = sub + "/-\xFF\xFEin.txt";
    const std::string out = sub + "/\x82\xA0\xE9.pdf";
    // Qt cannot remove what it cannot name.
    struct TCleanUp {
        std::string in, out, sub;
        // Runs on an early return from an ASSERT too, and before the fixture's Dir is destroyed,
        // so Dir can then remove its folder. The files go first because rmdir only removes an
        // empty folder.
        ~TCleanUp()
        {
            ::unlink(in.c_str());
            ::unlink(out.c_str());
            ::rmdir(sub.c_str());
        }
    } cleanUp{in, out, sub};
    {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the program reads the file.
        std::ofstream(in, std::ios::binary) << "bytes\r\n";
    }
    std::string err;
    ASSERT_EQ(0, RunWithBytes({"--print-pdf", out, "--", in}, folder + "/config", err)) << err;
    // Strings compare as unsigned bytes, so "-" (2D) sorts before 82. The exact list also shows
    // that no temporary file stays beside the PDF.
    EXPECT_EQ((std::vector<std::string>{"-\xFF\xFEin.txt", "\x82\xA0\xE9.pdf"}), NamesIn(sub));
    std::ifstream pdf(out, std::ios::binary);
    // If the file is missing or shorter than four bytes, the nulls that remain make the comparison
    // fail.
    std::string head(4, '\0');
    pdf.read(head.data(), 4);
    EXPECT_EQ("%PDF", head);
}
