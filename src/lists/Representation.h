// The four views of a byte range (Text, Crystal, Dump, Binary) and the way
// edited Text and Dump texts become bytes again.
//
// Everything rests on one classification of the bytes: a lead byte of the
// code page in effect followed by a byte of $20..$FC is one double-byte
// character; $00..$08, $0B, $0C, $0E..$1F, $7F, $80, $A0 and $FD..$FF are
// binary when they stand alone; so is a lead byte without a second byte, and
// the byte below $20 that follows such a lead byte (the CR in $81 $0D).
// That is the rule of Shift-JIS, every routine's default. Every routine that
// classifies bytes takes the code page as its last parameter; in UTF-8 and
// EUC-JP a character is one of CodePage::CharLength, its first byte the lead
// byte and the others trail bytes; $00..$08, $0B, $0C, $0E..$1F and $7F are
// binary as in Shift-JIS, and so is every byte from $80 on that is part of no
// character (a character cut by the end of a range included). The views have
// the same shape in every code page, over its characters.
//
// Ranges and results are byte strings. Positions in a range count from 0,
// positions in a text (TextByteType, TextCharPos) from 1, as the callers in
// the editor count them. The overloads with an output string reuse its buffer.
#pragma once

#include "platform/CodePage.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TByteType { mbSingleByte = 0, mbLeadByte = 1, mbTrailByte = 2 };

// The four ways a block is shown; the settings and the command line give
// them by these numbers.
enum TViewMode { vmText = 0, vmCrystal = 1, vmDump = 2, vmBinary = 3 };

TByteType DataByteType(std::string_view range, int64_t pos, TCodePageId cp = TCodePageId::ShiftJis);
TByteType TextByteType(std::string_view text, int64_t pos, TCodePageId cp = TCodePageId::ShiftJis);
// The simpler rule of the run-time library, which looks at lead bytes only.
TByteType StrByteType(std::string_view range, int64_t pos, TCodePageId cp = TCodePageId::ShiftJis);
int64_t TextCharPos(unsigned char c, std::string_view text, int64_t start, TCodePageId cp = TCodePageId::ShiftJis);

bool IsBinaryByte(std::string_view range, int64_t pos, TCodePageId cp = TCodePageId::ShiftJis);
bool IsBinaryData(std::string_view range, TCodePageId cp = TCodePageId::ShiftJis);
bool IsNotationData(std::string_view range, bool controlFlag, TCodePageId cp = TCodePageId::ShiftJis);
// The one rule of what the Text view of a block is: the binary notation when
// BinaryOperation is on or the bytes need it (IsNotationData with the data
// option); else the bytes themselves. TextToData reads back with it.
bool ShownAsNotation(std::string_view bytes, bool binaryOperation, bool dataOption,
                     TCodePageId cp = TCodePageId::ShiftJis);

// Where a block that would end at `end` of `data` ends so that it does not
// end inside a character: `end`, or past it by the bytes of the character
// that begins before it. data holds what follows as far as it is known (up to
// CodePage::MaxCharLength - 1 bytes after end are looked at). In Shift-JIS a
// lead byte at end - 1 by the run-time library's rule (StrByteType) takes the
// byte after it, whatever that is, as blocks have always been cut.
size_t CharacterEnd(std::string_view data, size_t end, TCodePageId cp = TCodePageId::ShiftJis);

std::string DataToText(std::string_view range, bool dataOption, TCodePageId cp = TCodePageId::ShiftJis);
void DataToText(std::string_view range, bool dataOption, std::string& out, TCodePageId cp = TCodePageId::ShiftJis);
// The binary notation whether or not the range needs it (a tilde doubled).
void DataToNotation(std::string_view range, bool dataOption, std::string& out, TCodePageId cp = TCodePageId::ShiftJis);

std::string TextToData(std::string_view text, bool binaryOperation, TCodePageId cp = TCodePageId::ShiftJis);
void TextToData(std::string_view text, bool binaryOperation, std::string& out, TCodePageId cp = TCodePageId::ShiftJis);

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
TNotationReading TextToDataKeeping(std::string_view text, TCodePageId cp = TCodePageId::ShiftJis);

std::string DataToCrystal(std::string_view range, TCodePageId cp = TCodePageId::ShiftJis);
void DataToCrystal(std::string_view range, std::string& out, TCodePageId cp = TCodePageId::ShiftJis);

// The dump: lines of an address, 16 hexadecimal columns and 16 character
// columns, 78 characters as a monospace font shows them (and in Shift-JIS 78
// bytes). The character column holds the bytes of the code page: a byte that
// stands alone as itself or a dot (binary bytes and controls); a character of
// L bytes beginning in column j puts its bytes at the place of column j and
// takes the cells of columns j .. j + L - 1: the character itself (two cells
// when it is wide, CodePage::CellWidth) and a blank for every cell left. A
// character that runs past column 16 puts what is left of its cells in the
// next line's first columns as blanks, except that a wide character beginning
// in column 16 takes the cell after the columns (0-based 75, which is blank
// otherwise). So a Shift-JIS double-byte character is its two bytes, as it
// always was, a three-byte UTF-8 character its bytes and one blank, and a
// half-width katakana of EUC-JP (8E xx) its bytes and one blank. DumpToData
// never reads the character columns: the round trip holds in every code page.
constexpr int DumpLineLength = 78;
std::string DataToDump(std::string_view range, uint32_t address, TCodePageId cp = TCodePageId::ShiftJis);
void DataToDump(std::string_view range, uint32_t address, std::string& out, TCodePageId cp = TCodePageId::ShiftJis);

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
    explicit TDumpWriter(uint32_t address, TCodePageId cp = TCodePageId::ShiftJis);
    // The lines that the bytes so far complete. A line waits for the byte after
    // it, which decides a lead byte in its last column.
    std::string_view Write(std::string_view part, std::string& buffer);
    // The rest, the last line included.
    std::string_view Finish(std::string& buffer);

private:
    uint32_t FLineAddress;
    unsigned FColumn;
    uint8_t FPending = 0;
    TCodePageId FCodePage;
    // The bytes of the line not yet written, with room for the bytes after it
    // that decide a character in its last columns.
    std::array<unsigned char, 19> FHeld{};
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

std::string DataToBinary(std::string_view range, TCodePageId cp = TCodePageId::ShiftJis);
void DataToBinary(std::string_view range, std::string& out, TCodePageId cp = TCodePageId::ShiftJis);

using TRangeList = std::vector<std::string_view>;
std::string DataArrayToText(const TRangeList& ranges, bool dataOption, TCodePageId cp = TCodePageId::ShiftJis);
std::string DataArrayToCrystal(const TRangeList& ranges, TCodePageId cp = TCodePageId::ShiftJis);
std::string DataArrayToDump(const TRangeList& ranges, uint32_t address, TCodePageId cp = TCodePageId::ShiftJis);
std::string DataArrayToBinary(const TRangeList& ranges, TCodePageId cp = TCodePageId::ShiftJis);

// The Text view in binary notation (DataToNotation), the Crystal view or the
// Binary view of a range that comes in parts, for ranges too long to hold: the
// parts given to Write one after the other, then Finish, give the view of the
// parts joined. The results and the buffer are as for TDumpWriter.
class TViewWriter {
public:
    // mode is vmText (the notation), vmCrystal or vmBinary.
    TViewWriter(TViewMode mode, bool dataOption, TCodePageId cp = TCodePageId::ShiftJis);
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
    TCodePageId FCodePage;
    TState FState;
    // The bytes at the end of a part whose character the next bytes decide:
    // a lead byte, or the start of a longer character.
    std::array<char, 3> FHeld{};
    uint8_t FHeldCount = 0;
};

// TextToData with BinaryOperation of a text that comes in parts. Read gives
// the bytes of the part's notation as far as they are decided (the buffer as
// for TDumpWriter). A text that is no sound notation anywhere (an open or odd
// group, a pair that is no hexadecimal number) gives its own bytes instead,
// which the reader does not hold: once Broken, or when Finish says so, the
// caller takes the text itself.
class TNotationPartReader {
public:
    explicit TNotationPartReader(TCodePageId cp = TCodePageId::ShiftJis)
        : FCodePage(cp)
    {
    }
    std::string_view Read(std::string_view part, std::string& buffer);
    // False when the whole text is no sound notation.
    bool Finish();
    bool Broken() const { return FBroken; }

private:
    TCodePageId FCodePage;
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
