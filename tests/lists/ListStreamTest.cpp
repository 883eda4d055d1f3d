/*
 * Tests the byte image of a TDataList: what saving writes, what loading accepts, and how both
 * behave with files. Helpers build images by hand from a signature, a count, a size, offsets and
 * data, so that a saved image can be compared byte for byte and a damaged one fed to
 * LoadFromStream. The table of damaged images watches three things together: the items left in the
 * list, the notifications raised and the position at which the stream is left.
 */
#include "lists/DataList.h"
#include "platform/Stream.h"

#include "lists/ListFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Writes the low byte first. The cast to unsigned keeps the shifts well defined for negative
// values: -1 gives FF FF FF FF.
std::string Int(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8 & 0xFF), static_cast<char>(u >> 16 & 0xFF),
            static_cast<char>(u >> 24 & 0xFF)};
}

// The length is given because the ending zero belongs to the signature; without it the string
// would stop after nine letters.
const std::string DataSignature("TDataList\0", 10);

// Checks nothing, so that callers can pass a count, size or offsets that contradict the data.
std::string Image(int32_t count, int32_t size, const std::vector<int32_t>& offsets, const std::string& data)
{
    std::string s = DataSignature + Int(count) + Int(size);
    for (int32_t o : offsets)
        s += Int(o);
    return s + data;
}

} // namespace

TEST(ListStream, SavedImagesHaveTheDocumentedLayout)
{
    TDataList empty;
    EXPECT_EQ(Image(0, 0, {0}, ""), empty.StreamImage());
    EXPECT_EQ(22u, empty.StreamImage().size());

    TDataList list;
    list.Add(BlockOf("ab"));
    list.Add(BlockOf("c"));
    const std::string image = list.StreamImage();
    // Two items need three offsets: item 0 runs from 0 to 2, item 1 from 2 to 3. The length is 10
    // + 4 + 4 + 12 + 3 = 33.
    EXPECT_EQ(Image(2, 3, {0, 2, 3}, "abc"), image);
    EXPECT_EQ(33u, image.size());
}

TEST(ListStream, LoadingChecksTheImage)
{
    const std::string good = Image(2, 3, {0, 2, 3}, "abc");
    struct Case {
        const char* name;
        std::string stream;
        bool taken;
        // False for the stream shorter than the 22 bytes of an empty image; a longer image that is
        // rejected still raises both events.
        bool notifies;
        // 18 means that loading stopped after count and size; 30 and 34 mean that it read three or
        // four offsets but no data.
        int64_t positionAfter; // -1: not checked
    } cases[] = {
        {"valid image", good, true, true, 33},
        {"valid image with bytes after it", good + "tail", true, true, 33},
        {"empty image empties the list", Image(0, 0, {0}, ""), true, true, 22},
        {"21 bytes: too short, silent", std::string(21, '\0'), false, false, 0},
        {"22 bytes with a wrong signature", std::string("TInfoList\0", 10) + std::string(12, '\0'), false, true, 10},
        {"last offset differs from the size", Image(2, 3, {0, 2, 2}, "abc"), false, true, 30},
        {"first offset is not 0", Image(2, 3, {1, 2, 3}, "abc"), false, true, 30},
        {"offsets run backwards", Image(3, 3, {0, 3, 1, 3}, "abc"), false, true, 34},
        {"data shorter than its size", Image(2, 4, {0, 2, 4}, "abc"), false, true, 18},
        {"negative count", Image(-1, 0, {0}, ""), false, true, 18},
        {"negative size", Image(0, -5, {0}, ""), false, true, 18},
        {"huge count", Image(0x7FFFFFFF, 0, {0}, ""), false, true, 18},
        {"count and size overflowing together", Image(0x3FFFFFFF, 0x7FFFFFFF, {0}, ""), false, true, 18},
    };
    // In the last case 0x3FFFFFFF + 1 offsets of 4 bytes come to 2^32, which is 0 in 32 bits, so
    // the length check needs wider arithmetic.
    for (const Case& c : cases) {
        TDataList list;
        list.Add(BlockOf("old"));
        std::string log;
        list.OnChange = [&](TObject*) { log += 'C'; };
        list.OnChanged = [&](TObject*) { log += 'D'; };
        TMemoryStream stream(c.stream);
        list.LoadFromStream(stream);
        EXPECT_EQ(!c.taken, std::vector<std::string>({"old"}) == Items(list)) << c.name;
        EXPECT_EQ(c.notifies ? "CD" : "", log) << c.name;
        if (c.positionAfter >= 0) {
            EXPECT_EQ(c.positionAfter, stream.Position()) << c.name;
        }
    }
}

TEST(ListStream, DuplicatesInAnImageSwitchOverlappingOn)
{
    TDataList list;
    list.SetAllowOverlapping(false);
    // The offsets give "ab", "ab" and an empty item. Loading keeps all three and changes the
    // list's setting instead of dropping the duplicate.
    TMemoryStream stream(Image(3, 4, {0, 2, 4, 4}, "abab"));
    list.LoadFromStream(stream);
    EXPECT_EQ(std::vector<std::string>({"ab", "ab", ""}), Items(list));
    EXPECT_TRUE(list.AllowOverlapping());
}

TEST(ListStream, RandomListsSurviveSaveAndLoad)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 50; ++round) {
        TDataList source;
        const int n = static_cast<int>(rng() % 20);
        for (int k = 0; k < n; ++k) {
            std::string s(rng() % 30, '\0');
            for (char& ch : s)
                ch = static_cast<char>(rng());
            source.Add(BlockOf(s));
        }
        TMemoryStream stream;
        source.SaveToStream(stream);
        // Saving leaves the position behind the image, and loading reads from the current
        // position.
        stream.SetPosition(0);
        TDataList target;
        target.Add(BlockOf("something else"));
        target.LoadFromStream(stream);
        EXPECT_EQ(Items(source), Items(target));
        EXPECT_EQ(stream.Size(), stream.Position());
    }
}

TEST(ListStream, FilesAndTheirErrors)
{
    TTempDir dir;
    const std::string name = (dir.path / "list.bin").string();
    TDataList source;
    source.Add(BlockOf("one"));
    source.Add(BlockOf(std::string("\0two", 4)));
    source.SaveToFile(name);
    TDataList target;
    target.LoadFromFile(name);
    EXPECT_EQ(Items(source), Items(target));

    const std::string missing = (dir.path / "missing.bin").string();
    try {
        target.LoadFromFile(missing);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string::npos, e.Message().find(missing)) << e.Message();
    }
    EXPECT_EQ(Items(source), Items(target)) << "a failed load changes nothing";

    const std::string inMissingFolder = (dir.path / "no" / "such" / "list.bin").string();
    EXPECT_THROW(source.SaveToFile(inMissingFolder), EFCreateError);
}
