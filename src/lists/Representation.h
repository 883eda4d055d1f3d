// The four views of a byte range (Text, Crystal, Dump, Binary) and the way
// edited Text and Dump texts become bytes again.
//
// Everything rests on one classification of the bytes: a lead byte of the
// code page in effect followed by a byte of $20..$FC is one double-byte
// character; $00..$08, $0B, $0C, $0E..$1F, $7F, $80, $A0 and $FD..$FF are
// binary when they stand alone; so is a lead byte without a second byte, and
// the byte below $20 that follows such a lead byte (the CR in $81 $0D).
//
// Ranges and results are byte strings. Positions in a range count from 0,
// positions in a text (TextByteType, TextCharPos) from 1, as the callers in
// the editor count them. The overloads with an output string reuse its buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TByteType { mbSingleByte = 0, mbLeadByte = 1, mbTrailByte = 2 };

enum TViewMode { vmText = 0, vmCrystal = 1, vmDump = 2, vmBinary = 3 };

TByteType DataByteType(std::string_view range, int64_t pos);
TByteType TextByteType(std::string_view text, int64_t pos);
// The simpler rule of the run-time library, which looks at lead bytes only.
TByteType StrByteType(std::string_view range, int64_t pos);
int64_t TextCharPos(unsigned char c, std::string_view text, int64_t start);

bool IsBinaryByte(std::string_view range, int64_t pos);
bool IsBinaryData(std::string_view range);
bool IsNotationData(std::string_view range, bool controlFlag);

std::string DataToText(std::string_view range, bool dataOption);
void DataToText(std::string_view range, bool dataOption, std::string& out);
// The binary notation whether or not the range needs it (a tilde doubled).
void DataToNotation(std::string_view range, bool dataOption, std::string& out);

std::string TextToData(std::string_view text, bool binaryOperation);
void TextToData(std::string_view text, bool binaryOperation, std::string& out);

// An edited Text-mode text read in the binary notation without giving up at
// the first group that does not read: every "~~" and every intact group
// gives its bytes, and a broken group stays as the characters typed. A
// broken group is its opening tilde and what follows up to the next tilde,
// which opens the next group; when only hexadecimal digits of an odd count
// stand between the two (a group typed short, "~4~"), the second tilde
// belongs to the broken group too. So one missing or extra tilde costs only
// the characters around it, never the groups after it. Where the whole text
// reads, the bytes are those of TextToData with the notation.
struct TNotationReading {
    std::string Bytes;
    int64_t Broken = -1; // 0-based offset of the first broken group, or -1
};
TNotationReading TextToDataKeeping(std::string_view text);

std::string DataToCrystal(std::string_view range);
void DataToCrystal(std::string_view range, std::string& out);

constexpr int DumpLineLength = 78;
std::string DataToDump(std::string_view range, uint32_t address);
void DataToDump(std::string_view range, uint32_t address, std::string& out);

std::string DumpToData(std::string_view text);
void DumpToData(std::string_view text, std::string& out);

// The 0-based offset of the line of an edited dump text where DumpToData
// stops before the end (a pair that is no hexadecimal number, a line that
// runs into the next one), or -1 when reading goes through the whole text.
// Lines without any gap, which the reader passes over, stop nothing; nor do
// lines with nothing after their gap when no line after them holds more.
int64_t DumpStopOffset(std::string_view text);

// A dump written part by part, for ranges too long to hold beside their dump:
// the parts given to Write one after the other, then Finish, give the text of
// DataToDump of the parts joined. Each call puts its text at the start of
// `buffer` and returns it; the buffer is working storage whose size only grows,
// so that a buffer kept from call to call is not filled again.
class TDumpWriter {
public:
    explicit TDumpWriter(uint32_t address);
    // The lines that the bytes so far complete. A line waits for the byte after
    // it, which decides a lead byte in its last column.
    std::string_view Write(std::string_view part, std::string& buffer);
    // The rest, the last line included.
    std::string_view Finish(std::string& buffer);

private:
    uint32_t FLineAddress;
    unsigned FColumn;
    uint8_t FPending = 0;
    // The bytes of the line not yet written, with room for the byte after it.
    std::array<unsigned char, 17> FHeld{};
    size_t FHeldCount = 0;
};

// DumpToData of a text that comes in parts. Reads the lines of `text` as
// DumpToData reads them and puts their bytes at the start of `buffer` (working
// storage as for TDumpWriter). A line that `text` holds only in part is not
// read: the next call gives text from `consumed` on again, with more after it.
// With `last` the text is taken to end there. Once `ended` is set the reading
// is over (a pair that is no hexadecimal number, or the end of the last part).
struct TDumpPart {
    size_t consumed = 0;
    std::string_view bytes;
    bool ended = false;
};
TDumpPart DumpToDataPart(std::string_view text, bool last, std::string& buffer);

std::string DataToBinary(std::string_view range);
void DataToBinary(std::string_view range, std::string& out);

using TRangeList = std::vector<std::string_view>;
std::string DataArrayToText(const TRangeList& ranges, bool dataOption);
std::string DataArrayToCrystal(const TRangeList& ranges);
std::string DataArrayToDump(const TRangeList& ranges, uint32_t address);
std::string DataArrayToBinary(const TRangeList& ranges);
