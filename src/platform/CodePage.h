// The code page in effect (Shift-JIS, CP932) and the conversion between its
// byte strings and Unicode for display and input.
//
// Bytes are paired into characters by the list's character rule: a lead byte
// followed by a byte of $20..$FC is one double-byte character, everything else
// is a single byte. Every such character maps to one Unicode character; those
// CP932 cannot decode map to a private code point that encodes back to them:
//   single byte b          -> U+F0000 + b
//   lead l with trail t    -> U+100000 + (l << 8 | t)
// CP932 decodes some different codes to the same character (the NEC and IBM
// extension rows), so decoding alone cannot give those bytes back; the edit
// control keeps the bytes for that reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QString;

namespace CodePage {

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
