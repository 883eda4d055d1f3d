// The main window: one document (TDocument), one block of it at a time shown
// in the edit control in one of the four views. The class is split over
// files by what they do: FrameCreate (parts, menus, status bar), FrameStartup
// (start, drop, close, exit), FrameFiles (the file commands and their
// questions), FrameView (showing blocks, views, moving, status bar),
// FrameEdit (the Edit menu and the key commands), FrameSearch (find and
// replace over the search unit), FramePrint (printing, the preview's host)
// FrameSettings (the settings dialog's host, the search text shared
// between copies) and FrameCodePage (the document's code page in the menu,
// the status bar and the start-up).
#pragma once

// The main window is the top layer: only its own library and what links it
// (the program, its tests and benchmarks) see this header. Below src/editor,
// a window that needs the main window talks to an interface beside it.
#ifndef KOBARU_MAIN_WINDOW_LAYER
#error "editor/Frame.h is the main window's header; only what links kobaru_editor may include it"
#endif

#include "config/Param.h"
#include "config/SettingsHost.h"
#include "document/Document.h"
#include "lists/Representation.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "print/PreviewHost.h"

#include <QFont>
#include <QMainWindow>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class TFindDialogBox;
class TKeyForm;
class QPrinter;
class QTimer;
class TPreviewForm;
class TReplaceDialogBox;
class TRichEdit;

class TFrameForm : public QMainWindow, public TSettingsHost, public TPreviewHost {
    Q_OBJECT

public:
    explicit TFrameForm(QWidget* parent = nullptr);
    ~TFrameForm() override;

    // The command line of the program, without the program's name.
    void SetArguments(std::vector<std::string> arguments) { FArguments = std::move(arguments); }

    // The window's parts, for what the user sees of them; each holds as
    // long as the window.
    TRichEdit& Editor() const { return *FEditor; }
    // The status bar's panels, from 0 (the caret's line and column); panel 9,
    // the code page's, stands before panel 8.
    QLabel& StatusPanel(int index) const;
    TFindDialogBox& FindDialog() const { return *FFindDialog; }
    TReplaceDialogBox& ReplaceDialog() const { return *FReplaceDialog; }
    // The settings store: the file the running copies of the program share.
    const TParameter& Settings() const { return FSettings; }

    // How the document is shown and edited; the start-up and the settings
    // dialog set most of it.
    struct TViewState {
        TViewMode Mode = vmText;
        int32_t TabSize = 4;
        // The tab size follows the extension of each file opened ("DefaultExt").
        bool TabSizeByExtension = true;
        // Enter starts the new line with the blanks the line above starts with.
        bool Indent = true;
        bool InsertMode = true;
        // As the settings store it: 0x00BBGGRR, or negative for the
        // desktop's text colour.
        int32_t FontColor = -2147483640;
    };
    const TViewState& ViewState() const { return FView; }

    // Printing: the print dialog, the preview and the printer they share.
    struct TPrinting {
        // The print dialog's offered ranges and last choices.
        TPrintDialogState Dialog;
        // The last answer to what a partly held document prints: mrOk the
        // block shown, mrAll the whole document, mrCancel nothing.
        int16_t Choice = 0;
        // The preview window while it is open.
        TPreviewForm* Preview = nullptr;
        // The open preview waits for the idle handler to lay out its pages.
        bool PreviewPending = false;
        // The session's one printer, made on first use; page setup and the
        // print dialog change it, preview and printing use it.
        std::shared_ptr<QPrinter> Printer;
    };
    const TPrinting& Printing() const { return FPrinting; }

    // ---- state ----

    // The document the window shows.
    const TDocument& Document() const { return FDocument; }
    // The block rules the next open or re-split cuts by (count as BCount,
    // size in bytes), as the settings dialog's OK sets them, but without its
    // re-split and without writing the settings. The size is any number of
    // bytes, also below the 1 KB steps of the settings and of /S: tests take
    // small blocks so that a small text has many blocks.
    void SetBlockRules(int32_t count, int32_t size)
    {
        FDocument.SetBCount(count);
        FDocument.SetBSize(size);
    }
    // The view the window shows the document in.
    TViewMode View() const { return FView.Mode; }

    // ---- tab size and other copies ----
    static int32_t TabSizeFor(const std::string& fileName);
    void SetTabStops(int32_t n);
    // Starts another copy of the program with the arguments (never a shell).
    virtual void LaunchInstance(const std::vector<std::string>& arguments);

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
    bool CheckBinary();
    void UpdateStatus();
    void RenderBlock(int32_t index);
    // Shows another block: the block shown moves only once its text is read.
    void MoveToBlock(int32_t index);
    void SetMode(TViewMode mode);

    // ---- document ----
    // Stores the shown block, asks what a save needs asked, and saves.
    void SaveDocument(const std::string& fileName);
    void Resplit(int32_t index);
    // Resplit without showing the block: for a command that changes the
    // blocks further before they are shown.
    void SplitAgain(int32_t index);
    void OpenFile(const std::string& fileName);
    // What the last status panel says when it has no notice: while the
    // blocks hold only a part of the document, how much; while a large
    // document's lines are counted, how far that is; else nothing.
    QString PartlyHeldNotice();
    int AskPartialPrint();

    // ---- printing ----
    QPrinter& CurrentPrinter() override;
    // The editor's font with a size in points, which printing scales to the
    // printer's resolution.
    QFont PrintFont() const override;
    // The whole document in the current view, block by block: the shown
    // block is stored first, and the parts are read when printed.
    std::shared_ptr<const TPrintText> WholeDocumentText();
    // What the preview window asks of the window (FramePrint).
    TPrintDialogState& PrintDialogState() override;
    std::string PrintFileName() const override;
    std::shared_ptr<const TPrintText> TextToPreview() override;
    void PrepareWhenIdle() override;
    void PreparePreview();
    void PrintClick();
    void PageSetupClick();
    void PreviewClick();
    void PaperInfoClick();
    void SetCaptionFor(const std::string& fileName);

    // ---- settings ----
    // Reads a key; a missing key or a value of the wrong type gives the
    // key's first-start value instead.
    int32_t SettingInteger(const char* name) override;
    bool SettingBool(const char* name) override;
    std::string SettingString(const char* name);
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
    // The settings dialog, shown modally, and what it asks of the window
    // (FrameSettings).
    void SettingsClick();
    TSettingValues CurrentSettings() override;
    QFont EditorFont() const override;
    void ApplySettings(const TSettingValues& chosen, bool fontChosen, bool resplit) override;
    void TextViewClick() { SetMode(vmText); }
    void CrystalViewClick() { SetMode(vmCrystal); }
    void DumpViewClick() { SetMode(vmDump); }
    void BinaryViewClick() { SetMode(vmBinary); }
    void OptionMenuShow();
    void DocumentStartClick();
    void DocumentEndClick();
    void JumpClick();
    void ExitClick();
    void FormShow();
    void EditMenuShow();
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
    // text is in Shift-JIS, as the dialogs and the settings hold it; the
    // replacements take the document's own bytes.
    void FindNext(const std::string& text, bool down);
    // bytes are in the document's code page, as the dialogs' boxes hold them.
    void SearchFor(const std::string& bytes, bool down);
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
    void HelpTopicsClick();
    void KeyCommandsClick();
    void HelpMenuShow();
    void AboutClick();
    void DropFiles(const std::vector<std::string>& names);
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
    // The document's bytes taken in another code page, none of them changed.
    void ReopenInCodePage(TCodePageId cp);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Runs work that shows the block anew, then puts back the first visible
    // character, the caret and the selection.
    void KeepingPlace(const std::function<void()>& work);
    std::vector<std::string> ModeSwitch() const;
    std::vector<std::string> FindTextTail() const;
    void OpenSettings();
    void ResizeClient(int32_t width, int32_t clientHeight);
    void EditMenuClosed();
    void EditorChange();
    std::string IndentOf(int32_t line);
    void ConvertTabs(bool toSpaces);
    void DeleteWithUndoRecord(int32_t start, int32_t count, int32_t putBack);
    void LaunchExtraFiles(const std::vector<std::string>& files);
    // FontName, FontSize, FontStyle and FontColor from the edit control.
    void WriteFontKeys();
    void CreateMenus();
    void CreateStatusBar();
    void CreateCodePageMenu();
    // The code page's panel gives its room to a notice that needs it.
    void WatchNoticeRoom(QWidget* row);
    void CodePageMenuShow();
    // The code page files open in from now on: the one chosen, none for the
    // one their bytes suggest; each unknown name is refused with a message.
    void ChooseCodePage(std::optional<TCodePageId> choice, const std::vector<std::string>& unknown);
    // The switch that hands the chosen code page to a new copy, if any.
    std::vector<std::string> CodePageSwitch() const;
    // The document's code page to the edit control and the status bar.
    void ShowCodePage();
    QString CaretCharacterCode() const;
    // The screen columns of the edit control's text from a line start to the
    // caret (in Shift-JIS its bytes).
    int32_t CaretColumn(int32_t lineStart, int32_t caret) const;
    bool EditorKeyDown(QKeyEvent* e);
    void EditorKeyUp(QKeyEvent* e);
    void FormResize();
    std::string ChooseSaveName();
    bool ConfirmOverwriteChanged(const std::string& fileName);
    bool ConfirmWriteProtected(const std::string& fileName);
    bool TakeUnfinishedSave(const std::string& fileName);
    void ApplyChosenFont(const QFont& font, int32_t color, bool modified);
    void ApplyChosenTabSize(int32_t typed, bool byExtension, bool modified);
    void ApplyChosenOptions(const TSettingValues& chosen);
    void ShowAfterResplit(int32_t docCaret, int32_t docTop, int32_t firstLength, int32_t oldKilobytes,
                          int32_t newKilobytes, bool modified);

    TDocument FDocument;

    // ---- components ----
    TRichEdit* FEditor = nullptr;
    // The key command window, created hidden with the main window.
    TKeyForm* FKeyForm = nullptr;
    TFindDialogBox* FFindDialog = nullptr;
    TReplaceDialogBox* FReplaceDialog = nullptr;
    std::array<QLabel*, 10> FStatusPanels{};
    TParameter FSettings;

    // Menus and their commands, each named after what it does.
    QMenu *FileMenu = nullptr, *EditMenu = nullptr, *SearchMenu = nullptr, *OptionMenu = nullptr,
          *HelpMenu = nullptr, *CodePageMenu = nullptr;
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
    TViewState FView;
    TPrinting FPrinting;

    // The key going down, as its key-up and the change it makes need it.
    struct TKeyStroke {
        // The caret's line (from 1) when the key went down.
        int32_t Line = 0;
        // Enter in Text mode with indentation on: the change it makes gets
        // the indentation of the line it breaks.
        bool IndentPending = false;
    } FKeyStroke;

    // What the last line-deleting key command (Ctrl+Y, Ctrl+U, Ctrl+W)
    // removed, so that Undo puts it back: the edit control's own undo does
    // not hold it.
    struct TKeyUndo {
        bool Ready = false;
        // The text removed, where it goes back, the caret before the deletion
        // and whether the text was modified then.
        std::string Text;
        int32_t Pos = 0;
        int32_t Caret = 0;
        bool Modified = false;
    } FKeyUndo;

    // The line the jump command last went to, offered the next time.
    std::string FJumpLine = "1";
    // The exit command asked about saving already: closing asks no more.
    bool FExitAsked = false;

    std::vector<std::string> FArguments;
    // The code page the command line or the settings chose; none: each file
    // opens in the one its bytes suggest.
    std::optional<TCodePageId> FCodePageChoice;
    bool FShown = false;
    bool FStartingUp = false;
    std::vector<std::string> FSettingResets;
    // ---- search ----
    struct TSearchState {
        std::string FindStr;
        // The search text as this copy last read it from or wrote it to the
        // settings file.
        std::string SyncedFindStr;
        // Upper and lower case differ.
        bool MatchCase = true;
        bool FindOption = true;
        // Where the last search found its hit; -1 when it found nothing up to
        // the document's edge and the caret has not moved since, so that the
        // same search again reads nothing.
        int32_t FoundPos = 0;
        // The last search text was refused, since the document's code page
        // cannot hold it; told until the caret moves or a search runs.
        bool Unheld = false;
        // Characters the edit control just typed as "?": told by the status
        // update after the typing, until the caret moves on from there.
        int32_t Questioned = 0;
        bool QuestionTold = false;
        bool FindDown = true;
        // The caret as the status bar last showed it: a move ends a failure.
        int32_t StatusCaret = 0;
        // The last search text as searched, in FindCodePage, which FindStr
        // (Shift-JIS, for the settings) may not hold; it holds while FindStr
        // is still FindStrOfBytes.
        std::string FindBytes;
        TCodePageId FindCodePage = TCodePageId::ShiftJis;
        std::string FindStrOfBytes;
    };
    TSearchState FSearch;
    // The blocks as the search across blocks sees them (FrameSearch).
    class TWindowBlocks;
    // The shown block's text, just replaced in the edit control, stored into the block.
    void StoreShownText();

    // ---- a document of any size (FrameView) ----
    // What the window knows of the line counts of a document too large to
    // count at once: the document's scan counts lines without word wrap; with
    // word wrap on, the window counts the blocks it needs itself.
    struct TLineState {
        // The scan runs or ran for this view of the blocks as they are now.
        bool ScanValid = false;
        TViewMode ScannedView = vmText;
        bool ScannedWrap = false;
        // Another code page cuts the blocks anew.
        TCodePageId ScannedCodePage{};
        // Per block, with word wrap on: its count is the wrapped one for the
        // width and font now.
        std::vector<bool> Wrapped;
        // When the window began to follow the count running now.
        std::chrono::steady_clock::time_point ScanSeen;
    } FLines;
    QTimer* FScanTimer = nullptr;
    // Small documents are counted whole whenever they are shown.
    bool CountsAtOnce() const;
    void RestartScan();
    void PollScan();
    // The count's progress as the last panel shows it; empty when none runs.
    QString ScanNotice() const;
    // Waits with a progress window until the scan has finished; false when
    // the user cancelled.
    bool WaitForScan(const QString& caption);
    // The lines of the blocks before index, when known for the window as it
    // shows them now.
    std::optional<int64_t> KnownLinesBefore(int32_t index);
    // With word wrap on, counts blocks from the first until line n lies in
    // one (or all are counted); false when the user cancelled.
    bool CountWrappedUpTo(int64_t n, const QString& caption);
    QString SizePanelText() const;
    QString BlockPanelText() const;
    // Tells that the document's code page cannot hold the search text.
    void TellUnheld();
    // The search text in the document's code page, none when it cannot
    // hold it; setting it keeps FindStr the last text Shift-JIS holds.
    std::optional<std::string> SearchBytes() const;
    void SetSearchText(const std::string& bytes);
    std::string ShownSearchText() const;
    // The dialogs' boxes hold text in the document's code page.
    void SyncSearchCodePage();
};
