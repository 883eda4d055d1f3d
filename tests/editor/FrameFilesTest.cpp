// Files on disk as the user meets them through the shown main window: special
// files, saves killed half-way, and files that change under the program.
// Commands go through the menu keys to the focused widget, questions through
// the dialogs seam.
#include "DocumentBytes.h"
#include "FrameFixture.h"
#include "editor/Frame.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/KillPoints.h"
#include "platform/RichEdit.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <mutex>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Opens the FIFO for writing once the time is up, so that a reader stuck on
// it gets its end and the test fails instead of hanging.
class TFifoWatchdog {
public:
    explicit TFifoWatchdog(std::string fifo)
        : FFifo(std::move(fifo)), FThread([this] {
              std::unique_lock lock(FMutex);
              if (FDone.wait_for(lock, std::chrono::seconds(5), [this] { return FStop; }))
                  return;
              while (!FStop) {
                  const int fd = ::open(FFifo.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      Released = true;
                      ::close(fd);
                  }
                  FDone.wait_for(lock, std::chrono::milliseconds(20), [this] { return FStop; });
              }
          })
    {
    }
    ~TFifoWatchdog()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    std::atomic<bool> Released = false;

private:
    std::string FFifo;
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FStop = false;
    std::thread FThread;
};

class FrameFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        dir = FTemp.path().toStdString();
        RemoveSavedSettings();
        TDialogs::SetCurrent(&dialogs);
    }
    void TearDown() override
    {
        frame.reset();
        TDialogs::SetCurrent(nullptr);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string p = Path(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }

    // The program started with a command line, its window shown and active.
    TTestFrame& Start(std::vector<std::string> args = {})
    {
        frame.reset();
        frame = std::make_unique<TTestFrame>();
        frame->SetArguments(std::move(args));
        ShowActive(*frame);
        return *frame;
    }

    static void Type(const char* text) { FocusType(text); }

    static void Menu(Qt::Key menu, char item) { FocusMenu(menu, item); }
    static void Save() { Menu(Qt::Key_F, 'S'); }
    static void SaveAs() { Menu(Qt::Key_F, 'A'); }
    static void DocumentStart() { Menu(Qt::Key_S, 'T'); }
    static void DocumentEnd() { Menu(Qt::Key_S, 'D'); }

    std::string Document() const { return BlocksJoined(frame->Document()); }
    std::string Status(int i) const { return frame->StatusPanel(i).text().toStdString(); }

    static mode_t Kind(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
        return st.st_mode & S_IFMT;
    }

    std::string dir;
    TScriptedDialogs dialogs;
    std::unique_ptr<TTestFrame> frame;

private:
    QTemporaryDir FTemp;
};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A kind of special file and how to make one under a name; false when this
// machine does not allow it (a device node needs root).
struct TSpecial {
    const char* name;
    std::function<bool(const std::string&)> make;
};

int BindSocket(const std::string& path)
{
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (sock < 0 || path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

std::vector<int> Sockets;

const TSpecial Specials[] = {
    {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
    {"character device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
    {"socket",
     [](const std::string& p) {
         const int s = BindSocket(p);
         if (s >= 0)
             Sockets.push_back(s);
         return s >= 0;
     }},
};

} // namespace

// A FIFO, a device or a socket named on the command line: the window comes
// up at once and says why the name cannot be opened; nothing waits on it.
TEST_F(FrameFiles, SpecialFilesOnTheCommandLineAreRefusedAtOnce)
{
    struct TCase {
        const char* name;
        std::string path;
    };
    const std::string fifo = Path("fifo"), socket = Path("socket"), link = Path("null");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const int sock = BindSocket(socket);
    ASSERT_LE(0, sock);
    ASSERT_EQ(0, ::symlink("/dev/null", link.c_str()));
    const TCase cases[] = {
        {"FIFO", fifo}, {"/dev/null", "/dev/null"}, {"link to /dev/null", link}, {"socket", socket}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFifoWatchdog watchdog(fifo);
        const mode_t kind = Kind(c.path);
        Start({c.path});
        EXPECT_FALSE(watchdog.Released) << "the start-up waited on the FIFO";
        ASSERT_EQ(1u, dialogs.Asked.size());
        const TQuestion asked = dialogs.Asked.front();
        EXPECT_TRUE(Contains(asked.Text.toStdString(), c.path)) << asked.Text.toStdString();
        EXPECT_TRUE(Contains(asked.Text.toStdString(), "開けるのは通常のファイルだけです")) << asked.Text.toStdString();
        EXPECT_EQ("", frame->Document().FileName()) << "the window holds no document of that name";
        EXPECT_EQ(kind, Kind(c.path));
        dialogs.TakeAsked();
    }
    ::close(sock);
}

// A document whose name comes to stand for a FIFO, a device or a socket,
// and Save As onto one: the save is refused with a message, the special file
// stays what it was and the document keeps its changes.
TEST_F(FrameFiles, SavingNeverReplacesASpecialFile)
{
    for (const TSpecial& s : Specials) {
        SCOPED_TRACE(s.name);
        const std::string name = File("doc.txt", "old"), other = Path("other");
        Start({name});
        Type("new ");
        ASSERT_EQ(0, ::unlink(name.c_str()));
        if (!s.make(name)) {
            std::cout << "no " << s.name << " can be made here\n";
            continue;
        }
        const mode_t kind = Kind(name);
        dialogs.TakeAsked();
        Save();
        // Whatever else is asked first, the last word is the refusal.
        std::vector<std::string> asked = dialogs.TakeAsked();
        ASSERT_FALSE(asked.empty());
        EXPECT_TRUE(Contains(asked.back(), name) && Contains(asked.back(), "書き込み先にできません"))
            << asked.back();
        EXPECT_EQ(kind, Kind(name)) << "Save replaced it";
        EXPECT_EQ("変更あり", Status(2));

        ASSERT_TRUE(s.make(other));
        dialogs.Files.push_back(Q(other));
        dialogs.Answers.push_back(mrYes); // it exists: overwrite it
        SaveAs();
        asked = dialogs.TakeAsked();
        ASSERT_EQ(2u, asked.size());
        EXPECT_TRUE(Contains(asked[1], other) && Contains(asked[1], "書き込み先にできません"))
            << asked[1];
        EXPECT_EQ(kind, Kind(other)) << "Save As replaced it";
        EXPECT_EQ(name, frame->Document().FileName());
        frame.reset();
        fs::remove(name);
        fs::remove(other);
        EXPECT_TRUE(fs::is_empty(dir)) << "a refused save leaves nothing behind";
    }
    for (const int s : Sockets)
        ::close(s);
    Sockets.clear();
}

// A save of a hard-linked file killed at any moment: opening the file again
// shows the whole old or the whole new content, or offers the complete new
// content the save left beside it. Yes opens it as a changed document; No
// opens the file as it is and leaves the copy until the file is saved.
TEST_F(FrameFiles, AKilledSaveIsOfferedTheNextTimeTheFileIsOpened)
{
    std::mt19937 rng(8);
    std::string old(150000, '\0'), fresh(200000, '\0');
    for (std::string* s : {&old, &fresh})
        for (size_t i = 0; i < s->size(); ++i)
            (*s)[i] = i % 70 == 69 ? '\n' : static_cast<char>('a' + rng() % 26);
    const std::string name = Path("doc.txt"), other = Path("link.txt");
    const std::string copy = UnfinishedSaveName(name);
    int offered = 0;
    for (int n = 1;; n += 3) {
        File("doc.txt", old);
        if (!fs::exists(other)) {
            ASSERT_EQ(0, ::link(name.c_str(), other.c_str()));
        }
        fs::remove(copy);
        const KillPoints::TOutcome outcome = KillPoints::RunKilledAt(n, [&] { SaveFileSafely(name, fresh); });
        ASSERT_NE(KillPoints::TOutcome::Failed, outcome) << "at stop " << n;
        if (outcome == KillPoints::TOutcome::Finished)
            break;
        const std::string onDisk = ReadFileBytes(name);
        const int answer = offered % 2 == 0 ? mrYes : mrNo;
        dialogs.Answers.push_back(answer);
        Start({name});
        std::vector<TQuestion> asked = dialogs.Asked;
        dialogs.Asked.clear();
        if (asked.empty()) {
            dialogs.Answers.clear();
            EXPECT_TRUE(Document() == old || Document() == fresh) << "a torn file opened without a word at stop " << n;
            continue;
        }
        ++offered;
        SCOPED_TRACE((answer == mrYes ? "Yes at stop " : "No at stop ") + std::to_string(n));
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(mbYesNo, asked[0].Buttons);
        EXPECT_TRUE(Contains(asked[0].Text.toStdString(), name) && Contains(asked[0].Text.toStdString(), copy)) << asked[0].Text.toStdString();
        EXPECT_EQ(name, frame->Document().FileName());
        if (answer == mrYes) {
            EXPECT_TRUE(Document() == fresh) << "the offered content is not what the save wrote";
            EXPECT_EQ("変更あり", Status(2));
        } else {
            EXPECT_TRUE(Document() == onDisk) << "the file is shown as it is";
            EXPECT_EQ("", Status(2));
            EXPECT_TRUE(fs::exists(copy));
        }
        Save();
        EXPECT_EQ(std::vector<std::string>{}, dialogs.TakeAsked());
        const std::string saved = answer == mrYes ? fresh : onDisk;
        EXPECT_TRUE(ReadFileBytes(name) == saved);
        EXPECT_TRUE(ReadFileBytes(other) == saved) << "the links were split";
        EXPECT_FALSE(fs::exists(copy)) << "the copy stays after a finished save";
    }
    EXPECT_GE(offered, 3) << "no kill fell where the copy is needed";
    const std::vector<std::string> expected = {".doc.txt.kobaru-new", ".doc.txt.kobaru-save", "doc.txt", "link.txt"};
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(expected.end(), std::find(expected.begin(), expected.end(), entry.path().filename().string()))
            << entry.path() << " piled up";
}

// A file the user may not write is replaced only after a question whose
// default answer, No, keeps it.
TEST_F(FrameFiles, AWriteProtectedFileIsReplacedOnlyAfterYes)
{
    const std::string name = File("locked.txt", "old");
    ASSERT_EQ(0, ::chmod(name.c_str(), 0444));
    Start({name});
    Type("new ");
    Save();
    ASSERT_EQ(1u, dialogs.Asked.size());
    EXPECT_EQ(name + " は書き込みが禁止されています。\r\n\r\n上書きしますか ?", dialogs.Asked[0].Text.toStdString());
    EXPECT_EQ(mbYesNoDefaultNo, dialogs.Asked[0].Buttons);
    EXPECT_EQ("old", ReadFileBytes(name)) << "the default answer replaced it";
    EXPECT_EQ("変更あり", Status(2));
    dialogs.TakeAsked();

    dialogs.Answers.push_back(mrYes);
    Save();
    EXPECT_EQ(1u, dialogs.TakeAsked().size());
    EXPECT_EQ("new old", ReadFileBytes(name));
    EXPECT_EQ("", Status(2));
    struct stat st {};
    ASSERT_EQ(0, ::stat(name.c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 07777) << "it stays write-protected";

    // Save As onto another write-protected file asks both questions.
    const std::string target = File("other.txt", "other");
    ASSERT_EQ(0, ::chmod(target.c_str(), 0400));
    dialogs.Files.push_back(Q(target));
    dialogs.Answers.push_back(mrYes); // it exists
    SaveAs();
    const std::vector<std::string> asked = dialogs.TakeAsked();
    ASSERT_EQ(2u, asked.size());
    EXPECT_TRUE(Contains(asked[1], "書き込みが禁止")) << asked[1];
    EXPECT_EQ("other", ReadFileBytes(target));
    EXPECT_EQ(name, frame->Document().FileName());

    // The real message box: Enter presses its default button, いいえ.
    Type("more ");
    TDialogs::SetCurrent(nullptr);
    QString seenText, seenDefault;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seenText = box->text();
        seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start(10);
    Save();
    TDialogs::SetCurrent(&dialogs);
    EXPECT_EQ(name + " は書き込みが禁止されています。\r\n\r\n上書きしますか ?", seenText.toStdString());
    EXPECT_EQ("いいえ", seenDefault.toStdString());
    EXPECT_EQ("new old", ReadFileBytes(name));
}

// Someone else writes the file after it was opened, keeping its size and
// setting its modification time back, or puts another file of the same size
// and time under its name: Save notices and asks.
TEST_F(FrameFiles, ARewriteThatKeepsSizeAndTimeIsNoticed)
{
    struct TCase {
        const char* name;
        bool rename;
    } cases[] = {{"rewritten in place", false}, {"replaced by another file", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = File("doc.txt", "abcdef");
        struct stat before {};
        ASSERT_EQ(0, ::stat(name.c_str(), &before));
        Start({name});
        Type("X");
        // The change lands at least a tick of the clock later.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string written = c.rename ? File("new.txt", "ghijkl") : File("doc.txt", "ghijkl");
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, written.c_str(), times, 0));
        if (c.rename)
            fs::rename(written, name);
        dialogs.Answers.push_back(mrNo);
        Save();
        const std::vector<std::string> asked = dialogs.TakeAsked();
        ASSERT_EQ(1u, asked.size());
        EXPECT_TRUE(Contains(asked[0], "他のプログラムによって変更されています")) << asked[0];
        EXPECT_EQ("ghijkl", ReadFileBytes(name));
        EXPECT_EQ("変更あり", Status(2));
    }
}

namespace {

// The questions scripted, the save dialog the real one.
class TRealSaveDialog : public TScriptedDialogs {
public:
    bool SaveFileName(QWidget* parent, const QString& folder, const QString& proposal, const QString& filter,
                      int& filterIndex, QString& fileName) override
    {
        return TDialogs::SaveFileName(parent, folder, proposal, filter, filterIndex, fileName);
    }
};

// What the save dialog showed when it came up, and whether Enter closed it.
struct TSaveDialogSeen {
    QString Name, Filter, Folder;
    bool Seen = false;
    bool StayedOpen = false;
};

// Reads the real save dialog as it comes up and presses Enter on the widget
// that has the focus in it; a dialog still open after that is cancelled.
class TSaveDialogWatcher {
public:
    TSaveDialogWatcher()
    {
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (Seen.Seen) {
                Seen.StayedOpen = true;
                dialog->reject();
                return;
            }
            // The keys go where the user's go once the dialog has the focus.
            QWidget* focused = QApplication::focusWidget();
            if ((!focused || focused->window() != dialog) && ++FWaited < 100)
                return;
            Seen.Seen = true;
            if (const auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                Seen.Name = edit->text();
            Seen.Filter = dialog->selectedNameFilter();
            Seen.Folder = dialog->directory().absolutePath();
            QTest::keyClick(focused ? focused : dialog, Qt::Key_Return);
        });
        FPoll.start(20);
    }
    TSaveDialogSeen Seen;

private:
    QTimer FPoll;
    int FWaited = 0;
};

} // namespace

// The real save dialog proposes the document's own name, or 無題 with the
// remembered filter's extension for an untitled one, in the folder it
// belongs to; Enter saves under exactly that name.
TEST_F(FrameFiles, SaveAsProposesTheNameAndEnterSavesUnderIt)
{
    const QString textFilter = QString::fromUtf8("ﾃｷｽﾄ文書(*.txt)");
    const QString allFilter = QString::fromUtf8("全てのﾌｧｲﾙ(*.*)");
    struct TCase {
        const char* name;
        const char* document; // empty: untitled
        int saveFilter;
        const char* proposed;
        QString filter;
    } cases[] = {
        {"untitled, all files remembered", "", 2, "無題.bin", allFilter},
        {"untitled, text remembered", "", 1, "無題.txt", textFilter},
        {"picture", "pic.png", 2, "pic.png", allFilter},
        {"upper-case text extension", "note.TXT", 2, "note.TXT", textFilter},
        {"no extension", "README", 1, "README", allFilter},
    };
    TRealSaveDialog real;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool untitled = *c.document == 0;
        Start(untitled ? std::vector<std::string>{} : std::vector<std::string>{File(c.document, "old")});
        TDialogs::SetCurrent(&real);
        SetSharedString(*frame, "SaveDir", dir);
        SetSharedInteger(*frame, "SaveFilter", c.saveFilter);
        Type("new ");
        real.Answers.push_back(mrYes); // a named document's file exists: overwrite it
        TSaveDialogWatcher watcher;
        SaveAs();
        const TSaveDialogSeen seen = watcher.Seen;
        ASSERT_TRUE(seen.Seen) << "no save dialog came up";
        EXPECT_EQ(c.proposed, seen.Name.toStdString());
        EXPECT_EQ(c.filter.toStdString(), seen.Filter.toStdString());
        EXPECT_EQ(dir, seen.Folder.toStdString());
        EXPECT_FALSE(seen.StayedOpen) << "Enter did not save";
        const std::string target = Path(c.proposed);
        EXPECT_EQ(target, frame->Document().FileName());
        EXPECT_EQ(untitled ? "new " : "new old", fs::exists(target) ? ReadFileBytes(target) : "(no file)");
        EXPECT_EQ(untitled ? 0u : 1u, real.Asked.size()) << "only overwriting the document's own file is asked";
        real.Asked.clear();
        real.Answers.clear();
        TDialogs::SetCurrent(&dialogs);
        frame.reset();
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string(), c.proposed) << "saved under another name";
        fs::remove(target);
    }
}

// A file held only in part would say so when it opens and in the status bar;
// the blocks cover every file whole now, big or cut by a bound on the blocks
// held, so nothing is said on any block or after a save.
TEST_F(FrameFiles, APartlyHeldFileSaysSoWhenOpenedAndInTheStatusBar)
{
    struct TCase {
        const char* name;
        size_t size;
        std::vector<std::string> switches;
        const char* held; // KB; empty: held whole
        const char* whole;
    } cases[] = {
        // Every file is held whole now: its blocks cover all of it.
        {"over 1 MB", 1048576 + 300000, {}, "", ""},
        {"more than two blocks held at most", 40000, {"/N2"}, "", ""},
        {"1 MB exactly", 1048576, {}, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes(c.size, 'a');
        for (size_t i = 63; i < bytes.size(); i += 64)
            bytes[i] = '\n';
        const std::string name = File("big.txt", bytes);
        std::vector<std::string> args = c.switches;
        args.push_back(name);
        Start(args);
        const std::vector<TQuestion> asked = dialogs.Asked;
        dialogs.Asked.clear();
        const bool partly = *c.held != 0;
        const std::string notice = partly ? std::string("読込 ") + c.held + "/" + c.whole + " KB" : "";
        if (!partly) {
            EXPECT_EQ(0u, asked.size());
        } else {
            ASSERT_EQ(1u, asked.size());
            EXPECT_EQ(mbOK, asked[0].Buttons);
            EXPECT_EQ("注意!! ファイル " + name + " は " + c.whole + " KB あるため、\r\n先頭の " + c.held +
                          " KB だけを読み込みました。\r\n\r\n読み込まなかった部分は表示も編集もできませんが、\r\n"
                          "保存するときはそのまま書き込まれます。",
                      asked[0].Text.toStdString());
        }
        EXPECT_EQ(notice, Status(8)) << "at the start";
        FocusKey(Qt::Key_Down, Qt::NoModifier, 3);
        EXPECT_EQ(notice, Status(8)) << "after the caret moved";
        DocumentEnd();
        EXPECT_EQ(frame->Document().BlockCount() - 1, frame->Document().BlockIndex());
        EXPECT_EQ(notice, Status(8)) << "on the last block";
        Type("x");
        Save();
        EXPECT_EQ(std::vector<std::string>{}, dialogs.TakeAsked());
        EXPECT_EQ(c.size + 1, fs::file_size(name)) << "saved whole";
        FocusKey(Qt::Key_Left);
        EXPECT_EQ(notice, Status(8)) << "after the save";
        frame.reset();
    }
}
