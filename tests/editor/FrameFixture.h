// What the tests of the main window share: the modal questions answered by
// a script, a window that records the copies of the program it would start,
// and keys given as a user gives them, to the widget that has the focus.
#pragma once

#include "config/Param.h"
#include "config/SettingKeys.h"
#include "config/SettingsLocation.h"
#include "editor/Frame.h"
#include "editor/Key.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

// One question as the program put it, with the answer Enter would give.
struct TQuestion {
    QString Text;
    TMsgKind Kind;
    TMsgButtons Buttons;
    int Default;
};

// Answers the questions, the input box and the file dialogs from queues and
// records every question. A question nobody scripted an answer for gets
// what Unscripted says.
class TScriptedDialogs : public TDialogs {
public:
    enum TUnscripted {
        // The answer of the default button, as when the user presses Enter.
        DefaultButton,
        // A test failure: the test expects no question beyond its script.
        Failure,
    };

    explicit TScriptedDialogs(TUnscripted unscripted = DefaultButton) : Unscripted(unscripted) {}

    TUnscripted Unscripted;
    std::deque<int> Answers;
    std::deque<QString> Inputs;
    std::deque<QString> Files;
    std::vector<TQuestion> Asked;
    // What the last save dialog was opened with.
    QString ProposedFolder, ProposedName;
    int ProposedFilter = 0;

    int MessageBox(QWidget*, const QString& text, const QString&, TMsgKind kind, TMsgButtons buttons) override
    {
        Asked.push_back({text, kind, buttons, DefaultAnswer(buttons)});
        if (!Answers.empty()) {
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        }
        if (Unscripted == DefaultButton)
            return DefaultAnswer(buttons);
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return buttons == mbOK ? mrOk : mrCancel;
    }
    bool InputQuery(QWidget*, const QString&, const QString&, QString& value) override { return Next(Inputs, value); }
    bool OpenFileName(QWidget*, const QString&, const QString&, int&, QString& fileName) override
    {
        return Next(Files, fileName);
    }
    bool SaveFileName(QWidget*, const QString& folder, const QString& proposal, const QString&, int& filterIndex,
                      QString& fileName) override
    {
        ProposedFolder = folder;
        ProposedName = proposal;
        ProposedFilter = filterIndex;
        return Next(Files, fileName);
    }

    // Progress windows: the captions of those begun, and the step after
    // which the user presses キャンセル (-1: never).
    std::vector<QString> Progressed;
    int64_t CancelAfterSteps = -1;
    int64_t Steps = 0;
    class TScriptedProgress : public TProgress {
    public:
        explicit TScriptedProgress(TScriptedDialogs& owner) : FOwner(owner) {}
        bool Step(int64_t, int64_t) override
        {
            ++FOwner.Steps;
            return FOwner.CancelAfterSteps < 0 || FOwner.Steps <= FOwner.CancelAfterSteps;
        }

    private:
        TScriptedDialogs& FOwner;
    };
    std::unique_ptr<TProgress> BeginProgress(QWidget*, const QString& caption, const QString&) override
    {
        Progressed.push_back(caption);
        return std::make_unique<TScriptedProgress>(*this);
    }

    // The texts of the questions asked so far.
    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const TQuestion& q : Asked)
            texts.push_back(q.Text);
        return texts;
    }

    // The questions since the last call, as UTF-8 texts (so that a failure
    // prints them).
    std::vector<std::string> TakeAsked()
    {
        std::vector<std::string> texts;
        for (const TQuestion& q : Asked)
            texts.push_back(q.Text.toStdString());
        Asked.clear();
        return texts;
    }

private:
    // An empty queue is the user cancelling the dialog.
    static bool Next(std::deque<QString>& queue, QString& value)
    {
        if (queue.empty())
            return false;
        value = queue.front();
        queue.pop_front();
        return true;
    }
};

// The main window with the copies of the program it would start recorded
// instead of started; with NoLaunch, starting one is a test failure.
class TTestFrame : public TFrameForm {
public:
    std::vector<std::vector<std::string>> Launched;
    bool NoLaunch = false;

    void LaunchInstance(const std::vector<std::string>& arguments) override
    {
        if (NoLaunch)
            ADD_FAILURE() << "no other copy is started";
        Launched.push_back(arguments);
    }
};

// A new empty folder of the test's own under the temporary folder, named
// after prefix; empty when none could be made.
inline std::filesystem::path NewTestFolder(const std::string& prefix)
{
    std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    const char* made = ::mkdtemp(name.data());
    EXPECT_NE(nullptr, made) << "no folder " << name;
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

// A window started after this one has the first-start settings, whatever
// an earlier test of the same process saved.
inline void RemoveSavedSettings()
{
    std::filesystem::remove(SettingsFolder() + "/" + SettingsFileName());
}

// A complete settings file with the first-start values but for the given
// keys, as a window started next reads it.
inline void WriteSettings(const std::map<std::string, std::string>& values = {})
{
    std::string text = std::string(SettingsBanner) + "\r\n";
    for (const TSettingKey& key : SettingKeys) {
        const auto given = values.find(std::string(key.Name));
        std::string value = given != values.end() ? given->second : std::string(key.FirstValue);
        if (value.empty())
            value = std::string(1, TParameter::EmptyMarker);
        text += std::string(key.Name) + "=" + value + "\r\n";
    }
    SaveFileSafely(SettingsFolder() + "/" + SettingsFileName(), text);
}

// Settings changed in the file the running copies share, as another copy
// changes them, and taken in the way the window takes them when the user
// comes back to it. The file starts from what the window holds now.
inline void ChangeSharedSettings(TFrameForm& f, const std::function<void(TParameter&)>& change)
{
    TParameter shared;
    shared.SetDir(f.Settings().Dir());
    shared.SetFileName(f.Settings().FileName());
    ASSERT_FALSE(shared.FullName().empty()) << "the window keeps no settings file";
    for (const std::string& line : f.Settings().Lines())
        shared.Add(line);
    change(shared);
    shared.Save();
    // Past its first activation, an activated window reads the file again.
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
        app->Tag = 1;
    f.AppActivate();
}
inline void SetSharedInteger(TFrameForm& f, std::string_view name, int32_t value)
{
    ChangeSharedSettings(f, [&](TParameter& s) { s.WriteInteger(name, value); });
}
inline void SetSharedBool(TFrameForm& f, std::string_view name, bool value)
{
    ChangeSharedSettings(f, [&](TParameter& s) { s.WriteBool(name, value); });
}
inline void SetSharedString(TFrameForm& f, std::string_view name, std::string_view value)
{
    ChangeSharedSettings(f, [&](TParameter& s) { s.WriteString(name, value); });
}

// The block rules as the command line gives them: count as /N takes it,
// size in bytes as /S takes it in KB (1 to 256).
inline std::vector<std::string> BlockRuleSwitches(int32_t count, int32_t size)
{
    EXPECT_TRUE(size % 1024 == 0 && size >= 1024 && size <= 256 * 1024) << "no /S switch gives " << size << " bytes";
    return {"/N" + std::to_string(count), "/S" + std::to_string(size / 1024)};
}

// Block k shown, reached block by block with the window's own movement, as
// the edge keys reach it.
inline void GoToBlock(TFrameForm& f, int32_t k)
{
    while (f.Document().BlockIndex() < k && f.NextBlock()) {
    }
    while (f.Document().BlockIndex() > k && f.PrevBlock()) {
    }
    ASSERT_EQ(k, f.Document().BlockIndex()) << "the document has no block " << k;
}

// A menu command of the window, by its object name; a failure when the
// window has none of that name.
inline QAction* Action(const TFrameForm& f, const char* name)
{
    QAction* action = f.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, action) << "no command " << name;
    return action;
}

// The window that lists the main keys (F2).
inline TKeyForm* KeyCommandsWindow(const TFrameForm& f)
{
    TKeyForm* form = f.findChild<TKeyForm*>(QStringLiteral("KeyForm"));
    EXPECT_NE(nullptr, form) << "no key command window";
    return form;
}

// Shows the window and waits until it is the active one, as the program's
// window is when the user starts typing.
inline void ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();
}

// A key pressed times over, each to the widget that has the focus then.
inline void FocusKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(nullptr, w) << "no widget has the focus";
        QTest::keyClick(w, static_cast<Qt::Key>(key), modifiers);
    }
}

// A menu command as the keys give it: Alt and the menu's letter to the
// focused widget, then the item's letter in the menu that opened.
inline void FocusMenu(Qt::Key menu, char item)
{
    FocusKey(menu, Qt::AltModifier);
    QApplication::processEvents();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(nullptr, popup) << "the menu did not open";
    QTest::keyClick(popup, item);
    QApplication::processEvents();
}

// Characters typed into the widget that has the focus.
inline void FocusType(const char* text)
{
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(nullptr, w) << "no widget has the focus";
    QTest::keyClicks(w, text);
}

// What a test of the main window begins and ends with: a folder of its own,
// the first-start settings and the scripted dialogs installed; at its end
// the window closed, the real dialogs back and the folder gone.
template <class TDialogsType = TScriptedDialogs, class TBase = testing::Test>
class TFrameTest : public TBase {
protected:
    explicit TFrameTest(std::string folderPrefix) : FFolderPrefix(std::move(folderPrefix)) {}

    void SetUp() override
    {
        dir = NewTestFolder(FFolderPrefix);
        RemoveSavedSettings();
        TDialogs::SetCurrent(&dialogs);
    }
    void TearDown() override
    {
        frame.reset();
        TDialogs::SetCurrent(nullptr);
        std::filesystem::remove_all(dir);
    }

    // A file of the test's folder with these bytes; gives its path.
    std::string File(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    // The window as the program starts it from a command line, shown and
    // active; with noLaunch set, a window that starts another copy fails
    // the test.
    TTestFrame& Start(std::vector<std::string> args = {})
    {
        frame.reset();
        frame = std::make_unique<TTestFrame>();
        frame->NoLaunch = noLaunch;
        frame->SetArguments(std::move(args));
        ShowActive(*frame);
        return *frame;
    }

    std::filesystem::path dir;
    TDialogsType dialogs;
    std::unique_ptr<TTestFrame> frame;
    bool noLaunch = false;

private:
    std::string FFolderPrefix;
};
