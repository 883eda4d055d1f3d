// Byte streams as the lists use them: a position, a size, reads that may come
// back short and ReadBuffer/WriteBuffer that must be complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::Beginning); }
    virtual int64_t Size();

    // Raise EReadError / EWriteError when fewer bytes than asked for move.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteBuffer(std::string_view bytes) { WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); }
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : FBytes(std::move(bytes)) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
    int64_t FPosition = 0;
};

// A file opened for reading, or a descriptor opened elsewhere: one that
// someone else owns and closes (the safe-save writer hands its temporary file
// out this way), or one the stream takes over and closes.
class TFileStream : public TStream {
public:
    // Opens an existing file for reading; EFOpenError with the name otherwise.
    explicit TFileStream(const std::string& fileName);
    // Works on a descriptor, which stays open after the stream unless owned.
    TFileStream(int fd, std::string fileName, bool owned = false);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FFd; }

private:
    int FFd = -1;
    bool FOwned = false;
    std::string FFileName;
};
