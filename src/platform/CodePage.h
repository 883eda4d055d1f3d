// The code pages a document can be read in (Shift-JIS, UTF-8, EUC-JP), their
// character rules, and the conversion between their byte strings and Unicode
// for display and input. Everything here without a code page parameter means
// Shift-JIS with the lead bytes in effect, as it always did.
//
// Shift-JIS (CP932):
// Bytes are paired into characters by the list's character rule: a lead byte
// followed by a byte of $20..$FC is one double-byte character, everything else
// is a single byte. Every such character maps to one Unicode character; those
// CP932 cannot decode map to a private code point that encodes back to them:
//   single byte b          -> U+F0000 + b
//   lead l with trail t    -> U+100000 + (l << 8 | t)
// CP932 decodes some different codes to the same character (the NEC and IBM
// extension rows), so decoding alone cannot give those bytes back; the edit
// control keeps the bytes for that reason.
//
// UTF-8: a character is a valid sequence: no overlong form, no surrogate
// (U+D800..U+DFFF), nothing above U+10FFFF, and none of U+F0080..U+F00FF,
// the private code points that stand for single undecodable bytes (so that
// such a sequence reads as its four bytes and the round trip stays exact).
// The C1 controls (C2 80..C2 9F) are no characters either: like the C0
// controls they cannot be shown, and they read as two binary bytes. Every
// byte that is part of no character decodes to U+F0000 + byte.
//
// EUC-JP (glibc's tables): A1..FE A1..FE, the half-width katakana 8E A1..DF
// and the three-byte codes 8F A1..FE A1..FE are characters; bytes below $80
// stand alone. A code that the tables do not decode is a private code point
// that encodes back to it, as for CP932:
//   two-byte code x y      -> U+100000 + (x << 8 | y)
//   three-byte 8F x y      -> U+102000 + (x - $A1) * 94 + (y - $A1)
// and the tables' duplicate codes are kept by the edit control as for CP932.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QString;

enum class TCodePageId : uint8_t { ShiftJis = 0, Utf8 = 1, EucJp = 2 };

namespace CodePage {

constexpr TCodePageId AllCodePages[] = {TCodePageId::ShiftJis, TCodePageId::Utf8, TCodePageId::EucJp};

// "Shift-JIS", "UTF-8", "EUC-JP" (status bar, menus) and the switch names
// "sjis", "utf8", "eucjp". FromSwitchName also takes the display names, in
// any case; it leaves cp alone and returns false for any other name.
const char* DisplayName(TCodePageId cp);
const char* SwitchName(TCodePageId cp);
bool FromSwitchName(std::string_view name, TCodePageId& cp);

// The length (1..4) of the character that starts at pos in range by the code
// page's character rule, or 0 when the byte there starts no character: it is
// binary (a control byte other than TAB, LF and CR, or a byte of no valid
// character), or a trail byte alone. pos must be the start of a character,
// or the caller steps one byte on after a 0. A character cut by the end of
// the range is none in that range.
int CharLength(TCodePageId cp, std::string_view range, size_t pos);
// The most bytes a character of the code page has.
int MaxCharLength(TCodePageId cp);
// The bytes at the end of range that begin a character longer than what is
// left of the range, which a cut after the range would split (so far they are
// binary), or 0. In Shift-JIS: a lead byte that pairs with what follows.
int CutLength(TCodePageId cp, std::string_view range);

// The code page a file's first bytes suggest: a UTF-8 byte-order mark, or
// valid UTF-8 holding multi-byte sequences, gives Utf8; valid EUC-JP text
// holding two-byte codes that does not read as Shift-JIS text gives EucJp;
// else ShiftJis. Valid means every byte from $80 on is part of a character;
// the control bytes do not count. Shift-JIS reads nearly every EUC-JP text
// without an error (most of its bytes are half-width katakana there), so a
// text whose Shift-JIS reading has more half-width katakana than double-byte
// characters does not read as Shift-JIS text. `sample` may end inside a
// character (the file's first block); that does not count against it.
TCodePageId Detect(std::string_view sample);

// The conversions with an explicit code page; the forms without one mean
// Shift-JIS. Decode takes one character as CharLength gives it, or one byte
// where CharLength gives 0. Encode writes 1..4 bytes, 0 when the code page
// cannot hold c.
char32_t Decode(TCodePageId cp, std::string_view character);
int Encode(TCodePageId cp, char32_t c, char out[4]);
std::u32string ToUnicode(TCodePageId cp, std::string_view bytes);
std::string FromUnicode(TCodePageId cp, std::u32string_view text, int* unmappable = nullptr);
QString ToQString(TCodePageId cp, std::string_view bytes);
std::string FromQString(TCodePageId cp, const QString& text, int* unmappable = nullptr);

// The cells a character takes in a monospace font: 2 for the wide and
// full-width characters of East Asian text, else 1.
int CellWidth(char32_t c);

using TByteSet = std::array<bool, 256>;

// The lead bytes in effect. CP932's ($81..$9F, $E0..$FC) at start.
const TByteSet& LeadBytes();
inline bool IsLeadByte(unsigned char b) { return LeadBytes()[b]; }
// Replaces the set in effect (an empty set stands for a code page without
// double-byte characters). Returns the previous set.
TByteSet SetLeadBytes(const TByteSet& leadBytes);
TByteSet Cp932LeadBytes();
TByteSet NoLeadBytes();

// True when b may stand as the second byte of a double-byte character.
inline bool IsTrailByte(unsigned char b) { return b >= 0x20 && b <= 0xFC; }

constexpr char32_t PrivateSingleBase = 0xF0000;
constexpr char32_t PrivatePairBase = 0x100000;
constexpr char32_t PrivateTripleBase = 0x102000;

// One character of the code page (one byte, or lead and trail) as Unicode.
char32_t DecodeSingle(unsigned char b);
char32_t DecodePair(unsigned char lead, unsigned char trail);

// The bytes of one Unicode character: 1 or 2 bytes written to out, 0 when the
// code page cannot hold it.
int EncodeChar(char32_t c, char out[2]);

// The whole conversions. ToUnicode pairs bytes by the character rule with the
// lead bytes in effect. FromUnicode writes "?" for a character the code page
// cannot hold and counts those in *unmappable when it is given.
std::u32string ToUnicode(std::string_view bytes);
std::string FromUnicode(std::u32string_view text, int* unmappable = nullptr);

QString ToQString(std::string_view bytes);
std::string FromQString(const QString& text, int* unmappable = nullptr);

// A file name (the system's bytes, UTF-8 on Linux) as the code page's text,
// for the files that hold Shift-JIS text (the settings file); empty when the
// code page cannot hold the name exactly, so that a wrong name is never
// written there and read back.
std::string FileNameToText(const std::string& fileName);
// Such a text as the system's file name again.
std::string TextToFileName(std::string_view text);

} // namespace CodePage
