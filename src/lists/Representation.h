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

// The four ways a block is shown; the settings and the command line give
// them by these numbers.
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

// The Text view in binary notation (DataToNotation), the Crystal view or the
// Binary view of a range that comes in parts, for ranges too long to hold: the
// parts given to Write one after the other, then Finish, give the view of the
// parts joined. The results and the buffer are as for TDumpWriter.
class TViewWriter {
public:
    // mode is vmText (the notation), vmCrystal or vmBinary.
    TViewWriter(TViewMode mode, bool dataOption);
    std::string_view Write(std::string_view part, std::string& buffer);
    std::string_view Finish(std::string& buffer);

    // What one part leaves for the next: the notation's open group or the
    // Crystal view's run of binary bytes, and whether the Crystal view has
    // written anything.
    struct TState {
        bool inRun = false;
        bool written = false;
    };

private:
    TViewMode FMode;
    bool FDataOption;
    TState FState;
    // A lead byte at the end of a part, whose character the next byte decides.
    char FHeld = 0;
    bool FHolding = false;
};

// TextToData with BinaryOperation of a text that comes in parts. Read gives
// the bytes of the part's notation as far as they are decided (the buffer as
// for TDumpWriter). A text that is no sound notation anywhere (an open or odd
// group, a pair that is no hexadecimal number) gives its own bytes instead,
// which the reader does not hold: once Broken, or when Finish says so, the
// caller takes the text itself.
class TNotationPartReader {
public:
    std::string_view Read(std::string_view part, std::string& buffer);
    // False when the whole text is no sound notation.
    bool Finish();
    bool Broken() const { return FBroken; }

private:
    bool FBroken = false;
    bool FInGroup = false;
    // Outside a group: an odd number of lead bytes stands right before the
    // next byte, which makes a tilde there a second byte.
    bool FLeadOdd = false;
    // Inside a group: the digits read so far, and the first digit of a pair.
    uint64_t FDigits = 0;
    unsigned FHigh = 0;
};

// What a TDumpReader gives its bytes to. The bytes of a line count only once
// the line's hexadecimal columns are closed by their gap of two blanks, which
// can come any distance later: Put gives bytes that may still be taken back,
// Keep makes all bytes put so far part of the result, TakeBack drops those
// put since the last Keep.
class TDumpSink {
public:
    virtual ~TDumpSink() = default;
    virtual void Put(std::string_view bytes) = 0;
    virtual void Keep() = 0;
    virtual void TakeBack() = 0;
};

// DumpToData of a text that comes in parts, holding no line of it whatever its
// length: the parts given to Read one after the other, then Finish, give the
// sink the bytes of DumpToData of the parts joined.
class TDumpReader {
public:
    // Without countLines the reader does not count the lines of the text,
    // which costs a good part of the time on a dump of standard lines, and
    // BrokenLine says only whether the reading broke (then 1), not where.
    explicit TDumpReader(TDumpSink& sink, bool countLines = true)
        : FSink(sink)
        , FCountLines(countLines)
    {
    }
    void Read(std::string_view part);
    void Finish();
    // The reading is over before the end of the text (a pair that is no
    // hexadecimal number): the rest of the text is not read.
    bool Ended() const { return FEnded; }
    // 0, or the line of the text (from 1; CR LF, CR and LF end a line) where
    // the reading broke: a pair that is no hexadecimal number, or hexadecimal
    // columns that no gap closes, so that their bytes are not read. Known
    // after Finish.
    uint64_t BrokenLine() const { return FCountLines || FBrokenLine == 0 ? FBrokenLine : 1; }
    // Where the line being read begins, in characters from the start of the
    // text (after Finish: of the line where the reading stopped), and the
    // number of bytes given to the sink before it (until Finish): a reader of
    // a text that goes on later can leave that line for then.
    uint64_t LineStart() const { return FLineStart; }
    uint64_t BytesBeforeLine() const { return FPutBeforeLine; }

private:
    enum TPhase : uint8_t { dpAddress, dpGap, dpHex, dpBreak };
    size_t ReadLine(const unsigned char* t, size_t i, size_t n);
    void Flush();

    TDumpSink& FSink;
    bool FCountLines;
    std::string FBytes, FLine;
    TPhase FPhase = dpAddress;
    // The character before within the phase, -1 at the start of a phase.
    int FPrev = -1;
    bool FBad = false, FHexDigit = false, FEnded = false;
    // Characters of the hexadecimal columns read, and the pair being read.
    uint64_t FColumn = 0;
    unsigned char FFirst = 0, FSecond = 0;
    // Lines of the first hexadecimal column, the pair being read, a bad pair.
    uint64_t FHexLine = 0, FPairLine = 0, FBadLine = 0, FBrokenLine = 0;
    // Line ends before the next character, and whether the last one was a CR.
    uint64_t FLineEnds = 0;
    bool FLastCr = false;
    // Characters of the parts before, the start of the line being read, bytes
    // given to the sink, and those given before the line.
    uint64_t FRead = 0, FLineStart = 0, FPut = 0, FPutBeforeLine = 0;
};
