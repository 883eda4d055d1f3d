/*
 * Tests the operations that work on a whole list at once: sorting, adding or deleting another
 * list's items, taking items from files and writing them back, and cutting a stream into blocks.
 * The tests fill a TDataList or TInfoList, run an operation and read items or tags back through
 * GetItem to compare them with literals or a separately computed model. Where notification
 * matters, OnChange and OnChanged callbacks append letters to a log. The random tests use fixed
 * seeds, so a failing round can be repeated.
 */
#include "lists/DataList.h"
#include "lists/InfoList.h"
#include "platform/FileUtils.h"
#include "platform/Stream.h"

#include "lists/ListFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

std::vector<std::string> Tags(const TInfoList& list)
{
    std::vector<std::string> tags;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TInfoBlock b;
        list.GetItem(i, b);
        tags.push_back(b.Tag);
    }
    return tags;
}

// The quicksort played on the list itself with Exchange, the way the sort is
// defined; the real sort must leave the items (and tags) in the same order.
void ReferenceSort(TInfoList& list, bool ascending)
{
    auto compare = [&](int32_t a, int32_t b) {
        TInfoBlock x, y;
        list.GetItem(a, x);
        list.GetItem(b, y);
        const int r = CompareBlocks({x.Data, x.Size}, {y.Data, y.Size});
        return ascending ? r : -r;
    };
    // A std::function, because the sort calls itself: the part up to j is sorted by recursion, the
    // part from i on by another turn of the outer loop.
    std::function<void(int32_t, int32_t)> sort = [&](int32_t left, int32_t right) {
        int32_t i;
        do {
            i = left;
            int32_t j = right, p = (left + right) / 2;
            do {
                while (compare(i, p) < 0)
                    ++i;
                while (compare(j, p) > 0)
                    --j;
                if (i <= j) {
                    list.Exchange(i, j);
                    // p is a position, not a value, so it must follow its item when Exchange moves
                    // it. With "b", "a" the pivot starts at 0, is swapped to 1, and p becomes 1.
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (left < j)
                sort(left, j);
            left = i;
        } while (i < right);
    };
    // An empty list would give right = -1 and p = 0, and compare would then ask for an item that
    // is not there.
    if (list.Count() > 1)
        sort(0, list.Count() - 1);
}

} // namespace

TEST(ListOps, SortOrdersBytesUnsignedShorterFirst)
{
    TDataList list;
    Fill(list, {"b", "ab", "a", ""});
    std::string log;
    list.OnChange = [&](TObject*) { log += 'C'; };
    list.OnChanged = [&](TObject*) { log += 'D'; };
    list.Sort(true);
    EXPECT_EQ(std::vector<std::string>({"", "a", "ab", "b"}), Items(list));
    // The whole sort, however many items it moves, raises one OnChange and then one OnChanged.
    EXPECT_EQ("CD", log);
    list.Sort(false);
    EXPECT_EQ(std::vector<std::string>({"b", "ab", "a", ""}), Items(list));
    // As a signed char this byte would be -128 and sort before "a"; unsigned it is 128, above 'b'
    // with 98.
    list.Add(BlockOf("\x80"));
    list.Sort(true);
    EXPECT_EQ("\x80", Items(list).back()) << "bytes compare unsigned";
}

TEST(ListOps, SortMatchesTheExchangeQuicksortTagForTag)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        TInfoList list;
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            // Few distinct values, so that equal items show where their tags go.
            const std::string bytes(rng() % 3, static_cast<char>('a' + rng() % 3));
            // The tag is the insertion index, so it tells equal items apart, which their bytes
            // cannot do.
            list.Add(TInfoBlock{bytes.data(), static_cast<int32_t>(bytes.size()), std::to_string(k)});
        }
        TInfoList reference;
        // The copy must be taken before Sort, so that both sorts start from the same order.
        reference.Assign(&list);
        const bool ascending = rng() % 2;
        list.Sort(ascending);
        ReferenceSort(reference, ascending);
        EXPECT_EQ(Tags(reference), Tags(list)) << "round " << round;
    }
    TInfoList pair;
    pair.Add(TInfoBlock{"b", 1, "0"});
    pair.Add(TInfoBlock{"a", 1, "1"});
    pair.Sort(true);
    EXPECT_EQ(std::vector<std::string>({"1", "0"}), Tags(pair));
}

TEST(ListOps, SortOfManyRandomItems)
{
    std::mt19937 rng(8);
    TDataList list;
    std::vector<std::string> model;
    for (int k = 0; k < 5000; ++k) {
        std::string s(rng() % 6, '\0');
        for (char& c : s)
            c = static_cast<char>(rng() % 4 + 'a');
        model.push_back(s);
    }
    Fill(list, model);
    list.Sort(true);
    // std::sort is not stable, but equal strings cannot be told apart, so the expected order is
    // still unique. Duplicates are certain: up to five letters out of four give 1365 values for
    // 5000 items.
    std::sort(model.begin(), model.end(), [](const std::string& a, const std::string& b) {
        return CompareBlocks(BlockOf(a), BlockOf(b)) < 0;
    });
    EXPECT_EQ(model, Items(list));
}

TEST(ListOps, AddListAndDeleteList)
{
    TDataList list, other;
    Fill(list, {"a", "b"});
    Fill(other, {"b", "c", "c"});
    EXPECT_EQ(3, list.AddList(other));
    EXPECT_EQ(std::vector<std::string>({"a", "b", "b", "c", "c"}), Items(list));
    // The count has to be fixed before the first addition; otherwise the list would grow while it
    // is being read.
    EXPECT_EQ(5, list.AddList(list)) << "a list added to itself adds what it held once";
    EXPECT_EQ(10, list.Count());
    // The ten items hold "b" four times and "c" four times; the second "c" in other finds nothing
    // left to delete.
    EXPECT_EQ(8, list.DeleteList(other)) << "every identical item goes";
    EXPECT_EQ(std::vector<std::string>({"a", "a"}), Items(list));

    TDataList unique;
    unique.SetAllowOverlapping(false);
    Fill(unique, {"a"});
    EXPECT_EQ(2, unique.AddList(other)) << "duplicates are skipped";
    EXPECT_EQ(std::vector<std::string>({"a", "b", "c"}), Items(unique));

    TInfoList tagged, source;
    source.Add(TInfoBlock{"x", 1, "tag x"});
    tagged.AddList(source);
    EXPECT_EQ(std::vector<std::string>({"tag x"}), Tags(tagged));
}

TEST(ListOps, ListFilesAndItemFiles)
{
    TTempDir dir;
    TDataList saved;
    Fill(saved, {"b", "z"});
    saved.SaveToFile(dir.Name("list.img"));

    TDataList list;
    Fill(list, {"a", "b"});
    EXPECT_EQ(2, list.AddListFile(dir.Name("list.img")));
    // The list is now a, b, b, z: the file's "b" deletes two items and its "z" one.
    EXPECT_EQ(3, list.DeleteListFile(dir.Name("list.img")));
    EXPECT_EQ(std::vector<std::string>({"a"}), Items(list));

    SaveFileSafely(dir.Name("item.bin"), std::string("file\0bytes", 10));
    // The list becomes a, file; the insert makes it file, a, file; the replacement then puts
    // list.img in the middle as raw bytes, not as the items stored in it.
    EXPECT_EQ(1, list.AddFile(dir.Name("item.bin")));
    list.InsertFile(0, dir.Name("item.bin"));
    list.ReplaceFile(1, dir.Name("list.img"));
    EXPECT_EQ(std::vector<std::string>({std::string("file\0bytes", 10), saved.StreamImage(),
                                        std::string("file\0bytes", 10)}),
              Items(list));
    list.SaveItemToFile(1, dir.Name("out.bin"));
    EXPECT_EQ(saved.StreamImage(), ReadFileBytes(dir.Name("out.bin")));
    list.WriteDataFile(dir.Name("all.bin"));
    EXPECT_EQ(std::string(list.Data(), static_cast<size_t>(list.Size())), ReadFileBytes(dir.Name("all.bin")));
    TMemoryStream stream;
    list.WriteData(stream);
    EXPECT_EQ(ReadFileBytes(dir.Name("all.bin")), stream.Bytes());

    const std::vector<std::string> before = Items(list);
    const std::string missing = dir.Name("missing");
    const std::function<void()> calls[] = {
        [&] { list.AddListFile(missing); },   [&] { list.DeleteListFile(missing); },
        [&] { list.AddFile(missing); },       [&] { list.InsertFile(0, missing); },
        [&] { list.ReplaceFile(0, missing); }, [&] { list.SplitFile(missing, -1, 1024); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error for a missing file";
        } catch (const EFOpenError& e) {
            EXPECT_NE(std::string::npos, e.Message().find(missing)) << e.Message();
        }
        EXPECT_EQ(before, Items(list));
    }
    EXPECT_THROW(list.SaveItemToFile(0, dir.Name("no/such/folder")), EFCreateError);
    EXPECT_THROW(list.WriteDataFile(dir.Name("no/such/folder")), EFCreateError);
}

TEST(ListOps, SplitStreamCutsAtSafeBoundaries)
{
    // CR is byte 1023 and LF byte 1024, so a cut at 1024 would part them; the first block takes
    // 1025 bytes.
    const std::string crlf = std::string(1023, 'x') + "\r\n" + std::string(10, 'y');
    const std::string lead = std::string(1023, 'x') + "\x82\xA0" + "tail";
    // Bytes 1022 and 1023 form one character, so the cut at 1024 stands. Looking at byte 1023
    // alone would take it for a lead byte and move the cut.
    const std::string leadRun = std::string(1022, 'x') + "\x81\x81" + "tail";
    struct Case {
        const char* name;
        std::string stream;
        // A count of -1 sets no limit, and 0 puts the whole stream into one item.
        int32_t count, size;
        std::vector<size_t> sizes;
    } cases[] = {
        {"2049 bytes in blocks of 1024", std::string(2049, 'a'), -1, 1024, {1024, 1024, 1}},
        {"block count 0: one item", std::string(5000, 'a'), 0, 1024, {5000}},
        {"block count limits the blocks", std::string(5000, 'a'), 2, 1024, {1024, 1024}},
        {"boundary between CR and LF moves one later", crlf, -1, 1024, {1025, crlf.size() - 1025}},
        {"boundary inside a character moves one later", lead, -1, 1024, {1025, lead.size() - 1025}},
        {"a pair of lead bytes is one character", leadRun, -1, 1024, {1024, leadRun.size() - 1024}},
        {"earlier blocks took the last byte", std::string(1023, 'x') + "\r\n", -1, 1024, {1025, 0}},
        {"empty stream", "", -1, 1024, {}},
    };
    for (const Case& c : cases) {
        TInfoList list;
        list.Add(TInfoBlock{"old", 3, "old"});
        TMemoryStream stream(c.stream);
        // The split must start at the beginning of the stream wherever its position was; otherwise
        // the first 7 bytes would be missing from the blocks.
        stream.SetPosition(7 < c.stream.size() ? 7 : 0);
        list.SplitStream(stream, c.count, c.size);
        std::vector<size_t> sizes;
        std::string all;
        for (int32_t i = 0; i < list.Count(); ++i) {
            TInfoBlock b;
            list.GetItem(i, b);
            sizes.push_back(static_cast<size_t>(b.Size));
            all.append(b.Data, static_cast<size_t>(b.Size));
            EXPECT_EQ(std::to_string(i), b.Tag) << c.name;
        }
        EXPECT_EQ(c.sizes, sizes) << c.name;
        if (c.count != 2) {
            EXPECT_EQ(c.stream, all) << c.name;
        }
    }
}

TEST(ListOps, SplitStreamRefusesBadParameters)
{
    // 0 and 263168 are multiples of 1024, so those two cases test the range and not the multiple.
    struct Case {
        const char* name;
        int32_t count, size;
    } cases[] = {
        {"size not a multiple of 1024", -1, 1000}, {"size below 1024", -1, 0},  {"size above 262144", -1, 263168},
        {"count below -1", -2, 1024},               {"count above 1024", 1025, 1024},
    };
    for (const Case& c : cases) {
        TDataList list;
        Fill(list, {"kept"});
        std::string log;
        list.OnChange = [&](TObject*) { log += 'C'; };
        TMemoryStream stream(std::string(4096, 'a'));
        list.SplitStream(stream, c.count, c.size);
        EXPECT_EQ(std::vector<std::string>({"kept"}), Items(list)) << c.name;
        EXPECT_EQ("", log) << c.name;
    }
    TDataList unique;
    unique.SetAllowOverlapping(false);
    // Three blocks of 1024 equal bytes; with overlapping off, one of them is kept.
    TMemoryStream same(std::string(3072, 'a'));
    unique.SplitStream(same, -1, 1024);
    EXPECT_EQ(1, unique.Count()) << "identical blocks are left out";
}
