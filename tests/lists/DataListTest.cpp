/*
 * Exercises a list that keeps its items as byte blocks in one buffer with a table of offsets.
 * Tests change the list through its public calls, then compare it with literal contents or with a
 * plain vector kept in step, using ExpectInvariants for the layout and TEventLog for the order of
 * notifications. Index Count and index -1 have meanings of their own in several calls, and the
 * flags for overlapping and notation change what the same call does. Both random tests use fixed
 * seeds, so a reported round or step can be reproduced.
 */
#include "lists/DataList.h"
#include "lists/Representation.h"

#include "lists/ListFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Counts the notifications of a list, in order: "C" for OnChange, "D" for OnChanged.
struct TEventLog {
    std::string log;
    // The handlers hold a pointer to this log, so it must live as long as the list can still
    // notify. Attaching another log to the same list replaces both handlers.
    void Attach(TListBase& list)
    {
        list.OnChange = [this](TObject*) { log += 'C'; };
        list.OnChanged = [this](TObject*) { log += 'D'; };
    }
};

// The layout every operation must keep: offsets from 0 to Size, never
// decreasing, two zero bytes after the data, and the data being the items.
void ExpectInvariants(const TDataList& list, const std::vector<std::string>& model)
{
    // ASSERT leaves only this helper, not the calling test. It is needed here because the loop
    // below indexes the model by the list's own Count.
    ASSERT_EQ(static_cast<int32_t>(model.size()), list.Count());
    std::string all;
    for (const auto& s : model)
        all += s;
    // Size has to be right before Data is read with it, otherwise the comparison below could read
    // past the buffer.
    ASSERT_EQ(static_cast<int32_t>(all.size()), list.Size());
    EXPECT_EQ(all, std::string(list.Data(), static_cast<size_t>(list.Size())));
    // These reads lie beyond Size, so the list must keep at least Size + 2 bytes allocated, even
    // with no items.
    EXPECT_EQ(0, list.Data()[list.Size()]);
    EXPECT_EQ(0, list.Data()[list.Size() + 1]);
    EXPECT_EQ(0, list.GetOffset(0));
    int32_t at = 0;
    // An offset is the sum of the sizes of the items before it: {"ab", "", "cd"} gives 0, 2, 2 and
    // finally 4.
    for (int32_t i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(at, list.GetOffset(i)) << "offset " << i;
        at += static_cast<int32_t>(model[static_cast<size_t>(i)].size());
    }
    // There is one offset more than there are items. The last one closes the last item, so the
    // size of item i can be taken as offset i + 1 minus offset i.
    EXPECT_EQ(list.Size(), list.GetOffset(list.Count()));
}

// Turns the outcome of a call into a string that can be compared. Only ERangeError is caught; an
// exception of another type goes through to the test framework and fails the test.
std::string RangeMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ERangeError& e) {
        return e.Message();
    }
    // Differs from the messages the cases expect, so a call that wrongly succeeds shows up as a
    // plain mismatch.
    return "(no error)";
}

} // namespace

TEST(DataList, NewListIsEmptyWithTwoZeroBytes)
{
    // Data can be read before anything is inserted, and GetOffset(0) is valid although there is no
    // item 0. Overlapping starts switched on, which is why other tests can fill a list with
    // duplicates without setting a flag.
    TDataList list;
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(0, list.Size());
    EXPECT_EQ(0, list.GetOffset(0));
    EXPECT_EQ(0, list.Data()[0]);
    EXPECT_EQ(0, list.Data()[1]);
    EXPECT_TRUE(list.AllowOverlapping());
    EXPECT_FALSE(list.BinaryOperation());
    EXPECT_FALSE(list.DataOption());
}

TEST(DataList, RangeErrorsNameTheValueAndTheLimits)
{
    TDataList list;
    Fill(list, {"a", "b", "c"});
    const TDataBlock x = BlockOf("x");
    TDataBlock out;
    // With three items the upper limit depends on the call: 3 where a position is meant (Insert,
    // GetOffset), 2 where an existing item is needed (GetItem, Delete, Replace), and -1..3 for
    // GetItemText, where both ends are special views. Move(0, 3) is reported as 4, one above the
    // argument, against the limits 0..3.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"Insert past Count", [&] { list.Insert(5, x); }, "5 is not within the valid range of 0..3"},
        {"Insert at Count+1", [&] { list.Insert(4, x); }, "4 is not within the valid range of 0..3"},
        {"Insert negative", [&] { list.Insert(-1, x); }, "-1 is not within the valid range of 0..3"},
        {"GetItem at Count", [&] { list.GetItem(3, out); }, "3 is not within the valid range of 0..2"},
        {"Delete at Count", [&] { list.Delete(3); }, "3 is not within the valid range of 0..2"},
        {"Replace negative", [&] { list.Replace(-1, x); }, "-1 is not within the valid range of 0..2"},
        {"GetOffset past Count", [&] { list.GetOffset(4); }, "4 is not within the valid range of 0..3"},
        {"GetItemText past Count", [&] { list.GetItemText(4); }, "4 is not within the valid range of -1..3"},
        {"GetItemText below -1", [&] { list.GetItemText(-2); }, "-2 is not within the valid range of -1..3"},
        {"SetItemText at Count", [&] { list.SetItemText(3, "x"); }, "3 is not within the valid range of 0..2"},
        {"Move from Count", [&] { list.Move(3, 0); }, "3 is not within the valid range of 0..2"},
        {"Move to Count", [&] { list.Move(0, 3); }, "4 is not within the valid range of 0..3"},
        {"Move to -1", [&] { list.Move(1, -1); }, "-1 is not within the valid range of 0..3"},
        {"Insert negative size", [&] { list.Insert(0, TDataBlock{"x", -1}); }, "Illegal data size -1"},
    };
    for (const Case& c : cases) {
        TEventLog events;
        // A fresh log for each case takes over from the one that went out of scope with the
        // previous case, before the list is called again.
        events.Attach(list);
        EXPECT_EQ(c.message, RangeMessage(c.call)) << c.name;
        EXPECT_EQ("", events.log) << c.name << ": a refused call notifies nothing";
        // The same list serves all cases, so a refused call that changed something would also
        // spoil the cases after it.
        ExpectInvariants(list, {"a", "b", "c"});
    }
}

TEST(DataList, InsertPlacesItemsAndKeepsTheLayout)
{
    TDataList list;
    std::vector<std::string> model;
    // The steps at 1, 3 and 5 insert exactly at Count, the others at or before existing items. The
    // result is "ab", "hello", the two bytes 0 and 1, "", "xyz", "". The explicit length 2 is
    // needed because a string built from the literal alone would stop at its zero byte.
    struct Step {
        int32_t index;
        std::string bytes;
    } steps[] = {{0, "hello"}, {1, ""}, {0, "ab"}, {3, "xyz"}, {2, std::string("\0\1", 2)}, {5, ""}};
    for (const Step& s : steps) {
        list.Insert(s.index, BlockOf(s.bytes));
        model.insert(model.begin() + s.index, s.bytes);
        ExpectInvariants(list, model);
    }
    EXPECT_EQ(6, list.Count());
}

TEST(DataList, EmptyItemHasTwoEqualOffsetsAndLeavesTheBuffer)
{
    TDataList list;
    Fill(list, {"ab", "cd"});
    // A null pointer is accepted when the size is 0. The offsets become 0, 2, 2, 4 while the four
    // data bytes stay as they were.
    list.Insert(1, TDataBlock{nullptr, 0});
    EXPECT_EQ(std::vector<std::string>({"ab", "", "cd"}), Items(list));
    EXPECT_EQ(list.GetOffset(1), list.GetOffset(2));
    EXPECT_EQ("abcd", std::string(list.Data(), 4));
}

TEST(DataList, InsertingAViewOfItsOwnItemCopiesTheRightBytes)
{
    TDataList list;
    Fill(list, {"first", "second", "third"});
    TDataBlock view;
    // The view points into the list's own buffer. Insert shifts those bytes to make room, so the
    // list must still store the bytes the view had at the time of the call.
    list.GetItem(1, view);
    list.Insert(0, view);
    list.GetItem(0, view);
    list.Add(view); // the buffer grows and moves under the view
    // The view is fetched again before each Add because the previous one may have moved the
    // buffer. Twelve rounds bring the list to 17 items and make growth likely to happen with the
    // source inside the buffer.
    for (int i = 0; i < 12; ++i) {
        list.GetItem(list.Count() - 1, view);
        list.Add(view);
    }
    const std::vector<std::string> items = Items(list);
    EXPECT_EQ("second", items[0]);
    EXPECT_EQ("first", items[1]);
    // Items 2 and 3 are the original "second" and "third"; from index 4 on, each item was added
    // from a view of "second".
    for (size_t i = 4; i < items.size(); ++i)
        EXPECT_EQ("second", items[i]) << i;
}

TEST(DataList, DuplicatesAreRefusedSilentlyWhenOverlappingIsOff)
{
    TDataList list;
    Fill(list, {"ab", "cd", ""});
    list.SetAllowOverlapping(false);
    TEventLog events;
    events.Attach(list);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"present item", "ab"}, {"two empty items are identical", ""}};
    // A refused Add returns Count - 1, here 2, which is also what a successful Add to a list of
    // two would return. Callers must compare Count to learn whether the item went in.
    for (const Case& c : cases)
        EXPECT_EQ(2, list.Add(BlockOf(c.bytes))) << c.name << ": Add returns the last index";
    EXPECT_EQ("", events.log);
    // "cd" is already item 1, so item 0 keeps "ab". Accepting the call would leave two identical
    // items while overlapping is off.
    list.Replace(0, BlockOf("cd"));
    EXPECT_EQ(std::vector<std::string>({"ab", "cd", ""}), Items(list)) << "Replace by present bytes does nothing";
    list.InsertText(0, "cd");
    EXPECT_EQ(3, list.Count());
    EXPECT_EQ(3, list.Add(BlockOf("new")));
    // Only the Add of "new" changed the list, so the whole sequence of calls leaves a single pair
    // of events.
    EXPECT_EQ("CD", events.log);
}

TEST(DataList, DeleteOverlappingKeepsTheFirstOfEach)
{
    struct Case {
        const char* name;
        bool bySetter;
    } cases[] = {{"DeleteOverlapping", false}, {"AllowOverlapping := False", true}};
    for (const Case& c : cases) {
        TDataList list;
        Fill(list, {"ab", "cd", "ab", "ab"});
        TEventLog events;
        events.Attach(list);
        // Both routes must give the same list: switching the flag off removes the duplicates
        // already present, just as the explicit call does. Items 2 and 3 repeat item 0, hence the
        // result 2.
        if (c.bySetter)
            list.SetAllowOverlapping(false);
        else
            EXPECT_EQ(2, list.DeleteOverlapping());
        EXPECT_EQ(std::vector<std::string>({"ab", "cd"}), Items(list)) << c.name;
        EXPECT_EQ("CD", events.log) << c.name << ": a bulk operation notifies once";
        EXPECT_FALSE(list.HasOverlapping());
    }
    TDataList one;
    Fill(one, {"x"});
    TEventLog events;
    events.Attach(one);
    EXPECT_EQ(0, one.DeleteOverlapping());
    EXPECT_EQ("", events.log) << "one item: nothing to compare, no notification";
}

TEST(DataList, MoveAndExchangeKeepEveryItem)
{
    // The second index of Move is where the item ends up: moving 0 to 2 turns a b c d into b c a
    // d. One move gives two pairs of events, so an exchange of distant items, made of two moves,
    // gives four. Handlers therefore also run between the moves, when the exchange is only half
    // done.
    struct Case {
        const char* name;
        bool exchange;
        int32_t a, b;
        std::vector<std::string> expected;
        const char* events;
    } cases[] = {
        {"Move forward", false, 0, 2, {"b", "c", "a", "d"}, "CDCD"},
        {"Move back", false, 3, 1, {"a", "d", "b", "c"}, "CDCD"},
        {"Move to itself", false, 2, 2, {"a", "b", "c", "d"}, ""},
        {"Exchange adjacent: one move", true, 1, 2, {"a", "c", "b", "d"}, "CDCD"},
        {"Exchange adjacent backwards", true, 2, 1, {"a", "c", "b", "d"}, "CDCD"},
        {"Exchange distant: two moves", true, 0, 3, {"d", "b", "c", "a"}, "CDCDCDCD"},
        {"Exchange distant backwards", true, 3, 0, {"d", "b", "c", "a"}, "CDCDCDCD"},
    };
    // With overlapping off, a move must not mistake the item being moved for a duplicate and lose
    // it.
    for (bool overlapping : {true, false}) {
        for (const Case& c : cases) {
            TDataList list;
            Fill(list, {"a", "b", "c", "d"});
            // The flag is set before the log is attached because the setter can notify by itself.
            list.SetAllowOverlapping(overlapping);
            TEventLog events;
            events.Attach(list);
            if (c.exchange)
                list.Exchange(c.a, c.b);
            else
                list.Move(c.a, c.b);
            EXPECT_EQ(c.expected, Items(list)) << c.name << (overlapping ? "" : " (no overlapping)");
            EXPECT_EQ(c.events, events.log) << c.name;
        }
    }
}

TEST(DataList, DeleteEmptyAndClearNotify)
{
    TDataList list;
    TEventLog events;
    events.Attach(list);
    EXPECT_EQ(0, list.DeleteEmpty());
    EXPECT_EQ("", events.log) << "empty list: nothing fires";
    list.Clear();
    EXPECT_EQ("CD", events.log) << "Clear notifies also when already empty";

    Fill(list, {"a", "b"});
    // Fill notifies for its additions, so the log is emptied to leave only what DeleteEmpty fires.
    events.log.clear();
    EXPECT_EQ(0, list.DeleteEmpty());
    EXPECT_EQ("CD", events.log) << "no empty item: one pair of events";

    // Fill appends, so the list is now "a", "b", "", "c", "" and two items go.
    Fill(list, {"", "c", ""});
    events.log.clear();
    EXPECT_EQ(2, list.DeleteEmpty());
    EXPECT_EQ(std::vector<std::string>({"a", "b", "c"}), Items(list));
    EXPECT_EQ("CD", events.log);
}

TEST(DataList, IndexOfAndCompareBlocks)
{
    static const char Same[] = "abcdef";
    // Sizes limit what is compared: "abc" and "abx" are equal in their first two bytes. Bytes
    // compare as unsigned, so 0x80 (128) is above 0x7F (127) even where char is signed. A null
    // pointer with size 5 must be treated as empty without being read.
    struct Case {
        const char* name;
        TDataBlock a, b;
        int sign;
    } cases[] = {
        {"equal", {"abc", 2}, {"abx", 2}, 0},
        {"first difference, unsigned", {"\x80", 1}, {"\x7F", 1}, 1},
        {"prefix is smaller", {"ab", 2}, {"abc", 3}, -1},
        {"nil counts as empty", {nullptr, 5}, {"", 0}, 0},
        {"negative size counts as empty", {"abc", -3}, {"", 0}, 0},
        {"same pointer compares sizes only", {Same, 3}, {Same, 5}, -1},
    };
    for (const Case& c : cases) {
        const int r = CompareBlocks(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign matters to callers.
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.name;
    }
    TDataList list;
    Fill(list, {"ab", "", "abc", "ab"});
    // The lowest index wins among equal items: "ab" is at 0 and 3. A match needs equal size as
    // well, so "a" is not found although three items begin with it.
    EXPECT_EQ(0, list.IndexOf(BlockOf("ab")));
    EXPECT_EQ(1, list.IndexOf(BlockOf("")));
    EXPECT_EQ(-1, list.IndexOf(BlockOf("a")));
    EXPECT_TRUE(list.HasOverlapping());
    // With this flag on, text is read as notation before the search: "a~00~" means the letter and
    // a zero byte. In "a~~00~" the doubled tilde stands for a tilde itself, so it names other
    // bytes.
    list.SetBinaryOperation(true);
    list.Add(BlockOf(std::string("a\0", 2)));
    EXPECT_EQ(4, list.IndexOfText("a~00~"));
    EXPECT_EQ(-1, list.IndexOfText("a~~00~"));
}

TEST(DataList, BinaryAndNotationQueries)
{
    TDataList list;
    Fill(list, {"text\r\n", std::string("a\0b", 3), "tab\there"});
    // Index -1 asks about the stream image, whose counts and offsets are stored as raw bytes, so
    // it is binary even when the items are plain text.
    EXPECT_TRUE(list.IsBinary(-1));
    EXPECT_FALSE(list.IsBinary(0));
    EXPECT_TRUE(list.IsBinary(1));
    EXPECT_TRUE(list.IsBinary(3)) << "index Count tests the whole data";
    EXPECT_FALSE(list.IsNotation(2));
    // The item does not change between the two checks, so the answer of IsNotation depends on this
    // flag as well as on the bytes.
    list.SetDataOption(true);
    EXPECT_TRUE(list.IsNotation(2));
}

TEST(DataList, GetItemTextOfTheStreamImage)
{
    TDataList list;
    // The image of an empty list has 22 bytes: the nine letters and a zero byte, then three
    // four-byte numbers, namely the count, the data size and the single offset 0. Each field gets
    // its own group in the notation.
    EXPECT_EQ("TDataList~00~~00000000~~00000000~~00000000~", list.GetItemText(-1));
    Fill(list, {"ab", std::string("\x01", 1)});
    EXPECT_EQ("ab~01~", list.GetItemText(2)) << "index Count: the whole data as one range";
}

TEST(DataList, AddAndInsertTextFollowBinaryOperation)
{
    TDataList list;
    // The same text is stored as four characters while the flag is off and as the single byte "A"
    // once it is on. "a~4~b" has only one digit between the tildes, so it is not notation and
    // stays as typed. Empty text still adds an item.
    list.AddText("~41~");
    list.SetBinaryOperation(true);
    list.AddText("~41~");
    list.InsertText(0, "a~4~b");
    list.AddText("");
    EXPECT_EQ(std::vector<std::string>({"a~4~b", "~41~", "A", ""}), Items(list));
}

// Text shown by GetItemText and stored back by SetItemText is the same
// bytes, whatever the flags and whatever the block holds.
TEST(DataList, TextModeReadsBackExactlyWhatItShowed)
{
    // With the flag off, "a~~b~41~" is stored as typed, yet "x~~~00~" is decoded to three bytes,
    // so the flag alone does not decide how text is read. In the second text the first two tildes
    // give one tilde, and "~00~" gives the zero byte.
    struct Case {
        const char* name;
        std::string bytes;
        bool binaryOperation;
        const char* shown;
    } cases[] = {
        {"raw block, notation off", "a~~b~41~", false, "a~~b~41~"},
        {"raw block, notation on: tildes doubled", "a~~b~41~", true, "a~~~~b~~41~~"},
        {"binary block, notation off", std::string("x~\0", 3), false, "x~~~00~"},
        {"binary block, notation on", std::string("x~\0", 3), true, "x~~~00~"},
    };
    for (const Case& c : cases) {
        TDataList list;
        list.Add(BlockOf(c.bytes));
        list.SetBinaryOperation(c.binaryOperation);
        const std::string shown = list.GetItemText(0);
        EXPECT_EQ(c.shown, shown) << c.name;
        list.SetItemText(0, shown);
        EXPECT_EQ(c.bytes, Items(list)[0]) << c.name;
    }

    // A fixed seed gives the same sequence in each run, so the round number in a failure is enough
    // to repeat it.
    std::mt19937 rng(7);
    const char alphabet[] = {'a', '~', '\0', '\r', '\n', '\t', '4', '1', '\x81', '\x82', '\xA0', '\xFD', ' '};
    for (int round = 0; round < 400; ++round) {
        TDataList list;
        const int n = static_cast<int>(rng() % 4) + 1;
        std::vector<std::string> model;
        for (int k = 0; k < n; ++k) {
            std::string s;
            const int len = static_cast<int>(rng() % 12);
            for (int j = 0; j < len; ++j)
                s += alphabet[rng() % sizeof alphabet];
            model.push_back(s);
        }
        Fill(list, model);
        // Flags are set only after filling, so that the blocks go in as raw bytes and the flags
        // affect just the reading and writing of text.
        list.SetBinaryOperation(rng() % 2);
        list.SetDataOption(rng() % 2);
        // Contents are compared after the whole pass, so damage done to a neighbouring item is
        // noticed too.
        for (int32_t i = 0; i < list.Count(); ++i)
            list.SetItemText(i, list.GetItemText(i));
        EXPECT_EQ(model, Items(list)) << "round " << round;
    }
}

TEST(DataList, AssignCopiesItemsAndTwoFlags)
{
    TDataList source;
    Fill(source, {"ab", "cd", "ab"});
    source.SetBinaryOperation(true);
    source.SetDataOption(true);
    TDataList target;
    Fill(target, {"old"});
    TEventLog events;
    events.Attach(target);
    target.Assign(&source);
    EXPECT_EQ(Items(source), Items(target));
    EXPECT_TRUE(target.BinaryOperation());
    EXPECT_FALSE(target.DataOption()) << "DataOption is not copied";
    EXPECT_EQ("CD", events.log);

    // Switching overlapping off removes the second "ab" from the source. The target still had the
    // flag on, so the check below shows that Assign carries it over together with the items.
    source.SetAllowOverlapping(false);
    source.Add(BlockOf("zz"));
    target.Assign(&source);
    EXPECT_FALSE(target.AllowOverlapping());
    EXPECT_EQ(std::vector<std::string>({"ab", "cd", "zz"}), Items(target));

    // Derives from TObject but is no list, so Assign accepts it at compile time and must reject it
    // at run time.
    struct TOther : TObject {} other;
    events.log.clear();
    EXPECT_THROW(target.Assign(&other), EConvertError);
    // The type is checked only after OnChange has fired. Handlers must cope with an OnChange that
    // no OnChanged follows.
    EXPECT_EQ("C", events.log) << "OnChange fired, OnChanged does not";
    EXPECT_EQ(std::vector<std::string>({"ab", "cd", "zz"}), Items(target));
}

// Random operations against a plain vector: the layout must hold after every
// step, whichever side of the buffer a deletion moves.
TEST(DataList, RandomOperationsMatchAVectorModel)
{
    std::mt19937 rng(12345);
    TDataList list;
    std::vector<std::string> model;
    for (int step = 0; step < 4000; ++step) {
        // Of ten values, four insert, three delete, and one each moves, exchanges and replaces, so
        // the list tends to grow slowly.
        const int op = static_cast<int>(rng() % 10);
        const int32_t count = list.Count();
        std::string bytes(rng() % 40, '\0');
        for (char& ch : bytes)
            ch = static_cast<char>(rng());
        // An empty list always gets an insertion, which also keeps the other branches from
        // computing a remainder by zero.
        if (op < 4 || count == 0) {
            const int32_t at = static_cast<int32_t>(rng() % (count + 1));
            list.Insert(at, BlockOf(bytes));
            model.insert(model.begin() + at, bytes);
        } else if (op < 7) {
            // About a third of the deletions are forced to the front, where removal can work on
            // the other side of the buffer than it does for a late item.
            const int32_t at = rng() % 3 == 0 ? 0 : static_cast<int32_t>(rng() % count);
            list.Delete(at);
            model.erase(model.begin() + at);
        } else if (op == 7) {
            const int32_t a = static_cast<int32_t>(rng() % count), b = static_cast<int32_t>(rng() % count);
            list.Move(a, b);
            std::string item = model[static_cast<size_t>(a)];
            // Erasing first and then inserting at b gives the item the final index b, the meaning
            // Move has for the list.
            model.erase(model.begin() + a);
            model.insert(model.begin() + b, item);
        } else if (op == 8) {
            const int32_t a = static_cast<int32_t>(rng() % count), b = static_cast<int32_t>(rng() % count);
            list.Exchange(a, b);
            std::swap(model[static_cast<size_t>(a)], model[static_cast<size_t>(b)]);
        } else {
            const int32_t at = static_cast<int32_t>(rng() % count);
            list.Replace(at, BlockOf(bytes));
            model[static_cast<size_t>(at)] = bytes;
        }
        ExpectInvariants(list, model);
        // Stops at the first bad step, since later steps would only repeat the same mismatch. The
        // assertions inside ExpectInvariants do not end this loop by themselves.
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << "after step " << step << " (operation " << op << ")";
            return;
        }
    }
}

TEST(DataList, QueueUseFromBothEnds)
{
    TDataList list;
    std::vector<std::string> added;
    size_t first = 0;
    for (int i = 0; i < 20000; ++i) {
        added.push_back("item" + std::to_string(i));
        list.Add(BlockOf(added.back()));
        // One deletion follows every three additions: 20000 additions and 6666 deletions leave
        // 13334 items, the first being "item6666". Removal at the front and growth at the end go
        // on together.
        if (i % 3 == 2) {
            list.Delete(0);
            ++first;
        }
    }
    // Checked once after the loop, because the check walks through all items and would be slow if
    // repeated for each addition.
    ExpectInvariants(list, std::vector<std::string>(added.begin() + static_cast<std::ptrdiff_t>(first), added.end()));
    while (list.Count() > 0)
        list.Delete(0);
    // Drained from the front, the list must be back to offset 0 and two zero bytes, like a new
    // one.
    ExpectInvariants(list, {});
}
