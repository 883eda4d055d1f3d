// The checks that loading an image into either list shares: the storage
// invariants of the list base, the notifications and the stream position.
#pragma once

#include "FuzzInput.h"
#include "ListImageModel.h"

#include "lists/ListBase.h"
#include "platform/Stream.h"

#include <string>
#include <vector>

class TNotifyCount {
public:
    explicit TNotifyCount(TListBase& list)
    {
        list.OnChange = [this](TObject*) { ++Before; };
        list.OnChanged = [this](TObject*) { ++After; };
    }
    int Before = 0;
    int After = 0;
};

// Offsets from 0 to Size and never decreasing, items as expected and the two
// zero bytes after the data. itemAt(i) returns the bytes GetItem hands out.
template <class ItemAt>
void CheckStorage(const TListBase& list, const std::vector<std::string>& expected, ItemAt itemAt)
{
    FuzzRequire(list.Count() == static_cast<int32_t>(expected.size()), "Count is the number of items",
                std::to_string(list.Count()) + " instead of " + std::to_string(expected.size()));
    FuzzRequire(list.GetOffset(0) == 0, "offset 0 is 0");
    FuzzRequire(list.GetOffset(list.Count()) == list.Size(), "the last offset is Size");
    int64_t size = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const int32_t from = list.GetOffset(i), to = list.GetOffset(i + 1);
        FuzzRequire(from <= to, "offsets never decrease", std::to_string(i));
        const std::string_view item = itemAt(i);
        FuzzRequire(item == expected[static_cast<size_t>(i)], "an item holds the bytes of the image",
                    "item " + std::to_string(i) + ": " + FuzzHex(item) + "\nexpected: " + FuzzHex(expected[static_cast<size_t>(i)]));
        FuzzRequire(static_cast<int32_t>(item.size()) == to - from, "an item's size is the distance of its offsets");
        FuzzRequire(item.empty() || item.data() == list.Data() + from, "GetItem views the item inside the buffer");
        size += static_cast<int64_t>(item.size());
    }
    FuzzRequire(size == list.Size(), "Size is the sum of the item sizes");
    FuzzRequire(list.Data()[list.Size()] == 0 && list.Data()[list.Size() + 1] == 0, "two zero bytes follow the data");
    for (const int32_t bad : {-1, list.Count()}) {
        bool raised = false;
        try {
            itemAt(bad);
        } catch (const ERangeError&) {
            raised = true;
        }
        FuzzRequire(raised, "GetItem outside 0..Count-1 raises ERangeError", std::to_string(bad));
    }
}

// A list that took an image hands out the same image; a second list that
// loads it ends up with the same one again.
template <class List>
void CheckSavedImage(const List& list, const std::string& expected, const char* property)
{
    TMemoryStream saved;
    list.SaveToStream(saved);
    FuzzRequire(saved.Bytes() == expected, property, "saved:    " + FuzzHex(saved.Bytes()) + "\nexpected: " + FuzzHex(expected));
    FuzzRequire(list.StreamImage() == expected, "StreamImage is what SaveToStream writes");
    List again;
    saved.SetPosition(0);
    again.LoadFromStream(saved);
    FuzzRequire(again.StreamImage() == expected, "a saved image loads into another list unchanged");
}

// The outcome that LoadFromStream must show for the model of its image.
inline void CheckLoadOutcome(bool touched, size_t consumed, const TNotifyCount& events, TMemoryStream& stream,
                             int64_t start)
{
    const int expectedEvents = touched ? 1 : 0;
    FuzzRequire(events.Before == expectedEvents && events.After == expectedEvents,
                "one OnChange and one OnChanged when the image is examined, none when it is too short",
                std::to_string(events.Before) + "/" + std::to_string(events.After));
    FuzzRequire(stream.Position() - start == static_cast<int64_t>(consumed), "the stream is left after the bytes examined",
                "position " + std::to_string(stream.Position() - start) + ", examined " + std::to_string(consumed));
}
