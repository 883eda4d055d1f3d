// The main window: one document held as the block list InfoList1, one block
// at a time shown in the edit control in one of the four views. The class is
// split over files by what they do: FrameCreate (components and menus),
// FrameView (views, blocks, status bar), FrameDocument (loading and saving),
// FrameStartup (start and close).
#pragma once

#include "config/Param.h"
#include "lists/InfoList.h"
#include "platform/Dialogs.h"

#include <QFont>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class TFileStream;
class TFindDialogBox;
class TKeyForm;
class QPrinter;
class TPreviewForm;
class TReplaceDialogBox;
class TRichEdit;

class TFrameForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TFrameForm(QWidget* parent = nullptr);
    ~TFrameForm() override;

    // The command line of the program, without the program's name.
    void SetArguments(std::vector<std::string> arguments) { FArguments = std::move(arguments); }

    // ---- components ----
    TRichEdit* FEditor = nullptr;
    // The key command window, created hidden with the main window.
    TKeyForm* KeyForm = nullptr;
    TFindDialogBox* FFindDialog = nullptr;
    TReplaceDialogBox* FReplaceDialog = nullptr;
    QLabel* Panels[9] = {};
    TInfoList InfoList1;
    TParameter Parameter1;

    // Menus and their commands, each named after what it does.
    QMenu *FileMenu = nullptr, *EditMenu = nullptr, *SearchMenu = nullptr, *OptionMenu = nullptr,
          *HelpMenu = nullptr;
    QAction *NewAction = nullptr, *OpenAction = nullptr, *SaveAction = nullptr, *SaveAsAction = nullptr,
            *PageSetupAction = nullptr, *PreviewAction = nullptr, *PrintAction = nullptr, *ExitAction = nullptr;
    QAction *UndoAction = nullptr, *CutAction = nullptr, *CopyAction = nullptr, *PasteAction = nullptr,
            *DeleteAction = nullptr, *SelectAllAction = nullptr, *DateTimeAction = nullptr, *RefreshAction = nullptr,
            *TabsToBlanksAction = nullptr, *BlanksToTabsAction = nullptr, *WordWrapAction = nullptr,
            *IndentAction = nullptr, *FontAction = nullptr;
    QAction *FindAction = nullptr, *ReplaceAction = nullptr, *FindUpAction = nullptr, *FindDownAction = nullptr,
            *DocumentStartAction = nullptr, *DocumentEndAction = nullptr, *JumpAction = nullptr;
    QAction *TextViewAction = nullptr, *CrystalViewAction = nullptr, *DumpViewAction = nullptr,
            *BinaryViewAction = nullptr, *InitialStateAction = nullptr, *PaperInfoAction = nullptr,
            *SettingsAction = nullptr;
    QAction *HelpTopicsAction = nullptr, *KeyCommandsAction = nullptr, *AboutAction = nullptr;

    // ---- state ----
    bool FIndent = true;
    std::string FJumpLine = "1";
    int32_t FTabSize = 4;
    bool FDefaultExt = true;
    int32_t FMode = 0;
    bool FInsertMode = true;
    bool FModified = false;
    int32_t FKeyLine = 0;
    int16_t FPrintChoice = 0;
    bool FWholeFile = true;
    int32_t FBCount = 0;
    int32_t FBlockCount = 1;
    int32_t FBSize = 16384;
    int32_t FBlockSize = 0;
    int32_t FBlockIndex = 0;
    std::vector<int32_t> FLineCounts{1};
    bool FUndoModified = false;
    int32_t FUndoCaret = 0;
    int32_t FUndoPos = 0;
    std::string FUndoText;
    bool FUndoReady = false;
    // Enter was pressed in Text mode with indentation on (the edit
    // control's Tag 13): the next change inserts the indentation.
    bool FIndentPending = false;
    int32_t FFontColor = -2147483640;
    // The window's general-purpose integer: -1 once the exit command asked.
    int Tag = 0;

    // Where the loaded bytes of a partly loaded file end, and the file as
    // last read or written, so that Save keeps what was not loaded and
    // notices a file changed or replaced by someone else.
    int64_t FLoadedEnd = 0;
    struct TDiskState {
        int64_t Size = -1;
        int64_t Time = 0;       // last modification, in nanoseconds
        int64_t ChangeTime = 0; // last change of content or attributes, which no one can set back
        uint64_t Device = 0;
        uint64_t Inode = 0;
        bool operator==(const TDiskState&) const = default;
    };
    TDiskState FDiskState;
    std::string FDroppedTail; // bytes a re-split dropped from memory
    // The file as it was opened, kept open read-only: the source of the
    // bytes a partly loaded document never read, also when the name has
    // been deleted or given to another file since.
    std::shared_ptr<TFileStream> FOriginal;

    // ---- Part of the window: tab size and other copies ----
    static int32_t TabSizeFor(const std::string& fileName);
    void SetTabStops(int32_t n);
    // Starts another copy of the program with the arguments (never a shell).
    virtual void LaunchInstance(const std::vector<std::string>& arguments);
    std::vector<std::string> ModeSwitch() const;
    std::vector<std::string> FindTextTail() const;

    // ---- views, blocks, status ----
    bool CommitBlock();
    void ShowBlock(int32_t index);
    void ShowChangedBlocks(const std::vector<bool>& changed);
    bool PrevBlock();
    bool NextBlock();
    int32_t EditorLineCount();
    int32_t CaretLine();
    int32_t TopLine();
    void SetTopLine(int32_t line);
    int32_t TopCharIndex();
    void SetTopCharIndex(int32_t pos);
    int32_t VisibleLineCount();
    int32_t ToDocumentPos(int32_t pos);
    int32_t ToBlockPos(int32_t pos);
    int32_t BlockOfPos(int32_t pos);
    int32_t DocumentTextLength();
    int32_t FirstBlockTextLength();
    bool CheckBinary();
    void UpdateStatus();
    void RenderBlock(int32_t index);
    std::string BlockText(int32_t index) const;
    void SetMode(int32_t mode);
    // Runs work that shows the block anew, then puts back the first visible
    // character, the caret and the selection.
    void KeepingPlace(const std::function<void()>& work);

    // ---- document ----
    static int64_t FileSizeOf(const std::string& fileName);
    void LoadBlocks(TStream& stream);
    void LoadFile(const std::string& fileName);
    void WriteDocument(TStream& stream);
    void SaveFile(const std::string& fileName);
    void SaveDocument(const std::string& fileName);
    void Resplit(int32_t index);
    // Resplit without showing the block: for a command that changes the
    // blocks further before they are shown.
    void SplitAgain(int32_t index);
    void OpenFile(const std::string& fileName);
    // The bytes of the whole document, also those the blocks do not hold.
    int64_t DocumentSize();
    // What the last status panel says while the blocks hold only a part of
    // the document; empty while they hold all of it.
    QString PartlyHeldNotice();
    int AskPartialPrint();

    // ---- printing ----
    // The print dialog's offered ranges and last choices.
    TPrintDialogState PrintDialog1;
    // The preview window while it is open; the idle handler prepares it.
    TPreviewForm* FPreview = nullptr;
    // The session's one printer, made on first use; page setup and the print
    // dialog change it, preview and printing use it.
    QPrinter& CurrentPrinter();
    // The editor's font with a size in points, which printing scales to the
    // printer's resolution.
    QFont PrintFont() const;
    // The whole document as one block in the current view; the shown block,
    // the caret and the view come back as they were.
    std::string WholeDocumentText();
    void PreparePreview();
    void PrintClick();
    void PageSetupClick();
    void PreviewClick();
    void PaperInfoClick();
    void SetCaptionFor(const std::string& fileName);

    // ---- settings ----
    // Reads a key; a missing key or a value of the wrong type gives the
    // key's first-start value instead.
    int32_t SettingInteger(const char* name);
    bool SettingBool(const char* name);
    std::string SettingString(const char* name);
    void OpenSettings();
    void ResizeClient(int32_t width, int32_t clientHeight);
    // Keys found missing or unreadable: each took its first-start value
    // (written back into the store) and the user is told once, in one box
    // that names every such key, at the end of start-up or of the command.
    void SettingReset(const char* name, TValueKind kind, const Exception& e);
    void ReportSettingResets();

    // ---- command handlers ----
    void NewClick();
    void OpenClick();
    void SaveClick();
    void SaveAsClick();
    void RefreshClick();
    // The settings dialog, shown modally (FrameSettings).
    void SettingsClick();
    void TextViewClick() { SetMode(0); }
    void CrystalViewClick() { SetMode(1); }
    void DumpViewClick() { SetMode(2); }
    void BinaryViewClick() { SetMode(3); }
    void OptionMenuShow();
    void DocumentStartClick();
    void DocumentEndClick();
    void JumpClick();
    void ExitClick();
    void FormShow();
    void EditMenuShow();
    void EditMenuClosed();
    void UndoClick();
    void CutClick();
    void CopyClick();
    void PasteClick();
    void DeleteClick();
    void SelectAllClick();
    void DateTimeClick();
    void TabsToBlanksClick() { ConvertTabs(true); }
    void BlanksToTabsClick() { ConvertTabs(false); }
    void WordWrapClick();
    void IndentClick();
    void FontClick();
    void InitialStateClick();
    void EditorChange();
    void SearchMenuShow();
    void SearchMenuClosed();
    void FindClick();
    void ReplaceClick();
    void FindDownClick();
    void FindUpClick();
    void TakeFindText();
    // The search text, and whether a find command takes it from the caret.
    const std::string& FindStr() const { return FSearch.FindStr; }
    bool FindOption() const { return FSearch.FindOption; }
    void SetFindOption(bool on) { FSearch.FindOption = on; }
    void FindNext(const std::string& text, bool down);
    bool ReplaceAtCaret(const std::string& find, const std::string& replacement, bool matchCase);
    int64_t ReplaceInSelection(const std::string& find, const std::string& replacement, bool matchCase);
    int64_t ReplaceInDocument(const std::string& find, const std::string& replacement, bool matchCase);
    void FindDialogFind();
    void ReplaceDialogFind();
    void ReplaceDialogReplaceFind();
    void ReplaceDialogReplaceAll();
    void CreateSearchDialogs();
    void LoadFindHistory();
    void SaveFindHistory();
    void PlaceSearchDialogs();
    std::string IndentOf(int32_t line);
    void ConvertTabs(bool toSpaces);
    void DeleteWithUndoRecord(int32_t start, int32_t count, int32_t putBack);
    void HelpTopicsClick();
    void KeyCommandsClick();
    void HelpMenuShow();
    void AboutClick();
    void DropFiles(const std::vector<std::string>& names);
    void LaunchExtraFiles(const std::vector<std::string>& files);
    void AppIdle();
    void AppActivate();
    void AppDeactivate();
    // The search text goes to the settings file the moment it changes, so
    // that a copy switched to finds it there at once.
    void PublishFindStr();
    // Before the whole store is saved: this copy's search text when it
    // changed since the copy last read or wrote the file, else the file's,
    // which another copy may have written since.
    void MergeFindStr();
    void ApplyFontColor(int32_t color);
    // FontName, FontSize, FontStyle and FontColor from the edit control.
    void WriteFontKeys();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void CreateMenus();
    void CreateStatusBar();
    bool EditorKeyDown(QKeyEvent* e);
    void EditorKeyUp(QKeyEvent* e);
    void FormResize();
    std::string ChooseSaveName();
    void LoadSource(const std::string& source);
    void RememberDiskState(const std::string& fileName);
    bool ConfirmOverwriteChanged(const std::string& fileName);
    bool ConfirmWriteProtected(const std::string& fileName);
    bool TakeUnfinishedSave(const std::string& fileName);

    std::vector<std::string> FArguments;
    bool FShown = false;
    bool FStartingUp = false;
    std::vector<std::string> FSettingResets;
    std::shared_ptr<QPrinter> FPrinter;

    // ---- search ----
    struct TSearchState {
        std::string FindStr;
        // The search text as this copy last read it from or wrote it to the
        // settings file.
        std::string SyncedFindStr;
        // Upper and lower case differ.
        bool MatchCase = true;
        bool FindOption = true;
        // Where the last search found its hit; -1 when it found nothing and
        // the caret has not moved since, so that the same search again moves
        // on to the neighbouring block.
        int32_t FoundPos = 0;
        bool FindDown = true;
        // The caret as the status bar last showed it: a move ends a failure.
        int32_t StatusCaret = 0;
    };
    TSearchState FSearch;
    // The blocks as the search across blocks sees them (FrameSearch).
    class TWindowBlocks;
    // The shown block's text, just replaced in the edit control, stored into the block.
    void StoreShownText();
};
