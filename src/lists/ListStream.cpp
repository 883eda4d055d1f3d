// The stream image of a list: signature (9 characters and a zero byte),
// count, size, the offsets table and the data, all integers 32-bit signed
// little-endian; the info list's tag image follows.
#include "lists/ListBase.h"

#include "platform/FileUtils.h"
#include "platform/Stream.h"

#include <cstring>

namespace {

constexpr int64_t SignatureLength = 10;
// Count and size take 4 bytes each, so the data before the offsets table is 10 + 8 = 18 bytes.
constexpr int64_t HeaderLength = SignatureLength + 8;

void PutInt(std::string& s, int32_t v)
{
    // The unsigned copy keeps the shifts free of sign extension: -2 becomes 0xFFFFFFFE and is
    // stored as FE FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    s.append(b, 4);
}

int32_t GetInt(const unsigned char* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// Joined in order, the five parts equal what SaveToStream writes before the trailer, so a change
// of layout must be made in both methods and in LoadFromStream.
std::vector<std::string> TListBase::StreamImageParts() const
{
    std::vector<std::string> parts(5);
    parts[0].assign(Signature(), 9);
    parts[0].push_back('\0');
    PutInt(parts[1], FCount);
    PutInt(parts[2], FSize);
    parts[3].reserve(4 * (static_cast<size_t>(FCount) + 1));
    // The loop includes FCount itself: the extra entry is the end of the last item, which loading
    // compares with the size. An empty list still writes one entry.
    for (int32_t k = 0; k <= FCount; ++k)
        PutInt(parts[3], GetOffset(k));
    parts[4].assign(Data(), static_cast<size_t>(FSize));
    return parts;
}

std::string TListBase::StreamImage() const
{
    TMemoryStream stream;
    SaveToStream(stream);
    return stream.Bytes();
}

void TListBase::SaveToStream(TStream& stream) const
{
    std::string head(Signature(), 9);
    head.push_back('\0');
    PutInt(head, FCount);
    PutInt(head, FSize);
    stream.WriteBuffer(head);
    std::string table;
    table.reserve(4 * (static_cast<size_t>(FCount) + 1));
    for (int32_t k = 0; k <= FCount; ++k)
        PutInt(table, GetOffset(k));
    stream.WriteBuffer(table);
    stream.WriteBuffer(Data(), FSize);
    SaveImageTrailer(stream);
}

// A stream that is too short returns before Change, with nothing read. An image rejected later
// leaves the stream where reading stopped, and Changed is still called to match Change.
void TListBase::LoadFromStream(TStream& stream)
{
    // The smallest image is an empty list: 18 header bytes, one 4-byte offset and the shortest
    // trailer.
    const int64_t minimum = HeaderLength + 4 + ImageTrailerMinimum();
    const int64_t remaining = stream.Size() - stream.Position();
    if (remaining < minimum)
        return;
    Change();
    unsigned char head[HeaderLength];
    stream.ReadBuffer(head, SignatureLength);
    if (std::memcmp(head, Signature(), 9) == 0 && head[9] == 0) {
        stream.ReadBuffer(head + SignatureLength, 8);
        const int32_t count = GetInt(head + 10);
        const int32_t size = GetInt(head + 14);
        const int64_t left = stream.Size() - stream.Position();
        // Worked out in 64 bits, since a large count would overflow 32. With count 3 and size 20
        // it asks for 16 + 20 = 36 bytes plus the trailer minimum. Testing this first keeps a
        // false count from causing a huge allocation.
        const int64_t needed = 4 * (static_cast<int64_t>(count) + 1) + size + ImageTrailerMinimum();
        if (count >= 0 && size >= 0 && size <= INT32_MAX - 2 && left >= needed) {
            std::string raw(4 * (static_cast<size_t>(count) + 1), '\0');
            stream.ReadBuffer(raw.data(), static_cast<int64_t>(raw.size()));
            std::vector<int32_t> offsets(static_cast<size_t>(count) + 1);
            // Besides the first and the last entry, the table must not run
            // backwards: such a table would describe items outside the data.
            bool valid = true;
            for (size_t k = 0; k < offsets.size(); ++k) {
                offsets[k] = GetInt(reinterpret_cast<const unsigned char*>(raw.data()) + 4 * k);
                if (k > 0 && offsets[k] < offsets[k - 1])
                    valid = false;
            }
            // With count 0 the first and last entries are the same one, so only size 0 passes.
            if (valid && offsets.front() == 0 && offsets.back() == size) {
                std::string data(static_cast<size_t>(size), '\0');
                stream.ReadBuffer(data.data(), size);
                TakeImage(count, size, offsets, std::move(data));
                LoadImageTrailer(stream);
            }
        }
    }
    // Overlapping items do not reject the list; the flag is raised to fit them. This also runs
    // when no image was taken.
    if (!FAllowOverlapping && HasOverlapping())
        FAllowOverlapping = true;
    Changed();
}

void TListBase::SaveToFile(const std::string& fileName) const
{
    SaveFileSafely(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TListBase::LoadFromFile(const std::string& fileName)
{
    TFileStream stream(fileName);
    LoadFromStream(stream);
}
