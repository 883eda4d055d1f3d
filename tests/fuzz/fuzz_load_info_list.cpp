// TInfoList::LoadFromStream on any image: the data list's image with its own
// signature, followed by the image of the tag list.
//
// Input: the image itself. It is loaded twice: into a new list from the
// stream's start, and into a list that holds tagged items and refuses
// duplicates from behind three other bytes.
#include "ListLoadCheck.h"

#include "lists/InfoList.h"
#include "lists/Representation.h"

namespace {

struct TTagged {
    std::vector<std::string> Items;
    std::vector<std::string> Tags;
    // The image and its tag image were both taken, one tag for every item.
    bool Exact = false;
};

TTagged ContentOf(const TInfoList& list)
{
    TTagged content;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TInfoBlock block;
        std::string bytes;
        list.GetCopy(i, block, bytes);
        content.Items.push_back(bytes);
        content.Tags.push_back(block.Tag);
    }
    return content;
}

// What the list must hold after loading, and how many bytes it examines. A
// tag image that is ignored leaves the tag list as it was; either way the
// tags are then cut or padded with empty ones to the number of items.
TTagged Expected(const TImageModel& model, std::string_view image, const TTagged& before, size_t& consumed)
{
    consumed = model.Consumed;
    if (!model.Accepted)
        return before;
    TTagged after;
    after.Items = model.Items;
    const TImageModel tags = ReadImageModel(image.substr(model.Consumed), "TDataList", 0);
    consumed += tags.Consumed;
    after.Tags = tags.Accepted ? tags.Items : before.Tags;
    after.Exact = tags.Accepted && after.Tags.size() == after.Items.size();
    after.Tags.resize(after.Items.size());
    return after;
}

void CheckTags(const TInfoList& list, const std::vector<std::string>& tags)
{
    for (int32_t i = 0; i < list.Count(); ++i) {
        TInfoBlock copy;
        std::string bytes;
        list.GetCopy(i, copy, bytes);
        const std::string& tag = tags[static_cast<size_t>(i)];
        FuzzRequire(copy.Tag == tag, "GetCopy gives the tag as stored",
                    "item " + std::to_string(i) + ": " + FuzzHex(copy.Tag) + "\nexpected: " + FuzzHex(tag));
        TInfoBlock view;
        list.GetItem(i, view);
        FuzzRequire(view.Tag == DataToText(tag, false), "GetItem gives the tag in Text mode",
                    "item " + std::to_string(i) + ": " + FuzzHex(view.Tag));
    }
}

void LoadAndCheck(TInfoList& list, std::string_view image, std::string_view prefix)
{
    const TTagged before = ContentOf(list);
    const bool allowedBefore = list.AllowOverlapping();
    const TImageModel model = ReadImageModel(image, "TInfoList", 22);
    size_t consumed = 0;
    const TTagged expected = Expected(model, image, before, consumed);

    TMemoryStream stream{std::string(prefix) + std::string(image)};
    stream.SetPosition(static_cast<int64_t>(prefix.size()));
    TNotifyCount events(list);
    list.LoadFromStream(stream);
    CheckLoadOutcome(model.Touched, consumed, events, stream, static_cast<int64_t>(prefix.size()));

    CheckStorage(list, expected.Items, [&](int32_t i) {
        TInfoBlock block;
        list.GetItem(i, block);
        return std::string_view(block.Data, static_cast<size_t>(block.Size));
    });
    CheckTags(list, expected.Tags);
    bool duplicates = false;
    for (size_t i = 0; i < expected.Items.size(); ++i)
        for (size_t j = i + 1; j < expected.Items.size(); ++j)
            duplicates = duplicates || expected.Items[i] == expected.Items[j];
    FuzzRequire(list.AllowOverlapping() == (allowedBefore || (model.Touched && duplicates)),
                "AllowOverlapping becomes True exactly when a loaded list holds duplicates (tags not compared)");

    const std::string image2 = WriteImageModel(expected.Items, "TInfoList") + WriteImageModel(expected.Tags, "TDataList");
    if (expected.Exact)
        FuzzRequire(image.substr(0, consumed) == image2, "an image whose tag list fits is read exactly as it stands");
    CheckSavedImage(list, image2, "a list saves the items and tags it holds, as it read them");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view image(reinterpret_cast<const char*>(data), size);
    {
        TInfoList fresh;
        LoadAndCheck(fresh, image, {});
    }
    {
        TInfoList held;
        held.Add(TInfoBlock{"ab", 2, "0"});
        held.Add(TInfoBlock{nullptr, 0, "1"});
        held.Add(TInfoBlock{"c", 1, std::string("\x81\x00", 2)});
        held.SetAllowOverlapping(false);
        LoadAndCheck(held, image, "xyz");
    }
    return 0;
}
