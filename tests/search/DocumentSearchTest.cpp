// Find and replace across the blocks of a document, without a window: the
// blocks are a real TInfoList, the shown block's text is what an edit
// control would hold, edits not yet stored included.
#include "search/DocumentSearch.h"

#include "HexBytes.h"
#include "ListBlocks.h"
#include "NamedRows.h"
#include "lists/InfoList.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ::PrintTo;


// Turns a hit into a line of text so that a failed comparison prints both sides in readable form:
// TSearchHit{0, 4, 6} reads "block 0 at 4+6". A missing hit becomes "no hit", which no real hit
// can spell, so one EXPECT_EQ on the strings covers the found and the not found case.
std::string Describe(const std::optional<TSearchHit>& hit)
{
    if (!hit)
        return "no hit";
    return "block " + std::to_string(hit->Block) + " at " + std::to_string(hit->Pos) + "+" +
           std::to_string(hit->Length);
}

// Katakana A ("\x83\x41") ends in the letter A, katakana TE ("\x83\x65") is
// katakana U ("\x83\x45") with its second byte in lower case, and hyou
// ("\x95\x5C") ends in a backslash.
const std::string KatakanaA = "\x83\x41", KatakanaTe = "\x83\x65", KatakanaU = "\x83\x45";

// ---------------------------------------------------------------------------
// Find: one block from a start, in its live text when it is the shown one.

struct TFindRow {
    const char* Name;
    std::vector<std::string> Blocks;
    // Index into Blocks of the block that the view holds. A search starting in this block sees
    // Edited when that is set; one starting in another block sees the stored bytes.
    int32_t Shown;
    std::optional<std::string> Edited; // the shown block's unsaved text
    std::string Find;
    bool MatchCase;
    bool Down;
    // Block, byte position, and whether the hit at that position is the one already selected. With
    // the flag set the search has to move past that hit: in "needle needle" a downward search from
    // 0 gives 7 instead of 0.
    TSearchStart From;
    std::optional<TSearchHit> Expected;
    // The last two members have defaults, so rows for the text view in Shift-JIS leave them out. A
    // row for another code page has to spell out vmText first, because the members are filled in
    // order.
    TViewMode View = vmText;
    TCodePageId CodePage = TCodePageId::ShiftJis;
};

class DocumentFind : public testing::TestWithParam<TFindRow> {};

// Each row runs one Find call on a fresh block list. Find looks in the starting block alone; going
// on into further blocks is covered by the FindThrough rows further down.
TEST_P(DocumentFind, GivesTheNearestWholeCharacterHit)
{
    const TFindRow& r = GetParam();
    TListBlocks blocks(r.Blocks, r.Shown, r.View, false, r.CodePage);
    // The edit changes the shown text and leaves the stored block as it was. That is what
    // separates the first two rows: a needle typed but not stored is found at 4, and a needle
    // stored but edited away is not found.
    if (r.Edited)
        blocks.Edit(*r.Edited);
    const std::optional<TSearchHit> hit = TDocumentSearch(blocks).Find(r.Find, r.MatchCase, r.Down, r.From);
    EXPECT_EQ(Describe(r.Expected), Describe(hit));
}

// Positions and lengths count bytes, also where characters take several. In the bytes 83 41 78 41
// 79 the A at 1 belongs to a katakana, so the hit is the one at 3. In EUC-JP, A4 A2 A4 A2 20 A2 A4
// holds the searched pair across two characters at 1, and the hit is the whole character at 5. The
// rows copy the Katakana constants during start-up, so those constants must stay defined above
// this table.
const TFindRow FindRows[] = {
    {"ShownBlock_UnsavedTextIsSearched", {"abc", "xyz"}, 0, "abc needle", "needle", true, true, {0, 0, false},
     TSearchHit{0, 4, 6}},
    {"ShownBlock_StoredTextIsNotWhatIsShown", {"abc needle", "xyz"}, 0, "abc", "needle", true, true, {0, 0, false},
     std::nullopt},
    {"LaterBlock_FromItsStart", {"needle", "x", "ab needle"}, 0, std::nullopt, "needle", true, true, {2, 0, false},
     TSearchHit{2, 3, 6}},
    {"EarlierBlock_UpFromItsEnd", {"needle needle x", "x", "x"}, 2, std::nullopt, "needle", true, false,
     {0, 15, false}, TSearchHit{0, 7, 6}},
    {"Down_FromTheCaretOn", {"needle needle"}, 0, std::nullopt, "needle", true, true, {0, 1, false},
     TSearchHit{0, 7, 6}},
    {"Down_HitAtTheCaretIsFound", {"needle needle"}, 0, std::nullopt, "needle", true, true, {0, 7, false},
     TSearchHit{0, 7, 6}},
    {"Down_SelectedHitIsPassed", {"needle needle"}, 0, std::nullopt, "needle", true, true, {0, 0, true},
     TSearchHit{0, 7, 6}},
    {"Down_NothingAfterTheLastHit", {"needle needle"}, 0, std::nullopt, "needle", true, true, {0, 8, false},
     std::nullopt},
    {"Up_HitAtTheCaretIsFound", {"needle needle"}, 0, std::nullopt, "needle", true, false, {0, 7, false},
     TSearchHit{0, 7, 6}},
    {"Up_SelectedHitIsPassed", {"needle needle"}, 0, std::nullopt, "needle", true, false, {0, 7, true},
     TSearchHit{0, 0, 6}},
    {"Up_FromTheEndFindsTheLastHit", {"needle needle"}, 0, std::nullopt, "needle", true, false, {0, 13, false},
     TSearchHit{0, 7, 6}},
    {"Up_NothingBeforeTheFirstHit", {"x needle"}, 0, std::nullopt, "needle", true, false, {0, 1, false},
     std::nullopt},
    {"TrailByte_DownPassesTheSecondByteOfKatakanaA", {KatakanaA + "xAy"}, 0, std::nullopt, "A", true, true,
     {0, 0, false}, TSearchHit{0, 3, 1}},
    {"TrailByte_UpPassesTheSecondByteOfKatakanaA", {"A" + KatakanaA}, 0, std::nullopt, "A", true, false,
     {0, 3, false}, TSearchHit{0, 0, 1}},
    {"TrailByte_BackslashOfHyouIsNoBackslash", {"\x95\x5C" "a\\"}, 0, std::nullopt, "\\", true, true,
     {0, 0, false}, TSearchHit{0, 3, 1}},
    {"LeadByteEnd_NeverFoundInsideACharacter", {"x" + KatakanaA + " x" + KatakanaA}, 0, std::nullopt, "x\x83", true,
     true, {0, 0, false}, std::nullopt},
    {"NoCase_SingleByteLettersFold", {"xx Ab aB"}, 0, std::nullopt, "ab", false, true, {0, 0, false},
     TSearchHit{0, 3, 2}},
    {"NoCase_FullWidthLettersDoNotFold", {"\x82\x60\x82\x82"}, 0, std::nullopt, "\x82\x81\x82\x82", false, true,
     {0, 0, false}, std::nullopt},
    {"NoCase_TrailByteOfALetterValueDoesNotFold", {KatakanaU + KatakanaTe}, 0, std::nullopt, KatakanaTe, false,
     true, {0, 0, false}, TSearchHit{0, 2, 2}},
    {"Case_LettersDiffer", {"AB ab"}, 0, std::nullopt, "ab", true, true, {0, 0, false}, TSearchHit{0, 3, 2}},
    {"EmptySearchText_FindsNothing", {"abc"}, 0, std::nullopt, "", true, true, {0, 0, false}, std::nullopt},
    {"DumpView_LaterBlockInItsDump", {"x", "A"}, 0, std::nullopt, "41", true, true, {1, 0, false},
     TSearchHit{1, 10, 2}, vmDump},
    // "\xE3\x81\x82" is hiragana A in UTF-8, "\xA4\xA2" in EUC-JP; full-width
    // A and a are "\xEF\xBC\xA1" and "\xEF\xBD\x81" in UTF-8.
    // "\xE3\x81\x84" is hiragana I.
    {"Utf8_BytesOfTwoCharactersAreNoHit", {"\xE3\x81\x82\xE3\x81\x84"}, 0, std::nullopt, "\x82\xE3", true, true,
     {0, 0, false}, std::nullopt, vmText, TCodePageId::Utf8},
    {"Utf8_UpPassesTheTrailBytes", {"\xE3\x81\x82\xE3\x81\x84"}, 0, std::nullopt, "\x81", true, false,
     {0, 6, false}, std::nullopt, vmText, TCodePageId::Utf8},
    {"Utf8_NoCase_AsciiLettersFold", {"\xE3\x81\x82Kobaru"}, 0, std::nullopt, "KOBARU", false, true, {0, 0, false},
     TSearchHit{0, 3, 6}, vmText, TCodePageId::Utf8},
    {"Utf8_NoCase_FullWidthLettersNeverFold", {"\xEF\xBC\xA1"}, 0, std::nullopt, "\xEF\xBD\x81", false, true,
     {0, 0, false}, std::nullopt, vmText, TCodePageId::Utf8},
    {"EucJp_SecondAndFirstBytesAreNoHit", {"\xA4\xA2\xA4\xA2 \xA2\xA4"}, 0, std::nullopt, "\xA2\xA4", true,
     true, {0, 0, false}, TSearchHit{0, 5, 2}, vmText, TCodePageId::EucJp},
    {"EucJp_LaterBlock", {"x", "\xA4\xA2\xA4\xA2"}, 0, std::nullopt, "\xA2\xA4", true, true, {1, 0, false},
     std::nullopt, vmText, TCodePageId::EucJp},
};

// TRowName supplies each case's name. googletest takes only letters, digits and underscores there
// and wants every name in a suite to be different, which limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(DocumentSearch, DocumentFind, testing::ValuesIn(FindRows), TRowName());

// ---------------------------------------------------------------------------
// A find command through the blocks: from the start to the document's edge,
// each further block read as its view shows it, never round the edge.

struct TThroughRow {
    const char* Name;
    std::vector<std::string> Blocks;
    int32_t Shown;
    std::string Find;
    bool Down;
    // The search begins here and takes this block first, without asking for progress. Blocks on
    // the other side of it are not visited: with a start in block 1 and Down set, a needle in
    // block 0 stays unfound.
    TSearchStart From;
    std::optional<TSearchHit> Expected;
    TViewMode View = vmText;
    // Zero means the search ended within the starting block, either with a hit there or because no
    // block lies beyond it. A further block counts even when it holds no hit.
    int64_t Asked = 0; // progress reports, one before each further block
};

class DocumentFindThrough : public testing::TestWithParam<TThroughRow> {};

// Besides the hit, the test watches the progress callback, since a caller relies on being asked
// before each further block is read and on totals that match the direction of the search.
TEST_P(DocumentFindThrough, GoesOnToTheDocumentsEdge)
{
    const TThroughRow& r = GetParam();
    TListBlocks blocks(r.Blocks, r.Shown, r.View);
    int64_t asked = 0;
    // No real total is negative, so -1 marks that the callback has not run. The total is compared
    // only when it has.
    int64_t lastTotal = -1;
    const TFindResult found =
        TDocumentSearch(blocks).FindThrough(r.Find, true, r.Down, r.From, [&](int64_t done, int64_t total) {
            // The callback's first argument is the number of further blocks already finished. It
            // starts at 0 and grows by one with each call, so it has to equal the calls counted
            // before this one.
            EXPECT_EQ(asked, done);
            lastTotal = total;
            ++asked;
            return true;
        });
    EXPECT_EQ(Describe(r.Expected), Describe(found.Hit));
    // The callback above agrees each time, so reaching the edge of the document without a hit must
    // not be reported as a cancelled search.
    EXPECT_FALSE(found.Cancelled);
    EXPECT_EQ(r.Asked, asked);
    if (asked > 0) {
        // Downward the total is the number of blocks after the start, upward the number before it.
        // Four blocks searched down from block 0 give 4 - 1 - 0 = 3; a search up from block 2
        // gives 2. The total is fixed at the start and does not shrink when a hit comes early.
        EXPECT_EQ(r.Down ? int64_t{blocks.BlockCount()} - 1 - r.From.Block : int64_t{r.From.Block}, lastTotal);
    }
}

// A further block is entered at the end nearest to the search: at its start going down, at its end
// going up. So "needle needle x", reached from below, gives the hit at 7 and not the one at 0.
// Hits are measured in the shown text: the bytes x 00 needle appear as x~00~needle, where
// "~00~needle" starts at 1 and is 4 + 6 = 10 long.
const TThroughRow ThroughRows[] = {
    {"Down_TheStartsBlockFirst", {"x needle", "needle"}, 0, "needle", true, {0, 0, false}, TSearchHit{0, 2, 6}},
    {"Down_TheLastBlockFromTheFirst", {"a", "b", "c", "xx needle"}, 0, "needle", true, {0, 0, false},
     TSearchHit{3, 3, 6}, vmText, 3},
    {"Down_TheNextBlockFromItsStart", {"needle x", "needle"}, 0, "needle", true, {0, 1, false}, TSearchHit{1, 0, 6},
     vmText, 1},
    {"Down_NothingUpToTheEdge", {"needle", "a", "b"}, 1, "needle", true, {1, 0, false}, std::nullopt, vmText, 1},
    {"Down_FromTheLastBlockNeverRound", {"needle", "a"}, 1, "needle", true, {1, 0, false}, std::nullopt},
    {"Up_TheNearestHitOfTheBlockBefore", {"needle needle x", "x", "y"}, 2, "needle", false, {2, 1, false},
     TSearchHit{0, 7, 6}, vmText, 2},
    {"Up_ALastHitAtTheBlocksVeryEnd", {"x needle", "y"}, 1, "needle", false, {1, 0, false}, TSearchHit{0, 2, 6},
     vmText, 1},
    {"Up_FromTheFirstBlockNeverRound", {"a", "needle"}, 0, "needle", false, {0, 1, false}, std::nullopt},
    {"Edge_TextOverTwoBlocksIsNoHit", {"xx nee", "dle yy"}, 0, "needle", true, {0, 0, false}, std::nullopt, vmText,
     1},
    {"Edge_ASecondByteAtABlocksStartIsNoCharacterStart", {"x", KatakanaA + "A"}, 0, "A", true, {0, 0, false},
     TSearchHit{1, 2, 1}, vmText, 1},
    {"Notation_LaterBlockAsItsViewShowsIt", {"a", std::string("x\x00needle", 8)}, 0, "~00~needle", true,
     {0, 0, false}, TSearchHit{1, 1, 10}, vmText, 1},
    {"Dump_LaterBlockInItsDump", {"x", "y", "A"}, 0, "41", true, {0, 0, false}, TSearchHit{2, 10, 2}, vmDump, 2},
    {"Binary_LaterBlockWithDots", {"a", std::string("x\x01y", 3)}, 0, "x.y", true, {0, 0, false},
     TSearchHit{1, 0, 3}, vmBinary, 1},
    {"Crystal_LaterBlockWithABlankForItsBinaryBytes", {"a", std::string("x\x01y", 3)}, 0, "x y", true, {0, 0, false},
     TSearchHit{1, 0, 3}, vmCrystal, 1},
};

INSTANTIATE_TEST_SUITE_P(DocumentSearch, DocumentFindThrough, testing::ValuesIn(ThroughRows), TRowName());

// A stop stops before the next block: the blocks after it are never read.
TEST(DocumentSearch, FindThroughStopsWhenTheProgressSaysSo)
{
    // The only needle is in the last block, so finding it would prove that the search read on
    // after it was told to stop.
    TListBlocks blocks({"a", "b", "needle"}, 0);
    int64_t asked = 0;
    // The first call makes asked 1 and returns true, so block 1 is read. The second makes it 2 and
    // returns false, which ends the search before block 2. The expected count of 2 therefore
    // includes the refused call.
    const TFindResult found = TDocumentSearch(blocks).FindThrough("needle", true, true, {0, 0, false},
                                                                  [&](int64_t, int64_t) { return ++asked < 2; });
    EXPECT_TRUE(found.Cancelled);
    EXPECT_EQ("no hit", Describe(found.Hit));
    EXPECT_EQ(2, asked);
}

// ---------------------------------------------------------------------------
// Replace at the caret: only a hit that begins exactly there, only where the
// view stores a replacement.

TEST(DocumentSearch, ReplacementsAreStoredFromTheTextViewOnly)
{
    // Both ways of asking are checked for every view, so that Replaceable and ReplaceInSelection
    // cannot come to disagree about where a replacement is stored.
    for (const TViewMode view : {vmText, vmCrystal, vmDump, vmBinary}) {
        TListBlocks blocks({"cat"}, 0, view);
        EXPECT_EQ(view == vmText, TDocumentSearch(blocks).Replaceable()) << "view " << view;
        TListBlocks selected({"cat"}, 0, view);
        // The selection covers all three bytes of "cat" and holds a hit, so in the other views the
        // refusal can come only from the view and not from an empty selection or a missing hit.
        EXPECT_EQ(view == vmText ? TSelectionReplace::InText : TSelectionReplace::Refused,
                  TDocumentSearch(selected).ReplaceInSelection("a", "o", true, 0, 3).Kind)
            << "view " << view;
    }
}

struct TCaretRow {
    const char* Name;
    std::string Shown;
    std::string Find;
    bool MatchCase;
    // A byte position in the shown text. It may fall on the second byte of a character, where no
    // hit can begin.
    int32_t Caret;
    std::optional<TSearchHit> Expected;
};

class DocumentHitAtCaret : public testing::TestWithParam<TCaretRow> {};

TEST_P(DocumentHitAtCaret, OnlyAHitThatBeginsThere)
{
    const TCaretRow& r = GetParam();
    // The shown block is the second one, so an expected hit carries block 1. A result with block 0
    // would mean that the index of the shown block was lost on the way.
    TListBlocks blocks({"stored", r.Shown}, 1);
    EXPECT_EQ(Describe(r.Expected), Describe(TDocumentSearch(blocks).HitAtCaret(r.Find, r.MatchCase, r.Caret)));
}

// In "cat dog cat" the next "cat" after caret 1 starts at 8, yet the answer is no hit, because
// this call does not search onward. In the katakana row the byte at 1 equals the letter A but is
// the second half of a character, so it does not count either.
const TCaretRow CaretRows[] = {
    {"AtTheVeryStart", "cat dog cat", "cat", true, 0, TSearchHit{1, 0, 3}},
    {"InTheMiddle", "cat dog cat", "dog", true, 4, TSearchHit{1, 4, 3}},
    {"AHitFurtherOnIsNotAtTheCaret", "cat dog cat", "cat", true, 1, std::nullopt},
    {"OnTheSecondByteOfACharacter", KatakanaA + "A", "A", true, 1, std::nullopt},
    {"WithoutCase", "Cat", "cAT", false, 0, TSearchHit{1, 0, 3}},
    {"AtTheEnd", "cat", "cat", true, 3, std::nullopt},
    {"EmptySearchText", "cat", "", true, 0, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(DocumentSearch, DocumentHitAtCaret, testing::ValuesIn(CaretRows), TRowName());

// ---------------------------------------------------------------------------
// Replace in a selection: of the selected text in a plain block, of the bytes
// of the whole units inside the selection in a block shown in the notation.

struct TSelectionRow {
    const char* Name;
    std::string Bytes;
    // When set, this replaces the shown text before the call. A plain block then has its edit
    // replaced, while a block in the notation is refused if the shown text no longer matches its
    // bytes.
    std::optional<std::string> Edited;
    // Both count bytes of the text as shown. In a block with the notation one stored byte can take
    // four of them, so these are not offsets into Bytes.
    int32_t SelStart, SelLength;
    std::string Find, Replacement;
    TSelectionReplace::TKind Kind;
    int64_t Count;
    // For InText this is the new text of the selection alone; for InBytes it is the whole block
    // after the replacement. A refusal leaves it empty.
    std::string Content;
    // ResultStart is compared only for InBytes, where the selection can shrink to whole units and
    // so begin elsewhere. The rows for InText carry 0 here, and the test does not look at it.
    int32_t ResultStart, ResultLength;
};

class DocumentReplaceInSelection : public testing::TestWithParam<TSelectionRow> {};

TEST_P(DocumentReplaceInSelection, ReplacesOnlyInsideTheSelection)
{
    const TSelectionRow& r = GetParam();
    // The first block contains a "0", which several rows search for. A replacement that left the
    // shown block would raise the count, and the expected numbers would no longer hold.
    TListBlocks blocks({"0 other block", r.Bytes}, 1);
    if (r.Edited)
        blocks.Edit(*r.Edited);
    const TSelectionReplace result =
        TDocumentSearch(blocks).ReplaceInSelection(r.Find, r.Replacement, true, r.SelStart, r.SelLength);
    EXPECT_EQ(r.Kind, result.Kind);
    EXPECT_EQ(r.Count, result.Count);
    // Compared as hex because the contents hold zero bytes and halves of characters, which would
    // be unreadable in a failure message.
    EXPECT_EQ(Hex(r.Content), Hex(result.Content));
    if (r.Kind == TSelectionReplace::InBytes) {
        EXPECT_EQ(r.ResultStart, result.SelStart) << "the replaced part as the block shows it anew";
        EXPECT_EQ(r.ResultLength, result.SelLength);
    } else if (r.Kind == TSelectionReplace::InText) {
        EXPECT_EQ(r.ResultLength, result.SelLength) << "the new text stays selected";
    }
}

// Shown as x~00~0~00~y0.
const std::string Notation("x\x00" "0\x00" "y0", 6);

// In x~00~0~00~y0 the groups take positions 1 to 4 and 6 to 9, the middle 0 is at 5, y at 10 and
// the last 0 at 11. A selection from 2 cuts the first group, so work starts at 5 and 7 positions
// remain. One from 7 cuts the second group and leaves 10 and 11. Positions 2 and 3 contain no
// whole unit, hence the refusal. The zeros inside the groups are notation and never count as hits.
const TSelectionRow SelectionRows[] = {
    {"Plain_OnlyTheSelectedLines", "cat\r\ncat\r\ncat\r\n", std::nullopt, 5, 5, "a", "oo", TSelectionReplace::InText, 1,
     "coot\r\n", 0, 6},
    {"Plain_TheUnsavedTextIsReplaced", "cat", "bat bat", 0, 7, "a", "u", TSelectionReplace::InText, 2, "but but", 0,
     7},
    {"Plain_NoHitKeepsTheText", "cat", std::nullopt, 0, 3, "x", "y", TSelectionReplace::InText, 0, "cat", 0, 3},
    {"Plain_NoTrailByteHit", KatakanaA + "A", std::nullopt, 0, 3, "A", "B", TSelectionReplace::InText, 1,
     KatakanaA + "B", 0, 3},
    {"NoSelection_Refused", "cat", std::nullopt, 1, 0, "a", "o", TSelectionReplace::Refused, 0, "", 0, 0},
    {"Notation_TheWholeLine", Notation, std::nullopt, 0, 12, "0", "1", TSelectionReplace::InBytes, 2,
     std::string("x\x00" "1\x00" "y1", 6), 0, 12},
    {"Notation_FromInsideAGroup", Notation, std::nullopt, 2, 10, "0", "1", TSelectionReplace::InBytes, 2,
     std::string("x\x00" "1\x00" "y1", 6), 5, 7},
    {"Notation_FromInsideTheSecondGroup", Notation, std::nullopt, 7, 5, "0", "1", TSelectionReplace::InBytes, 1,
     std::string("x\x00" "0\x00" "y1", 6), 10, 2},
    {"Notation_OnlyPartOfAGroup_Refused", Notation, std::nullopt, 2, 2, "0", "1", TSelectionReplace::Refused, 0, "",
     0, 0},
    {"Notation_AGroupByItsNotation", Notation, std::nullopt, 0, 12, "~00~", "~01~", TSelectionReplace::InBytes, 2,
     std::string("x\x01" "0\x01" "y0", 6), 0, 12},
    {"Notation_ShownTextNotTheBlocksBytes_Refused", Notation, "x~00~0~00~y0z", 0, 13, "0", "1",
     TSelectionReplace::Refused, 0, "", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(DocumentSearch, DocumentReplaceInSelection, testing::ValuesIn(SelectionRows), TRowName());

// ---------------------------------------------------------------------------
// Replace all over every block: plain blocks as their text, blocks shown in
// the notation as their bytes; only the blocks with hits change.

struct TReplaceAllRow {
    const char* Name;
    std::vector<std::string> Blocks;
    // Handed to the block list as its switch for showing every block in the notation. The last two
    // rows differ only in this value and must give the same bytes and the same count.
    bool BinaryOperation;
    std::string Find, Replacement;
    bool MatchCase;
    int64_t Count;
    std::vector<std::string> Expected; // every block after the replacement
    // Indices of the blocks with hits, in the order in which the changes are returned. A block
    // without a hit must not appear, even as a change with a count of 0.
    std::vector<int32_t> Changed;
    TViewMode View = vmText;
};

class DocumentReplaceAll : public testing::TestWithParam<TReplaceAllRow> {};

TEST_P(DocumentReplaceAll, ChangesOnlyWholeCharactersAndTheBytesSearchedFor)
{
    const TReplaceAllRow& r = GetParam();
    TListBlocks blocks(r.Blocks, 0, r.View, r.BinaryOperation);
    const TReplaceAll all = TDocumentSearch(blocks).ReplaceAll(r.Find, r.Replacement, r.MatchCase);
    EXPECT_EQ(r.Count, all.Count);
    std::vector<int32_t> changed;
    // Starts as a copy of the input, and the changes are laid over it. A block for which no change
    // was returned is thereby compared with its own old bytes.
    std::vector<std::string> after = r.Blocks;
    int64_t sum = 0;
    for (const TBlockChange& change : all.Changes) {
        changed.push_back(change.Block);
        sum += change.Count;
        // A block shown in the notation gets bytes, a plain one a text that
        // is its bytes.
        EXPECT_EQ(blocks.IsNotation(change.Block), change.IsBytes) << "block " << change.Block;
        after[static_cast<size_t>(change.Block)] = change.Content;
    }
    EXPECT_EQ(r.Changed, changed);
    EXPECT_EQ(r.Count, sum) << "the count is the sum of the blocks'";
    // This one has to end the test on failure, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(r.Expected.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(Hex(r.Expected[i]), Hex(after[i])) << "block " << i;
}

// The length is given because the text begins with a zero byte; built from the bare literal the
// string would be empty and the block would no longer be a binary one.
const std::string Binary("\x00\x01", 2);

// In "a-a", "bbb", "a" the count is 2 + 0 + 1 = 3 and blocks 0 and 2 change. In a block with the
// notation a tilde is found both as "~" and as "~~", one byte either way, and the tildes around a
// group are never hits. Literals are split after an escape such as "\x01" "ef", since e and f
// would otherwise be read as further hex digits.
const TReplaceAllRow ReplaceAllRows[] = {
    {"EveryBlockWithAHit", {"a-a", "bbb", "a"}, false, "a", "xy", true, 3, {"xy-xy", "bbb", "xy"}, {0, 2}},
    {"NoHit_NothingChanges", {"abc", "def"}, false, "z", "y", true, 0, {"abc", "def"}, {}},
    {"NoCase_SingleByteLettersOnly", {"Ab", "aB \x82\x60\x82\x82"}, false, "ab", "-", false, 2,
     {"-", "- \x82\x60\x82\x82"}, {0, 1}},
    {"NoCase_NotTheTrailByteOfTe", {KatakanaU + KatakanaTe, KatakanaTe}, false, KatakanaTe, "t", false, 2,
     {KatakanaU + "t", "t"}, {0, 1}},
    {"TrailByte_NotTheSecondByteOfKatakanaA", {KatakanaA + "A", "\x95\x5C\\"}, false, "A", "B", true, 1,
     {KatakanaA + "B", "\x95\x5C\\"}, {0}},
    {"Notation_ATildeTypedAsOne", {std::string("ab~cd\x00\x01" "ef", 9)}, false, "~", "-", true, 1,
     {std::string("ab-cd\x00\x01" "ef", 9)}, {0}},
    {"Notation_ATildeTypedAsTheViewShowsIt", {std::string("ab~cd\x00\x01" "ef", 9)}, false, "~~", "-", true, 1,
     {std::string("ab-cd\x00\x01" "ef", 9)}, {0}},
    {"Notation_NoHitInsideAGroup", {std::string("ab0\x00" "0cd", 7)}, false, "0", "1", true, 2,
     {std::string("ab1\x00" "1cd", 7)}, {0}},
    {"Notation_ByteByItsNotation", {std::string("a\x00\x01" "b", 4)}, false, "~00~", "~02~", true, 1,
     {std::string("a\x02\x01" "b", 4)}, {0}},
    {"Notation_DumpViewReplacesAsTheTextViewDoes", {std::string("ab0\x00" "0cd", 7)}, false, "0", "1", true, 2,
     {std::string("ab1\x00" "1cd", 7)}, {0}, vmDump},
    {"Notation_PlainBlockBesideABinaryOne", {"x~41~ ~~", "y" + Binary}, false, "~", "-", true, 4,
     {"x-41- --", "y" + Binary}, {0}},
    {"Notation_EveryBlockWhenAllAreShownSo", {"x~41~ ~~", "y" + Binary}, true, "~", "-", true, 4,
     {"x-41- --", "y" + Binary}, {0}},
};

INSTANTIATE_TEST_SUITE_P(DocumentSearch, DocumentReplaceAll, testing::ValuesIn(ReplaceAllRows), TRowName());

// Replace all reads what the blocks hold: the caller stores the shown
// block's edits first.
TEST(DocumentSearch, ReplaceAllSearchesTheStoredBlocks)
{
    // The shown block is block 1 and gets edited to "dog". A count of 2 shows that its stored
    // "cat" was still searched.
    TListBlocks blocks({"cat", "cat"}, 1);
    blocks.Edit("dog");
    const TReplaceAll all = TDocumentSearch(blocks).ReplaceAll("cat", "cow", true);
    EXPECT_EQ(2, all.Count);
}

// Replace all block by block: a stop before a block leaves it and every block
// after it as it was, and keeps the blocks stored before it whole.
TEST(DocumentSearch, ReplaceThroughStoresEachBlockBeforeReadingTheNext)
{
    // With 0 the first question already ends the run; with 3 the answer is never no, since done
    // only reaches 2. The values between stop it after one and after two blocks.
    for (const int64_t stopBefore : {0, 1, 2, 3}) {
        SCOPED_TRACE("stop before block " + std::to_string(stopBefore));
        TListBlocks blocks({"cat cat", "dog", "cat"}, 0);
        std::vector<int32_t> stored;
        int64_t storedCount = 0;
        const TReplaceProgress result = TDocumentSearch(blocks).ReplaceThrough(
            "cat", "cow", true,
            [&](TBlockChange& change) {
                stored.push_back(change.Block);
                storedCount += change.Count;
                // By the time a change arrives the block is finished as a whole: both hits of
                // block 0 come in one call, not one call per hit.
                EXPECT_EQ(change.Block == 0 ? "cow cow" : "cow", change.Content);
            },
            [&](int64_t done, int64_t total) {
                // Here every block is asked about, the first included, so the total is the full 3.
                // FindThrough differs: it does not count the block it starts in.
                EXPECT_EQ(3, total);
                return done < stopBefore;
            });
        // Stopping before block 1 and before block 2 both leave only block 0 stored, because block
        // 1 is "dog" and has no hit. Only the full run gets to block 2.
        const std::vector<int32_t> expected =
            stopBefore == 0 ? std::vector<int32_t>{} : stopBefore < 3 ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 2};
        EXPECT_EQ(expected, stored);
        EXPECT_EQ(stopBefore < 3, result.Cancelled);
        // After a stop the result counts just what was handed to the store callback, so a message
        // built from it agrees with what the document now holds.
        EXPECT_EQ(storedCount, result.Count);
        EXPECT_EQ(static_cast<int32_t>(stored.size()), result.ChangedBlocks);
    }
}

// ---------------------------------------------------------------------------
// The search text a find command takes from the caret.

struct TTakeRow {
    const char* Name;
    std::string Source;
    std::string Expected;
    TCodePageId CodePage = TCodePageId::ShiftJis;
};

class DocumentSearchText : public testing::TestWithParam<TTakeRow> {};

// The function is static and needs no block list: the caller passes the text from the caret on,
// and the first delimiter or the length limit ends the result.
TEST_P(DocumentSearchText, EndsAtTheFirstDelimiter)
{
    EXPECT_EQ(Hex(GetParam().Expected), Hex(TDocumentSearch::SearchTextAt(GetParam().Source, GetParam().CodePage)));
}

// The limit is 64 bytes, and a character that would cross it is left out whole. 62 letters and a
// three-byte character make 65, so only the 62 remain; 61 letters and the same character make
// exactly 64 and stay, while the x after them is cut.
const TTakeRow TakeRows[] = {
    {"WordBeforeABlank", "abc def", "abc"},
    {"InFrontOfABlank_Nothing", " def", ""},
    {"DoubleByteWord", "\x82\xA0\x82\xA2.", "\x82\xA0\x82\xA2"},
    {"BraceDelimits", "a{b", "a"},
    {"TabAndLineEnd", "ab\tc\r\n", "ab"},
    {"AtTheEnd_Nothing", "", ""},
    {"LongWord_First64Bytes", std::string(70, 'w'), std::string(64, 'w')},
    {"64thByteALeadByte_Dropped", std::string(63, 'w') + "\x82\xA0", std::string(63, 'w')},
    {"Utf8_ACharacterOverThe64thByte_Dropped", std::string(62, 'w') + "\xE3\x81\x82", std::string(62, 'w'),
     TCodePageId::Utf8},
    {"Utf8_ACharacterEndingAtThe64thByte_Kept", std::string(61, 'w') + "\xE3\x81\x82x",
     std::string(61, 'w') + "\xE3\x81\x82", TCodePageId::Utf8},
    {"EucJp_64thByteAFirstByte_Dropped", std::string(63, 'w') + "\xA4\xA2", std::string(63, 'w'),
     TCodePageId::EucJp},
};

INSTANTIATE_TEST_SUITE_P(DocumentSearch, DocumentSearchText, testing::ValuesIn(TakeRows), TRowName());

// ---------------------------------------------------------------------------
// Search texts between the dialogs' Shift-JIS and the document's code page.

struct TCodePageTextRow {
    const char* Name;
    TCodePageId CodePage;
    std::string ShiftJis;
    std::optional<std::string> Document; // nothing: the code page cannot hold it
};

class DocumentSearchCodePageText : public testing::TestWithParam<TCodePageTextRow> {};

TEST_P(DocumentSearchCodePageText, SameCharactersInTheDocumentsCodePage)
{
    const TCodePageTextRow& r = GetParam();
    const std::optional<std::string> bytes = TDocumentSearch::InCodePage(r.CodePage, r.ShiftJis);
    // A missing text is compared as the word "nothing", so a conversion that should fail and one
    // that should succeed go through the same line.
    EXPECT_EQ(r.Document ? Hex(*r.Document) : "nothing", bytes ? Hex(*bytes) : "nothing");
    if (r.Document) {
        // Converting back must give the very bytes that were typed. Rows whose text the code page
        // cannot hold have nothing to convert back and skip this step.
        const std::optional<std::string> back = TDocumentSearch::FromCodePage(r.CodePage, *r.Document);
        EXPECT_EQ(Hex(r.ShiftJis), back ? Hex(*back) : "nothing") << "taken from the document, as the dialog shows it";
    }
}

// Text in the notation is plain ASCII and passes through unchanged: "~E3~" stays four characters
// and does not become the byte E3. A half-width katakana grows from one byte to two in EUC-JP, so
// lengths may differ between the two sides. One character that does not fit makes the whole text
// fail, even with an "a" before it.
const TCodePageTextRow CodePageTextRows[] = {
    {"ShiftJis_TheBytesAsTheyAre", TCodePageId::ShiftJis, "\x82\xA0~00~\x87\x40", "\x82\xA0~00~\x87\x40"},
    {"Utf8_Hiragana", TCodePageId::Utf8, "x\x82\xA0", "x\xE3\x81\x82"},
    {"Utf8_TheNotationStaysAsTyped", TCodePageId::Utf8, "~E3~", "~E3~"},
    {"EucJp_Hiragana", TCodePageId::EucJp, "\x82\xA0", "\xA4\xA2"},
    {"EucJp_HalfWidthKatakana", TCodePageId::EucJp, "\xB1", "\x8E\xB1"},
    // The circled digit one of CP932's NEC row, which EUC-JP has not.
    {"EucJp_ACharacterItCannotHold", TCodePageId::EucJp, "a\x87\x40", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(DocumentSearch, DocumentSearchCodePageText, testing::ValuesIn(CodePageTextRows), TRowName());

// A text taken from the caret that Shift-JIS cannot hold is not taken: the
// dialogs would show and search "?" instead.
TEST(DocumentSearch, ATakenTextShiftJisCannotHoldIsNotTaken)
{
    // One unsuitable character is enough to give up the whole text; the plain letters before it
    // are not returned as a shorter search text.
    EXPECT_FALSE(TDocumentSearch::FromCodePage(TCodePageId::Utf8, "caf\xC3\xA9").has_value()) << "e with acute";
    EXPECT_FALSE(TDocumentSearch::FromCodePage(TCodePageId::Utf8, "\xF0\x9F\x98\x80").has_value()) << "an emoji";
}

} // namespace
