/*
 * Exercises a list whose items carry a text tag beside their bytes. The helpers turn a list into
 * pairs of bytes and tag, so that one comparison shows whether a tag stayed with its item through
 * moves, replacements, streams and assignment. Other tests cover the text and dump views, where an
 * edit written back clears the tag, and the stream form, in which the image of the items is
 * followed by a second image holding the tags. DataImage builds such images by hand to feed in tag
 * counts that do not fit.
 */
#include "lists/InfoList.h"
#include "lists/Representation.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct TItem {
    std::string bytes, tag;
    // The generated comparison covers both fields, so equal bytes under a wrong tag count as a
    // difference.
    bool operator==(const TItem&) const = default;
};

// The test framework finds this operator when it prints a mismatch. PrintToString escapes
// unprintable bytes, which would otherwise be lost in the message.
std::ostream& operator<<(std::ostream& os, const TItem& i)
{
    return os << "{" << testing::PrintToString(i.bytes) << ", " << testing::PrintToString(i.tag) << "}";
}

std::vector<TItem> Items(const TInfoList& list)
{
    std::vector<TItem> items;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TInfoBlock b;
        list.GetItem(i, b);
        items.push_back({std::string(b.Data, static_cast<size_t>(b.Size)), b.Tag});
    }
    return items;
}

// The block points at the characters of bytes, so that string must outlive its use. A temporary
// lasts until the end of the full expression, long enough for a call such as list.Add(Block("a",
// "0")).
TInfoBlock Block(const std::string& bytes, const std::string& tag)
{
    return {bytes.data(), static_cast<int32_t>(bytes.size()), tag};
}

void Fill(TInfoList& list, const std::vector<TItem>& items)
{
    for (const TItem& i : items)
        list.Add(Block(i.bytes, i.tag));
}

// Four bytes, lowest first: 258 becomes 02 01 00 00. Going through an unsigned type keeps the
// shifts free of sign bits.
std::string Int(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8 & 0xFF), static_cast<char>(u >> 16 & 0xFF),
            static_cast<char>(u >> 24 & 0xFF)};
}

// Builds the signature with a zero byte, the count, the data size, count + 1 offsets and then the
// data. For "a" and "b" that is 10 + 4 + 4 + 12 + 2 = 32 bytes. The signature must have at least
// nine characters, as exactly nine are read.
std::string DataImage(const char* signature, const std::vector<std::string>& items)
{
    std::string s = std::string(signature, 9) + '\0' + Int(static_cast<int32_t>(items.size()));
    std::string data, table = Int(0);
    for (const auto& i : items) {
        data += i;
        table += Int(static_cast<int32_t>(data.size()));
    }
    return s + Int(static_cast<int32_t>(data.size())) + table + data;
}

} // namespace

TEST(InfoList, TagsTravelWithTheirItems)
{
    TInfoList list;
    Fill(list, {{"a", "0"}, {"b", "1"}, {"c", "2"}, {"d", "3"}});
    list.Move(0, 2);
    EXPECT_EQ(std::vector<TItem>({{"b", "1"}, {"c", "2"}, {"a", "0"}, {"d", "3"}}), Items(list));
    list.Exchange(0, 3);
    EXPECT_EQ(std::vector<TItem>({{"d", "3"}, {"c", "2"}, {"a", "0"}, {"b", "1"}}), Items(list));
    list.Delete(1);
    EXPECT_EQ(std::vector<TItem>({{"d", "3"}, {"a", "0"}, {"b", "1"}}), Items(list));
    list.SetTag(1, "zero");
    EXPECT_EQ("zero", Items(list)[1].tag);
    list.SetAllowOverlapping(false);
    // The bytes are already present, so the item is refused and its tag goes with it; the existing
    // "a" keeps the tag "zero".
    list.Add(Block("a", "refused"));
    EXPECT_EQ(3, list.Count());
    list.Clear();
    list.Add(Block("x", "fresh"));
    EXPECT_EQ(std::vector<TItem>({{"x", "fresh"}}), Items(list)) << "Clear drops the tags too";
}

TEST(InfoList, TagsWithBinaryBytesComeBackInNotation)
{
    TInfoList list;
    Fill(list, {{"a", std::string("t\0", 2)}, {"b", "~41~"}});
    // The zero byte makes the tag binary, so it is returned as notation. A tag read from one item
    // and stored in another may thus differ from the original bytes.
    EXPECT_EQ("t~00~", Items(list)[0].tag);
    EXPECT_EQ("~41~", Items(list)[1].tag) << "a tag without binary bytes is kept as it is";
    list.SetTag(0, "~41~");
    EXPECT_EQ("~41~", Items(list)[0].tag) << "SetTag stores the raw bytes";
    TInfoBlock copy;
    std::string bytes;
    list.GetCopy(0, copy, bytes);
    EXPECT_EQ("~41~", copy.Tag);
}

TEST(InfoList, EditedTextOrDumpLeavesAnEmptyTag)
{
    for (bool overlapping : {true, false}) {
        TInfoList list;
        Fill(list, {{"abc", "0"}, {"def", "1"}, {"ghi", "2"}});
        list.SetAllowOverlapping(overlapping);
        list.SetItemText(1, "def"); // the same bytes: with overlapping off only the tag changes
        // Writing back an unchanged dump still counts as an edit and clears the tag. Item 0 is
        // left alone to show that only edited items lose theirs.
        list.SetItemDump(2, list.GetItemDump(2));
        EXPECT_EQ(std::vector<TItem>({{"abc", "0"}, {"def", ""}, {"ghi", ""}}), Items(list))
            << (overlapping ? "overlapping" : "no overlapping");
    }
}

TEST(InfoList, ReplaceWithoutOverlapping)
{
    TInfoList list;
    Fill(list, {{"ab", "0"}, {"cd", "1"}});
    list.SetAllowOverlapping(false);
    // An item is not a duplicate of itself, so its own bytes are accepted and the new tag is
    // stored. Bytes held by another item stop the whole call, tag included.
    list.Replace(0, Block("ab", "new tag"));
    EXPECT_EQ(std::vector<TItem>({{"ab", "new tag"}, {"cd", "1"}}), Items(list)) << "own bytes: the tag only";
    list.Replace(0, Block("cd", "x"));
    EXPECT_EQ(std::vector<TItem>({{"ab", "new tag"}, {"cd", "1"}}), Items(list)) << "another item's bytes: nothing";
    list.Replace(1, Block("ef", "2"));
    EXPECT_EQ(std::vector<TItem>({{"ab", "new tag"}, {"ef", "2"}}), Items(list));
}

TEST(InfoList, DumpViewsStartAtTheBlockAddress)
{
    TInfoList list;
    // The first two sizes add up to 32769, hexadecimal 8001, which is where the empty third item
    // starts. Having no bytes, it shows just that address.
    Fill(list, {{std::string(16384, 'a'), "0"}, {std::string(16385, 'b'), "1"}, {"", "2"}});
    list.SetBlockOption(true);
    EXPECT_EQ("00008001       ", list.GetItemDump(2)) << "the exact start address, not rounded";
    TInfoList second;
    Fill(second, {{std::string(16385, 'a'), "0"}, {std::string(40, 'b'), "1"}});
    second.SetBlockOption(true);
    const std::string dump1 = second.GetItemDump(1);
    // The item starts at 16385, hexadecimal 4001. Its row is labelled 4000 and the column of the
    // byte before it stays blank, which gives five spaces instead of two.
    EXPECT_EQ("00004000     62 62", dump1.substr(0, 18)) << "first byte in the second column";
    EXPECT_EQ("\r\n", dump1.substr(76, 2));
    EXPECT_NE("\r\n", dump1.substr(dump1.size() - 2)) << "the final line break is cut";
    // Without the option, addresses count from the start of the item, so each dump begins at zero.
    list.SetBlockOption(false);
    EXPECT_EQ("00000000       ", list.GetItemDump(2));
    EXPECT_EQ("00000000  62 62", list.GetItemDump(1).substr(0, 15));
    second.SetItemDump(1, dump1);
    EXPECT_EQ(std::string(40, 'b'), Items(second)[1].bytes) << "the shifted dump reads back";
}

TEST(InfoList, ViewsOfTheWholeDataAndTheImage)
{
    TInfoList list;
    Fill(list, {{"ab", "0"}, {std::string("\x01", 1), "1"}});
    // Index 2 equals Count and means all the data, "ab" and the byte 1. The views treat that byte
    // differently: text gives notation, the crystal view drops it and the binary view puts a dot.
    EXPECT_EQ("ab~01~", list.GetItemText(2));
    EXPECT_EQ("ab", list.GetItemCrystal(2));
    EXPECT_EQ("ab.", list.GetItemBinary(2));
    EXPECT_EQ("00000000  61 62 01", list.GetItemDump(2).substr(0, 18));
    try {
        list.GetItemCrystal(3);
        ADD_FAILURE();
    } catch (const ERangeError& e) {
        EXPECT_EQ("3 is not within the valid range of -1..2", e.Message());
    }
    TInfoList empty;
    // Two empty images of 22 bytes each, one for the items and one for the tags.
    EXPECT_EQ(44u, empty.StreamImage().size());
    // The tag image is shown as a single part: after its nine letters the remaining 13 zero bytes
    // form one group of 26 digits.
    EXPECT_EQ("TInfoList~00~~00000000~~00000000~~00000000~TDataList~" + std::string(26, '0') + "~",
              empty.GetItemText(-1))
        << "six parts, the tag image being one of them";
    // 154 characters are two dump rows of 76 with the line break between them.
    EXPECT_EQ(DataToDump(empty.StreamImage(), 0).substr(0, 154), empty.GetItemDump(-1).substr(0, 154));
}

TEST(InfoList, ImagesRoundTripAndFitTheTagCount)
{
    TInfoList source;
    Fill(source, {{"one", std::string("\x00\xFF", 2)}, {"", "empty"}, {"three", ""}});
    TMemoryStream stream;
    source.SaveToStream(stream);
    // Saving leaves the position at the end, so the stream must be rewound before loading.
    stream.SetPosition(0);
    TInfoList target;
    Fill(target, {{"old", "old"}});
    target.LoadFromStream(stream);
    EXPECT_EQ(Items(source), Items(target));

    struct Case {
        const char* name;
        std::vector<std::string> tags;
        std::vector<TItem> expected;
    } cases[] = {
        {"fewer tags than items", {"t0"}, {{"a", "t0"}, {"b", ""}}},
        {"more tags than items", {"t0", "t1", "t2"}, {{"a", "t0"}, {"b", "t1"}}},
    };
    for (const Case& c : cases) {
        // The item count of the first image decides the length of the list: missing tags become
        // empty and surplus ones are dropped.
        TMemoryStream s(DataImage("TInfoList", {"a", "b"}) + DataImage("TDataList", c.tags));
        TInfoList list;
        list.LoadFromStream(s);
        EXPECT_EQ(c.expected, Items(list)) << c.name;
    }
    // An empty tag image takes 22 bytes, so 21 is the largest remainder that cannot hold one. The
    // load then leaves the old contents in place and throws nothing.
    TMemoryStream noRoomForTags(DataImage("TInfoList", {"a", "b"}) + std::string(21, '\0'));
    TInfoList list;
    Fill(list, {{"kept", "k"}});
    list.LoadFromStream(noRoomForTags);
    EXPECT_EQ(std::vector<TItem>({{"kept", "k"}}), Items(list)) << "an image without room for a tag image is ignored";
}

TEST(InfoList, AssignCopiesTagsButNotBlockOptionOrTagStr)
{
    TInfoList source;
    Fill(source, {{"a", "0"}, {"a", "1"}, {"b", "2"}});
    source.SetBlockOption(true);
    source.SetTagStr("name");
    TInfoList target;
    target.Assign(&source);
    EXPECT_EQ(Items(source), Items(target));
    EXPECT_FALSE(target.BlockOption());
    EXPECT_EQ("", target.TagStr());
    // The second "a" is removed together with its tag "1", while the first keeps "0", so the later
    // tags must move up with their items.
    source.SetAllowOverlapping(false);
    target.Assign(&source);
    EXPECT_EQ(std::vector<TItem>({{"a", "0"}, {"b", "2"}}), Items(target));
    TDataList other;
    EXPECT_THROW(target.Assign(&other), EConvertError);
}

// Whatever an item holds and whatever the flags, the Text and Dump views read
// back to the same bytes.
TEST(InfoList, TextAndDumpViewsReadBackExactly)
{
    std::mt19937 rng(2024);
    const char alphabet[] = {'a', '~', '\0', '\r', '\n', '\t', '4', 'F', '\x81', '\x82', '\xA0', '\xFD', ' ', '-'};
    for (int round = 0; round < 300; ++round) {
        TInfoList list;
        std::vector<std::string> model;
        const int n = static_cast<int>(rng() % 4) + 1;
        for (int k = 0; k < n; ++k) {
            // Block addresses depend on the sizes of the items before, so random lengths make
            // dumps start in varying columns when the block option is on.
            std::string s;
            const int len = static_cast<int>(rng() % 40);
            for (int j = 0; j < len; ++j)
                s += alphabet[rng() % sizeof alphabet];
            model.push_back(s);
            list.Add(Block(s, std::to_string(k)));
        }
        list.SetBinaryOperation(rng() % 2);
        list.SetDataOption(rng() % 2);
        list.SetBlockOption(rng() % 2);
        for (int32_t i = 0; i < list.Count(); ++i) {
            // The dump is taken from what the text round trip stored, so an error in either step
            // reaches the comparison.
            list.SetItemText(i, list.GetItemText(i));
            list.SetItemDump(i, list.GetItemDump(i));
        }
        // Only bytes are compared, because writing an item back through text or dump empties its
        // tag.
        std::vector<std::string> bytes;
        for (const TItem& item : Items(list))
            bytes.push_back(item.bytes);
        EXPECT_EQ(model, bytes) << "round " << round;
    }
}
