// TDataList::LoadFromStream on any image.
//
// Input: the image itself. It is loaded twice: into a new list from the
// stream's start, and into a list that holds items and refuses duplicates
// from behind three other bytes.
#include "ListLoadCheck.h"

#include "lists/DataList.h"

namespace {

std::vector<std::string> ItemsOf(const TDataList& list)
{
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.Count(); ++i) {
        std::string bytes;
        list.GetCopy(i, bytes);
        items.push_back(bytes);
    }
    return items;
}

// Items are compared byte for byte, pair by pair, so two empty items count as duplicates too.
bool HasDuplicates(const std::vector<std::string>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            if (items[i] == items[j])
                return true;
    return false;
}

void LoadAndCheck(TDataList& list, std::string_view image, std::string_view prefix)
{
    // Taken as owned copies before the load, because a load that takes the image replaces what the
    // list holds.
    const std::vector<std::string> before = ItemsOf(list);
    const bool allowedBefore = list.AllowOverlapping();
    // The model reads the image without the prefix, so Consumed counts from the image's first
    // byte; the checks get the prefix's size separately.
    const TImageModel model = ReadImageModel(image, "TDataList", 0);

    TMemoryStream stream{std::string(prefix) + std::string(image)};
    stream.SetPosition(static_cast<int64_t>(prefix.size()));
    TNotifyCount events(list);
    list.LoadFromStream(stream);
    CheckLoadOutcome(model.Touched, model.Consumed, events, stream, static_cast<int64_t>(prefix.size()));

    const std::vector<std::string>& expected = model.Accepted ? model.Items : before;
    CheckStorage(list, expected, [&](int32_t i) {
        TDataBlock block;
        list.GetItem(i, block);
        return std::string_view(block.Data, static_cast<size_t>(block.Size));
    });
    // The flag can only go from false to true. With held, an image of two equal items gives false
    // || (true && true), so true; an ignored image leaves three distinct items and the flag stays
    // false.
    const bool allowedAfter = allowedBefore || (model.Touched && HasDuplicates(expected));
    FuzzRequire(list.AllowOverlapping() == allowedAfter,
                "AllowOverlapping becomes True exactly when a loaded list holds duplicates");
    if (model.Accepted)
        CheckSavedImage(list, std::string(image.substr(0, model.Consumed)),
                        "a list that took an image saves exactly the bytes it read");
    else
        CheckSavedImage(list, WriteImageModel(before, "TDataList"), "a list that ignored an image keeps its own");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view image(reinterpret_cast<const char*>(data), size);
    {
        TDataList fresh;
        LoadAndCheck(fresh, image, {});
    }
    {
        // The items differ from each other and one is empty, so refusing duplicates is consistent
        // with the contents before loading. With "xyz" in front, the image starts at position 3,
        // which shows whether the load honours the stream's position.
        TDataList held;
        held.Add(BlockOf("ab"));
        held.Add(BlockOf(""));
        held.Add(BlockOf("c"));
        held.SetAllowOverlapping(false);
        LoadAndCheck(held, image, "xyz");
    }
    return 0;
}
