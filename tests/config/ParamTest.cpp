/*
 * Drives TParameter through real files: text goes into a fresh temporary folder, the store loads
 * it, and the tests compare what it reads back, the lines it holds and the bytes it saves. The
 * table tests share one fixture, which gives each test its own folder and store, so they need no
 * order among themselves. A row holds input and expected outcome; where it has an error text, a
 * non-empty one means that the call must fail with exactly that message. The launcher tests and
 * the failed save also change state of the whole process (environment, file size limit, signal
 * handling) and put it back before the next test runs. Names and values with bytes above 0x7F are
 * mostly written as escapes, as the store holds them in its code page and not in UTF-8.
 */
#include "config/Param.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed with all it holds.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the six X in this very buffer, so after the call the pattern is the
        // path of the new folder.
        std::string pattern = (fs::temp_directory_path() / "kobaru-param-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        // Set only on success: a constructor that throws gets no destructor call, so no cleanup
        // runs on a path that was not created.
        FPath = pattern;
    }
    ~TempFolder()
    {
        // The error_code overloads keep the destructor from throwing, which would end the whole
        // test program.
        std::error_code ec;
        // A test may stop while its folder is read-only, and entries of such a folder cannot be
        // removed; the owner's rights come back first.
        fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(FPath, ec);
    }
    // A copy would remove the same folder a second time, and while the first object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    // Plain joining, so the name may run through subfolders, as in Folder / "home/Desktop".
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// Replaces the whole file with exactly these bytes; CR, LF and NUL pass through unchanged, which
// the line end tests depend on.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers opening as
    // well as writing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// instead of throwing.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists files and folders at every depth, relative to the folder, so a test can prove that nothing
// else was left behind. A nested file appears after its parents: ".config", ".config/autostart",
// ".config/autostart/K.desktop".
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no defined order; sorting lets the tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes a save of these lines must give: the last line gets its CR LF too, and no lines give
// an empty file.
std::string JoinCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Turns a failure into text that EXPECT_EQ can compare. Only exceptions of type E are caught; one
// of another type leaves the function and fails the test. When nothing is thrown the placeholder
// text comes back, which matches none of the expected messages.
template <class E, class Work>
std::string MessageOf(Work work)
{
    try {
        work();
    } catch (const E& e) {
        return e.Message();
    }
    return "(no exception)";
}

// Table rows print as their row name when a case fails.
template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.Row, os)
{
    // The return type above names c.Row, so for a type without that member the template drops out
    // and the ordinary stream operators stay unambiguous.
    return os << c.Row;
}

// Has no '=', so the store must keep it as a line but find no name in it. Tests put it first to
// prove that such a line survives and shifts nothing.
const std::string Banner = "Kobaru環境設定ファイル --- このファイルは、編集しないで下さい。";

// A store whose file lives in a temporary folder.
class ParamFile : public ::testing::Test {
protected:
    // Only names the file; it comes into being with LoadText or Save. Tests that begin without a
    // file rely on that.
    ParamFile()
    {
        Param.SetDir(Folder.Path());
        Param.SetFileName("kobaru.ini");
    }
    std::string File() const { return Folder / "kobaru.ini"; }
    // Goes through the disk and Load instead of adding lines directly, so the splitting into lines
    // is part of what each read test checks.
    void LoadText(const std::string& bytes)
    {
        WriteBytes(File(), bytes);
        Param.Load();
    }

    // Declared before the store, so the folder exists first and is removed last.
    TempFolder Folder;
    TParameter Param;
};

// --- reads ------------------------------------------------------------------

struct ReadCase {
    // Also serves as the test's name, so it has to be unique within its table and made of letters
    // and digits.
    const char* Row;
    std::string File;
    std::string Name;
    std::string Value;         // the expected value when Error is empty
    std::string Error;         // the expected EValueName message
};

// ParamFile already derives from testing::Test; WithParamInterface adds just the parameter, where
// TestWithParam would bring in a second Test base.
class ReadStringTest : public ParamFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadStringTest, FindsTheValueOrReportsTheName)
{
    const ReadCase& c = GetParam();
    LoadText(c.File);
    if (c.Error.empty())
        EXPECT_EQ(c.Value, Param.ReadString(c.Name));
    else
        EXPECT_EQ(c.Error, MessageOf<EValueName>([&] { Param.ReadString(c.Name); }));
}

// A line splits at its first '=': "A=B=C" is the name A with the value "B=C", so asking for "A=B"
// finds nothing. A value of the single byte 0x1A stands for the empty string, while nothing at all
// after '=' counts as a missing name. Names compare without regard to case, but only for
// single-byte letters: 0x41 and 0x61 differ just as 'A' and 'a' do, yet after the lead byte 0x83
// they belong to two different characters.
INSTANTIATE_TEST_SUITE_P(Lines, ReadStringTest, ::testing::Values(
    ReadCase{"PlainValue", "A=1\r\n", "A", "1", ""},
    ReadCase{"ValueHoldsEquals", "OpenDir=/home/a=b/c\r\n", "OpenDir", "/home/a=b/c", ""},
    ReadCase{"NameIsTextBeforeFirstEquals", "A=B=C\r\n", "A=B", "", "Name 'A=B' is not found in parameters."},
    ReadCase{"EmptyMarkerReadsEmpty", "S=\x1A\r\n", "S", "", ""},
    ReadCase{"MarkerWithinValueStays", "S=a\x1A\r\n", "S", "a\x1A", ""},
    ReadCase{"NothingAfterEqualsIsMissing", "S=\r\n", "S", "", "Name 'S' is not found in parameters."},
    ReadCase{"MissingName", "A=1\r\n", "B", "", "Name 'B' is not found in parameters."},
    ReadCase{"EmptyStoreFindsNothing", "", "A", "", "Name 'A' is not found in parameters."},
    ReadCase{"CaseIgnored", "WindowState=2\r\n", "WINDOWSTATE", "2", ""},
    ReadCase{"FirstOfTwoLinesWins", "Key=1\r\nKEY=2\r\n", "key", "1", ""},
    ReadCase{"BlankBelongsToName", "A =1\r\n", "A", "", "Name 'A' is not found in parameters."},
    ReadCase{"BannerIsNoEntry", Banner + "\r\nA=1\r\n", Banner, "", "Name '" + Banner + "' is not found in parameters."},
    ReadCase{"JapaneseName", "\x96\xBC\x91\x4F=\x92\x6C\r\n", "\x96\xBC\x91\x4F", "\x92\x6C", ""},
    // 0x83 0x41 is "ア", 0x83 0x61 is "ッ": a trail byte is no letter to fold.
    ReadCase{"TrailByteKeepsCase", "\x83\x41=1\r\n", "\x83\x61", "", "Name '\x83\x61' is not found in parameters."},
    ReadCase{"LetterAfterDoubleByteFolds", "\x83\x41x=1\r\n", "\x83\x41X", "1", ""}),
    [](const auto& info) { return std::string(info.param.Row); });

struct IntegerCase {
    const char* Row;
    std::string Value;
    // Not looked at when Error is set; the failing rows carry 0 as a filler.
    int32_t Expected;
    std::string Error;         // the expected EConvertError message
};

class ReadIntegerTest : public ParamFile, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(ReadIntegerTest, ConvertsDecimalText)
{
    const IntegerCase& c = GetParam();
    LoadText("N=" + c.Value + "\r\n");
    if (c.Error.empty())
        EXPECT_EQ(c.Expected, Param.ReadInteger("N"));
    else
        EXPECT_EQ(c.Error, MessageOf<EConvertError>([&] { Param.ReadInteger("N"); }));
}

// Covers both ends of the 32-bit range: 2147483647 reads, one more is refused rather than wrapped.
// The empty marker is turned into an empty string before the conversion, hence the '' in its
// message.
INSTANTIATE_TEST_SUITE_P(Values, ReadIntegerTest, ::testing::Values(
    IntegerCase{"Zero", "0", 0, ""},
    IntegerCase{"Positive", "693", 693, ""},
    IntegerCase{"SystemColour", "-2147483640", -2147483640, ""},
    IntegerCase{"Lowest", "-2147483648", INT32_MIN, ""},
    IntegerCase{"Highest", "2147483647", INT32_MAX, ""},
    IntegerCase{"Overflow", "2147483648", 0, "'2147483648' は整数ではありません"},
    IntegerCase{"TrailingLetters", "12a", 0, "'12a' は整数ではありません"},
    IntegerCase{"Fraction", "1.5", 0, "'1.5' は整数ではありません"},
    IntegerCase{"EmptyMarker", "\x1A", 0, "'' は整数ではありません"}),
    [](const auto& info) { return std::string(info.param.Row); });

struct BoolCase {
    const char* Row;
    std::string Value;
    std::optional<bool> Expected;  // none: not a Boolean
    std::string Error;             // the expected EValueName message then
};

class ReadBoolTest : public ParamFile, public ::testing::WithParamInterface<BoolCase> {};

// The file spells the key WordWrap and the test asks for wordwrap. The message repeats the name as
// asked, so the expected texts have the small letters.
TEST_P(ReadBoolTest, TakesOnlyTheExactWords)
{
    const BoolCase& c = GetParam();
    LoadText("WordWrap=" + c.Value + "\r\n");
    if (c.Expected)
        EXPECT_EQ(*c.Expected, Param.ReadBool("wordwrap"));
    else
        EXPECT_EQ(c.Error, MessageOf<EValueName>([&] { Param.ReadBool("wordwrap"); }));
}

INSTANTIATE_TEST_SUITE_P(Values, ReadBoolTest, ::testing::Values(
    BoolCase{"True", "True", true, ""},
    BoolCase{"False", "False", false, ""},
    BoolCase{"LowerCase", "true", std::nullopt, "Value of wordwrap 'true' is not Boolean Type."},
    BoolCase{"UpperCase", "TRUE", std::nullopt, "Value of wordwrap 'TRUE' is not Boolean Type."},
    BoolCase{"TrailingBlank", "True ", std::nullopt, "Value of wordwrap 'True ' is not Boolean Type."},
    BoolCase{"Number", "1", std::nullopt, "Value of wordwrap '1' is not Boolean Type."},
    // The marker has become the empty string by the time it is compared.
    BoolCase{"EmptyMarker", "\x1A", std::nullopt, "Value of wordwrap '' is not Boolean Type."}),
    [](const auto& info) { return std::string(info.param.Row); });

// Kind selects the check applied to the value, so the same text can pass as one kind and fail as
// another.
struct FailureCase {
    const char* Row;
    std::string File;
    const char* Name;
    TValueKind Kind;
    std::string Expected; // empty: the key reads
};

class ReadFailureTest : public ParamFile, public ::testing::WithParamInterface<FailureCase> {};

// The words the user reads about a key that does not read: the key's name
// as the program spells it, and its value decoded from the code page.
TEST_P(ReadFailureTest, SaysInJapaneseWhyAKeyDoesNotRead)
{
    const FailureCase& c = GetParam();
    LoadText(c.File);
    EXPECT_EQ(c.Expected, Param.ReadFailure(c.Name, c.Kind));
}

// An empty result means that the key reads. " 4" passes as an integer in spite of its leading
// blank, and a style accepts whatever text is there, since unknown words just set no style. The
// bytes 0x82 0x53 show up in the message as the full-width digit they encode, which proves the
// decoding.
INSTANTIATE_TEST_SUITE_P(Values, ReadFailureTest, ::testing::Values(
    FailureCase{"MissingLine", "A=1\r\n", "TabSize", TValueKind::Integer, "TabSize : 項目がありません"},
    FailureCase{"NothingAfterEquals", "FontName=\r\n", "FontName", TValueKind::String, "FontName : 項目がありません"},
    FailureCase{"NotAnInteger", "TabSize=abc\r\n", "TabSize", TValueKind::Integer, "TabSize : 'abc' は整数ではありません"},
    FailureCase{"FullWidthDigit", "TabSize=\x82\x53\r\n", "TabSize", TValueKind::Integer, "TabSize : '４' は整数ではありません"},
    FailureCase{"EmptyMarkerIsNoInteger", "TabSize=\x1A\r\n", "TabSize", TValueKind::Integer, "TabSize : '' は整数ではありません"},
    FailureCase{"NotABoolean", "WordWrap=maybe\r\n", "WordWrap", TValueKind::Boolean,
                "WordWrap : 'maybe' は True でも False でもありません"},
    FailureCase{"NameSpelledAsAsked", "wordwrap=true\r\n", "WordWrap", TValueKind::Boolean,
                "WordWrap : 'true' は True でも False でもありません"},
    FailureCase{"IntegerReads", "TabSize= 4\r\n", "TabSize", TValueKind::Integer, ""},
    FailureCase{"BooleanReads", "Indent=False\r\n", "Indent", TValueKind::Boolean, ""},
    FailureCase{"AnyTextIsAStyle", "FontStyle=bold\r\n", "FontStyle", TValueKind::FontStyle, ""}),
    [](const auto& info) { return std::string(info.param.Row); });

struct FontStyleCase {
    const char* Row;
    std::string Value;
    // The digits stand, from left to right, for strikeout, underline, italic and bold: "0101" is
    // underline with bold.
    TFontStyles Expected;
};

class ReadFontStyleTest : public ParamFile, public ::testing::WithParamInterface<FontStyleCase> {};

TEST_P(ReadFontStyleTest, FindsEachStyleName)
{
    const FontStyleCase& c = GetParam();
    LoadText("FontStyle=" + c.Value + "\r\n");
    EXPECT_EQ(c.Expected, Param.ReadFontStyle("FontStyle"));
}

// A style is set when its exact name occurs somewhere in the text. Brackets, commas and order do
// not matter, so "fsItalicfsBold" gives italic and bold, but the case does: "FSBOLD" sets nothing.
INSTANTIATE_TEST_SUITE_P(Values, ReadFontStyleTest, ::testing::Values(
    FontStyleCase{"EmptySet", "[]", TFontStyles("0000")},
    FontStyleCase{"NoStyleName", "[nothing]", TFontStyles("0000")},
    FontStyleCase{"EmptyMarker", "\x1A", TFontStyles("0000")},
    FontStyleCase{"StrikeOutAlone", "[fsStrikeOut]", TFontStyles("1000")},
    FontStyleCase{"BoldUnderline", "[fsBold,fsUnderline]", TFontStyles("0101")},
    FontStyleCase{"AllFour", "[fsBold,fsItalic,fsUnderline,fsStrikeOut]", TFontStyles("1111")},
    FontStyleCase{"AnyOrderNoBrackets", "fsItalicfsBold", TFontStyles("0011")},
    FontStyleCase{"CaseMatters", "[FSBOLD,fsitalic]", TFontStyles("0000")}),
    [](const auto& info) { return std::string(info.param.Row); });

// "Empty=" has a line of its own yet counts as missing. The name must be refused before a
// conversion starts, or ReadInteger would complain about '' instead.
TEST_F(ParamFile, EveryReadReportsAMissingNameAlike)
{
    LoadText(Banner + "\r\nEmpty=\r\n");
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"ReadString", [&] { Param.ReadString("Empty"); }},
        {"ReadInteger", [&] { Param.ReadInteger("Empty"); }},
        {"ReadBool", [&] { Param.ReadBool("Empty"); }},
        {"ReadFontStyle", [&] { Param.ReadFontStyle("Empty"); }},
    };
    for (const auto& [read, work] : reads)
        EXPECT_EQ("Name 'Empty' is not found in parameters.", MessageOf<EValueName>(work)) << read;
}

// --- writes -----------------------------------------------------------------

struct WriteCase {
    const char* Row;
    // Takes the store as an argument because the table is built before any fixture exists; each
    // test passes in its own.
    std::function<bool(TParameter&)> Write;
    std::string Line;
};

class WriteTest : public ParamFile, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, StoresTheLineAndSavesIt)
{
    const WriteCase& c = GetParam();
    ASSERT_TRUE(c.Write(Param));
    // ASSERT rather than EXPECT: with no line in the store, the access to Lines()[0] below would
    // be out of bounds.
    ASSERT_EQ(1, Param.Count());
    EXPECT_EQ(c.Line, Param.Lines()[0]);
    Param.Save();
    EXPECT_EQ(c.Line + "\r\n", ReadBytes(File()));
}

// An empty string is written as the marker 0x1A, since a bare "OpenDir=" would read back as a
// missing name. Style names come out in a fixed order, bold, italic, underline, strikeout,
// whichever bits are set: "0101" gives "[fsBold,fsUnderline]".
INSTANTIATE_TEST_SUITE_P(Values, WriteTest, ::testing::Values(
    WriteCase{"StringPlain", [](TParameter& p) { return p.WriteString("FontName", "\x82\x6C\x82\x72 Gothic"); },
              "FontName=\x82\x6C\x82\x72 Gothic"},
    WriteCase{"StringEmptyIsMarker", [](TParameter& p) { return p.WriteString("OpenDir", ""); }, "OpenDir=\x1A"},
    WriteCase{"StringWithEquals", [](TParameter& p) { return p.WriteString("OpenDir", "/a=b/"); }, "OpenDir=/a=b/"},
    WriteCase{"IntegerZero", [](TParameter& p) { return p.WriteInteger("N", 0); }, "N=0"},
    WriteCase{"IntegerPositive", [](TParameter& p) { return p.WriteInteger("N", 446); }, "N=446"},
    WriteCase{"IntegerLowest", [](TParameter& p) { return p.WriteInteger("N", INT32_MIN); }, "N=-2147483648"},
    WriteCase{"IntegerHighest", [](TParameter& p) { return p.WriteInteger("N", INT32_MAX); }, "N=2147483647"},
    WriteCase{"BoolTrue", [](TParameter& p) { return p.WriteBool("B", true); }, "B=True"},
    WriteCase{"BoolFalse", [](TParameter& p) { return p.WriteBool("B", false); }, "B=False"},
    WriteCase{"FontStyleEmpty", [](TParameter& p) { return p.WriteFontStyle("F", TFontStyles()); }, "F=[]"},
    WriteCase{"FontStyleStrikeOut", [](TParameter& p) { return p.WriteFontStyle("F", TFontStyles("1000")); },
              "F=[fsStrikeOut]"},
    WriteCase{"FontStyleBoldUnderline", [](TParameter& p) { return p.WriteFontStyle("F", TFontStyles("0101")); },
              "F=[fsBold,fsUnderline]"},
    WriteCase{"FontStyleAll", [](TParameter& p) { return p.WriteFontStyle("F", TFontStyles("1111")); },
              "F=[fsBold,fsItalic,fsUnderline,fsStrikeOut]"}),
    [](const auto& info) { return std::string(info.param.Row); });

TEST_F(ParamFile, ValuesSurviveSaveAndLoad)
{
    // Values that could upset the split or the marker: the fifth is stored as "S4==", where the
    // first '=' ends the name and the second is the value. The blanks around x must not be
    // trimmed.
    const std::vector<std::string> strings = {"", "a=b", "C:\\Tools\\", "\x82\xA0\x82\xA2", "=", " x "};
    for (size_t i = 0; i < strings.size(); ++i)
        ASSERT_TRUE(Param.WriteString("S" + std::to_string(i), strings[i]));
    // Four styles make 16 combinations, and 0 to 15 runs through them all.
    for (unsigned bits = 0; bits < 16; ++bits)
        ASSERT_TRUE(Param.WriteFontStyle("F" + std::to_string(bits), TFontStyles(bits)));
    Param.Save();
    // A second store can know the values only from the file; reading from the first would prove
    // nothing about Save and Load.
    TParameter other;
    other.SetDir(Param.Dir());
    other.SetFileName(Param.FileName());
    other.Load();
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(strings[i], other.ReadString("S" + std::to_string(i))) << "string " << i;
    for (unsigned bits = 0; bits < 16; ++bits)
        EXPECT_EQ(TFontStyles(bits), other.ReadFontStyle("F" + std::to_string(bits)));
}

struct RefusedCase {
    const char* Row;
    std::string Name;
    std::string Value;
};

class RefusedWriteTest : public ParamFile, public ::testing::WithParamInterface<RefusedCase> {};

// Such a pair would read back as other lines, even as the line of another key
// ("FindStr=a\r\nOpenDir=/x" would give OpenDir a value nobody wrote).
TEST_P(RefusedWriteTest, PairThatOneLineCannotHoldChangesNothing)
{
    const RefusedCase& c = GetParam();
    LoadText("A=1\r\nB=2\r\n");
    EXPECT_FALSE(Param.WriteString(c.Name, c.Value));
    // Comparing all the lines catches a changed line as well as an appended one.
    EXPECT_EQ((std::vector<std::string>{"A=1", "B=2"}), Param.Lines());
}

// A '=' is refused in a name only; in a value it is harmless, because the split takes the first
// one. CR and LF are refused in both, each also on its own, as either alone ends a line on
// loading.
INSTANTIATE_TEST_SUITE_P(Pairs, RefusedWriteTest, ::testing::Values(
    RefusedCase{"NameWithEquals", "A=B", "x"},
    RefusedCase{"NameWithLf", "A\nC", "x"},
    RefusedCase{"NameWithCr", "A\r", "x"},
    RefusedCase{"ValueWithCrLf", "A", "a\r\nOpenDir=/x"},
    RefusedCase{"ValueWithLf", "A", "a\nb"},
    RefusedCase{"ValueWithCr", "B", "\r"}),
    [](const auto& info) { return std::string(info.param.Row); });

// The name occurs twice, as WindowState=0 and windowstate=9. The write replaces the first match,
// including its spelling, and leaves the later one alone; the read then gives 2 because the first
// match wins there too. Were the two to choose different lines, a written value would not read
// back. A new name goes to the end, so the count rises from 4 to 5.
TEST_F(ParamFile, WriteRewritesInPlaceAndAppendsNewNames)
{
    LoadText(Banner + "\r\nWindowState=0\r\nFontStyle=[]\r\nwindowstate=9\r\n");
    ASSERT_TRUE(Param.WriteInteger("WINDOWSTATE", 2));
    EXPECT_EQ(4, Param.Count());
    ASSERT_TRUE(Param.WriteBool("WordWrap", true));
    EXPECT_EQ(5, Param.Count());
    EXPECT_EQ(2, Param.ReadInteger("WindowState"));
    Param.Save();
    EXPECT_EQ(Banner + "\r\nWINDOWSTATE=2\r\nFontStyle=[]\r\nwindowstate=9\r\nWordWrap=True\r\n", ReadBytes(File()));
}

// --- line ends and bad input ------------------------------------------------

struct LineEndCase {
    const char* Row;
    std::string File;
    std::vector<std::string> Lines;
};

class LineEndTest : public ParamFile, public ::testing::WithParamInterface<LineEndCase> {};

// Whatever ends the lines had, a save writes CR LF, also after a last line that had none.
TEST_P(LineEndTest, SplitsLinesAndWritesCrLf)
{
    const LineEndCase& c = GetParam();
    LoadText(c.File);
    EXPECT_EQ(c.Lines, Param.Lines());
    Param.Save();
    EXPECT_EQ(JoinCrLf(c.Lines), ReadBytes(File()));
}

// CR LF is one end, but LF CR is two: "A=1\n\rB=2" has an empty line between its entries. In
// "\r\r\n" the first CR ends a line by itself and the remaining pair ends an empty one. The rows
// with NUL need the s suffix, as a plain literal would stop at the first NUL.
INSTANTIATE_TEST_SUITE_P(Files, LineEndTest, ::testing::Values(
    LineEndCase{"CrLf", "A=1\r\nB=2\r\n", {"A=1", "B=2"}},
    LineEndCase{"LfOnly", "A=1\nB=2\n", {"A=1", "B=2"}},
    LineEndCase{"CrOnly", "A=1\rB=2\r", {"A=1", "B=2"}},
    LineEndCase{"Mixed", "A=1\rB=2\nC=3\r\nD=4", {"A=1", "B=2", "C=3", "D=4"}},
    LineEndCase{"NoLineEndAtAll", "A=1", {"A=1"}},
    LineEndCase{"EmptyFile", "", {}},
    LineEndCase{"OneEmptyLine", "\r\n", {""}},
    LineEndCase{"BlankLinesKept", "A=1\r\n\r\n\nB=2\r\n", {"A=1", "", "", "B=2"}},
    LineEndCase{"LfThenCrAreTwoEnds", "A=1\n\rB=2", {"A=1", "", "B=2"}},
    LineEndCase{"CrBeforeCrLf", "A=1\r\r\nB=2", {"A=1", "", "B=2"}},
    LineEndCase{"NulIsAByte", "A=1\0x\r\n\0\r\nB=2"s, {"A=1\0x"s, "\0"s, "B=2"}}),
    [](const auto& info) { return std::string(info.param.Row); });

// The value is all six bytes, NUL included. Treating the line as a C string would cut it down to
// "1".
TEST_F(ParamFile, NulBytesDoNotHideTheLinesAfterThem)
{
    LoadText("A=1\0tail\r\nB=2\r\n"s);
    EXPECT_EQ("1\0tail"s, Param.ReadString("A"));
    EXPECT_EQ(2, Param.ReadInteger("B"));
}

TEST_F(ParamFile, VeryLongLineReads)
{
    // 8388608 bytes, far beyond any fixed line buffer. A lone CR ends this line and B has no end
    // at all, so the split must still be right after it.
    const std::string value(8 << 20, 'v');
    LoadText("A=1\r\nLong=" + value + "\rB=2");
    EXPECT_EQ(value, Param.ReadString("long"));
    EXPECT_EQ(2, Param.ReadInteger("B"));
}

// Whatever bytes the file holds, loading splits them into lines that one save
// and one load give back unchanged.
TEST_F(ParamFile, RandomBytesLoadAndSaveStably)
{
    // A fixed seed gives the same bytes on every run, so the round number in a failure is enough
    // to repeat it.
    std::mt19937 random(20240611);
    // About half of the bytes come from here. Evenly random ones would seldom put line ends, '=',
    // the marker, a lead byte and letters of both cases next to each other.
    const char alphabet[] = {'\r', '\n', '\0', '=', '\x1A', 'a', 'A', '\x83', '\x41', '\xFF'};
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 300, '\0');
        for (char& b : bytes)
            b = random() % 2 ? alphabet[random() % sizeof alphabet] : static_cast<char>(random());
        LoadText(bytes);
        const std::vector<std::string> lines = Param.Lines();
        for (const std::string& line : lines) {
            // Without a '=' find gives npos and the whole line becomes the name. Reading it may
            // fail, but only as an unknown name; another exception fails the test.
            const std::string name = line.substr(0, line.find('='));
            try {
                Param.ReadString(name);
            } catch (const EValueName&) {
            }
        }
        Param.Save();
        const std::string saved = ReadBytes(File());
        ASSERT_EQ(JoinCrLf(lines), saved) << "round " << round;
        Param.Load();
        ASSERT_EQ(lines, Param.Lines()) << "round " << round;
    }
}

// --- file names, Open, Load, Save ---------------------------------------------

struct FullNameCase {
    const char* Row;
    std::string Dir;
    std::string FileName;
    std::string FullName;
};

class FullNameTest : public ::testing::TestWithParam<FullNameCase> {};

TEST_P(FullNameTest, JoinsFolderAndName)
{
    TParameter param;
    param.SetDir(GetParam().Dir);
    param.SetFileName(GetParam().FileName);
    EXPECT_EQ(GetParam().FullName, param.FullName());
}

// One slash joins the two parts, and none is added where the folder already ends in one. With
// either part empty there is no full name at all, which Load and Save take as having no file.
INSTANTIATE_TEST_SUITE_P(Names, FullNameTest, ::testing::Values(
    FullNameCase{"Folder", "/opt/kobaru", "kobaru.ini", "/opt/kobaru/kobaru.ini"},
    FullNameCase{"FolderWithSlash", "/opt/kobaru/", "kobaru.ini", "/opt/kobaru/kobaru.ini"},
    FullNameCase{"Root", "/", "a.ini", "/a.ini"},
    FullNameCase{"EmptyDir", "", "a.ini", ""},
    FullNameCase{"EmptyFileName", "/opt", "", ""}),
    [](const auto& info) { return std::string(info.param.Row); });

struct OpenCase {
    const char* Row;
    std::string ExeName;
    std::string Dir;
    std::string FileName;
};

class OpenDefaultsTest : public ::testing::TestWithParam<OpenCase> {};

// Open also loads, but the folders do not exist, and a missing file is no error; only the derived
// names remain to be checked.
TEST_P(OpenDefaultsTest, DerivesFolderAndFileFromExecutable)
{
    TParameter param;
    param.SetExeName(GetParam().ExeName);
    param.Open();
    EXPECT_EQ(GetParam().Dir, param.Dir());
    EXPECT_EQ(GetParam().FileName, param.FileName());
}

// The extension is looked for in the last part of the path only: "a.b/edit" gets "edit.ini" and
// the folder keeps its dot. A leading dot starts a hidden name and no extension, so ".edit"
// becomes ".edit.ini".
INSTANTIATE_TEST_SUITE_P(Executables, OpenDefaultsTest, ::testing::Values(
    OpenCase{"NoExtension", "/nonexistent/kobaru/kobaru", "/nonexistent/kobaru", "kobaru.ini"},
    OpenCase{"ExtensionReplaced", "/nonexistent/edit.exe", "/nonexistent", "edit.ini"},
    OpenCase{"RootKeepsSlash", "/edit.exe", "/", "edit.ini"},
    OpenCase{"DotInFolderOnly", "/nonexistent/a.b/edit", "/nonexistent/a.b", "edit.ini"},
    OpenCase{"HiddenName", "/nonexistent/.edit", "/nonexistent", ".edit.ini"}),
    [](const auto& info) { return std::string(info.param.Row); });

TEST(ParamOpen, DefaultsToTheRunningExecutable)
{
    TParameter param;
    param.Open();
    // On Linux this link leads to the program that is running, here the test program itself.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(exe.string(), param.ExeName());
    EXPECT_EQ(exe.parent_path().string(), param.Dir());
    EXPECT_EQ(exe.stem().string() + ".ini", param.FileName());
}

TEST_F(ParamFile, OpenKeepsWhatIsSetAndLoads)
{
    WriteBytes(File(), "A=1\r\n");
    // On its own this name would lead to the folder /nonexistent and the file edit.ini, so the
    // checks below show that Open fills in only what is empty.
    Param.SetExeName("/nonexistent/edit");
    Param.Open();
    EXPECT_EQ(Folder.Path(), Param.Dir());
    EXPECT_EQ("kobaru.ini", Param.FileName());
    EXPECT_EQ(1, Param.ReadInteger("A"));
}

// Writes stay in memory until Save; a load drops both the changed A and the new B.
TEST_F(ParamFile, LoadReplacesUnsavedWrites)
{
    WriteBytes(File(), "A=1\r\n");
    Param.WriteInteger("A", 5);
    Param.WriteInteger("B", 6);
    Param.Load();
    EXPECT_EQ((std::vector<std::string>{"A=1"}), Param.Lines());
}

// Three ways of having no file: none there, a folder by that name, and no full name. Each load
// must return quietly and leave the lines as they are, instead of emptying the store.
TEST_F(ParamFile, LoadWithoutAFileKeepsTheLines)
{
    Param.WriteInteger("A", 5);
    Param.Load();
    ASSERT_TRUE(fs::create_directory(File()));
    Param.Load();
    Param.SetDir("");
    Param.Load();
    EXPECT_EQ((std::vector<std::string>{"A=5"}), Param.Lines());
}

TEST_F(ParamFile, LoadOfAPipeFailsAndKeepsTheLines)
{
    // Opening a pipe for reading normally waits until somebody writes to it, so a Load that did
    // this would hang here. Unlike a missing file or a folder, a pipe is reported as an error.
    ASSERT_EQ(0, ::mkfifo(File().c_str(), 0600));
    Param.WriteInteger("A", 5);
    EXPECT_THROW(Param.Load(), EFOpenError);
    EXPECT_EQ((std::vector<std::string>{"A=5"}), Param.Lines());
}

TEST_F(ParamFile, SaveWithoutAFullNameWritesNothing)
{
    Param.WriteInteger("A", 5);
    Param.SetFileName("");
    Param.Save();
    EXPECT_EQ(std::vector<std::string>(), FolderEntries(Folder.Path()));
}

TEST_F(ParamFile, SaveIntoAMissingFolderFails)
{
    // Save does not make the missing folder; the empty listing below proves it.
    Param.SetDir(Folder / "missing");
    Param.WriteInteger("A", 5);
    EXPECT_THROW(Param.Save(), EFCreateError);
    EXPECT_EQ(std::vector<std::string>(), FolderEntries(Folder.Path()));
}

// The file size limit makes the write of the new content fail halfway, also
// for root, whom a read-only folder does not stop.
TEST_F(ParamFile, FailedSaveLeavesTheOldFileWhole)
{
    const std::string old = Banner + "\r\nA=1\r\n";
    LoadText(old);
    // 65536 bytes against the limit of 4096 below, so the write is sure to break off partway.
    Param.WriteString("Big", std::string(64 * 1024, 'x'));

    rlimit saved {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    rlimit small = saved;
    // Only the soft limit goes down. The hard one stays, so that the process may raise the soft
    // one again without special rights.
    small.rlim_cur = 4096;
    // Passing the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets the
    // write return an error, so this has to come before the limit is set.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    // Stays in place if Save does not throw, and then the search for the file name below fails and
    // shows it.
    std::string error = "(no exception)";
    try {
        Param.Save();
    } catch (const EFCreateError& e) {
        error = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are back before the checks, whose own output may go to a file.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(std::string::npos, error.find(File())) << error;
    EXPECT_EQ(old, ReadBytes(File()));
    // A partly written temporary file would show up here as a second entry.
    EXPECT_EQ(std::vector<std::string>{"kobaru.ini"}, FolderEntries(Folder.Path()));
    // Banner, A and Big: the failed save takes nothing from memory, so the user can try again.
    EXPECT_EQ(3, Param.Count());
}

TEST_F(ParamFile, SaveIntoAReadOnlyFolderLeavesTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    LoadText("A=1\r\n");
    Param.WriteInteger("A", 2);
    // Without the write right no entry can be made in the folder, though kobaru.ini itself stays
    // writable. That Save throws shows that it needs a new file beside the old one instead of
    // overwriting in place.
    fs::permissions(Folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(Param.Save(), EFCreateError);
    fs::permissions(Folder.Path(), fs::perms::owner_all);
    EXPECT_EQ("A=1\r\n", ReadBytes(File()));
}

TEST_F(ParamFile, SaveReplacesTheFileWithoutLeftovers)
{
    LoadText("A=1\nB=2\n");
    // A new file put in the old one's place has a mode of its own unless Save carries the old one
    // over.
    ASSERT_EQ(0, ::chmod(File().c_str(), 0640));
    Param.WriteInteger("A", 3);
    Param.Save();
    EXPECT_EQ("A=3\r\nB=2\r\n", ReadBytes(File()));
    EXPECT_EQ(std::vector<std::string>{"kobaru.ini"}, FolderEntries(Folder.Path()));
    struct stat st {};
    ASSERT_EQ(0, ::stat(File().c_str(), &st));
    // The mask takes off the file type bits, which st_mode holds too.
    EXPECT_EQ(0640u, st.st_mode & 07777);
}

// --- raw lines and Digit --------------------------------------------------------

TEST(ParamLines, RawLineOperations)
{
    TParameter param;
    EXPECT_EQ(0, param.Add(Banner));
    EXPECT_EQ(1, param.Add("A=1"));
    // Inserting at the index equal to the count is allowed and appends.
    param.Insert(2, "C=3");
    param.Insert(1, "no entry");
    EXPECT_EQ((std::vector<std::string>{Banner, "no entry", "A=1", "C=3"}), param.Lines());
    param.Delete(1);
    EXPECT_EQ((std::vector<std::string>{Banner, "A=1", "C=3"}), param.Lines());
    // With three lines Insert takes 0 to 3, but Delete only 0 to 2, as there is no line at the end
    // position to delete.
    EXPECT_EQ("5 is not within the valid range of 0..3", MessageOf<ERangeError>([&] { param.Insert(5, "x"); }));
    EXPECT_EQ("3 is not within the valid range of 0..2", MessageOf<ERangeError>([&] { param.Delete(3); }));
    EXPECT_EQ("-1 is not within the valid range of 0..2", MessageOf<ERangeError>([&] { param.Delete(-1); }));
    param.Clear();
    EXPECT_EQ(0, param.Count());
    // The upper bound is the count less one, so an empty store reports the range 0..-1.
    EXPECT_EQ("0 is not within the valid range of 0..-1", MessageOf<ERangeError>([&] { param.Delete(0); }));
}

TEST(ParamDigit, TakesOnlyThreeToEighteen)
{
    TParameter param;
    EXPECT_EQ(15, param.Digit());
    // Each step starts from the result of the one before: 2 is refused and leaves 15, 3 is taken,
    // 19 leaves 3, 18 is taken, -1 leaves 18.
    const std::vector<std::pair<int32_t, int32_t>> steps = {{2, 15}, {3, 3}, {19, 3}, {18, 18}, {-1, 18}};
    for (const auto& [assigned, expected] : steps) {
        param.SetDigit(assigned);
        EXPECT_EQ(expected, param.Digit()) << "after assigning " << assigned;
    }
}

// --- launchers ------------------------------------------------------------------

// Points the XDG folders and HOME into a temporary folder and puts them back.
class ShortcutTest : public ::testing::Test {
protected:
    ShortcutTest()
    {
        for (const char* name : {"XDG_DESKTOP_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // Unset and empty are kept apart, so that the destructor can unset a variable instead
            // of leaving it empty.
            FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // Both desktop folders must exist, since a launcher is refused when its desktop is
        // missing. The data and config folders are left out on purpose: CreateShortcut has to make
        // those.
        fs::create_directories(Folder / "desktop");
        fs::create_directories(Folder / "home/Desktop");
        SetEnv("XDG_DESKTOP_DIR", Folder / "desktop");
        SetEnv("XDG_DATA_HOME", Folder / "data");
        SetEnv("XDG_CONFIG_HOME", Folder / "config");
        SetEnv("HOME", Folder / "home");
        // Need not exist; it only fixes the Exec and Path lines the tests expect.
        Param.SetExeName("/opt/kobaru/kobaru");
    }
    // Runs after a failed assertion as well, so later tests in the same process see the original
    // environment.
    ~ShortcutTest() override
    {
        for (const auto& [name, value] : FSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    static void SetEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

    TempFolder Folder;
    TParameter Param;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

struct FolderCase {
    const char* Row;
    int32_t Folder;
    // Relative to the temporary folder, not to the folder that the number selects.
    std::string Launcher;
};

class ShortcutFolderTest : public ShortcutTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ShortcutFolderTest, CreatesAndDeletesTheLauncher)
{
    const FolderCase& c = GetParam();
    ASSERT_TRUE(Param.CreateShortcut(c.Folder, "Kobaru"));
    EXPECT_EQ("[Desktop Entry]\nType=Application\nName=Kobaru\nExec=\"/opt/kobaru/kobaru\"\nPath=/opt/kobaru\n",
              ReadBytes(Folder / c.Launcher));
    EXPECT_TRUE(Param.DeleteShortcut(c.Folder, "Kobaru"));
    EXPECT_FALSE(fs::exists(Folder / c.Launcher));
    // The second delete finds no launcher and must say so by returning false.
    EXPECT_FALSE(Param.DeleteShortcut(c.Folder, "Kobaru"));
}

// Two pairs of numbers share a place: both desktop values lead to the desktop folder, and programs
// and start menu both lead to applications.
INSTANTIATE_TEST_SUITE_P(Folders, ShortcutFolderTest, ::testing::Values(
    FolderCase{"Desktop", TParameter::CSIDL_DESKTOP, "desktop/Kobaru.desktop"},
    FolderCase{"DesktopDirectory", TParameter::CSIDL_DESKTOPDIRECTORY, "desktop/Kobaru.desktop"},
    FolderCase{"ProgramsMadeWhenMissing", TParameter::CSIDL_PROGRAMS, "data/applications/Kobaru.desktop"},
    FolderCase{"StartMenu", TParameter::CSIDL_STARTMENU, "data/applications/Kobaru.desktop"},
    FolderCase{"Startup", TParameter::CSIDL_STARTUP, "config/autostart/Kobaru.desktop"}),
    [](const auto& info) { return std::string(info.param.Row); });

TEST_F(ShortcutTest, FallsBackToHomeWhenXdgIsUnsetOrRelative)
{
    ::unsetenv("XDG_DESKTOP_DIR");
    // A relative path in an XDG variable must be treated as if it were unset, so this one too
    // leads to the default below HOME and not to the current folder.
    SetEnv("XDG_DATA_HOME", "relative/data");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(Param.CreateShortcut(TParameter::CSIDL_DESKTOP, "K"));
    EXPECT_TRUE(Param.CreateShortcut(TParameter::CSIDL_PROGRAMS, "K"));
    EXPECT_TRUE(Param.CreateShortcut(TParameter::CSIDL_STARTUP, "K"));
    // The list includes the parents, so it also proves that missing folders are made level by
    // level. Desktop was there from the start.
    EXPECT_EQ((std::vector<std::string>{".config", ".config/autostart", ".config/autostart/K.desktop", ".local",
                                        ".local/share", ".local/share/applications",
                                        ".local/share/applications/K.desktop", "Desktop", "Desktop/K.desktop"}),
              FolderEntries(Folder / "home"));
}

TEST_F(ShortcutTest, RefusesWhatHasNoPlace)
{
    // Lies one level above the desktop folder, just where the name "../victim" would lead.
    // Creating would overwrite it and deleting would remove it.
    WriteBytes(Folder / "victim.desktop", "keep");
    // The first four have a folder number without a place. The others have names that are empty,
    // leave the folder or hold "..", or would break the Name line in two.
    const std::vector<std::pair<int32_t, std::string>> refused = {
        {1, "Kobaru"}, {5, "Kobaru"}, {0x19, "Kobaru"}, {-1, "Kobaru"},
        {TParameter::CSIDL_DESKTOP, ""}, {TParameter::CSIDL_DESKTOP, "a/b"},
        {TParameter::CSIDL_DESKTOP, "../victim"}, {TParameter::CSIDL_DESKTOP, ".."},
        {TParameter::CSIDL_DESKTOP, "a..b"}, {TParameter::CSIDL_DESKTOP, "line\nbreak"},
    };
    for (const auto& [folder, name] : refused) {
        EXPECT_FALSE(Param.CreateShortcut(folder, name)) << folder << " '" << name << "'";
        EXPECT_FALSE(Param.DeleteShortcut(folder, name)) << folder << " '" << name << "'";
    }
    // Has no executable name, so there is nothing for an Exec line to start.
    TParameter noExe;
    EXPECT_FALSE(noExe.CreateShortcut(TParameter::CSIDL_DESKTOP, "Kobaru"));
    // Removes an empty folder only and throws otherwise, so it also shows that the refused calls
    // above left nothing on the desktop.
    fs::remove(Folder / "desktop");
    EXPECT_FALSE(Param.CreateShortcut(TParameter::CSIDL_DESKTOP, "Kobaru"));
    EXPECT_EQ((std::vector<std::string>{"home", "home/Desktop", "victim.desktop"}), FolderEntries(Folder.Path()));
    EXPECT_EQ("keep", ReadBytes(Folder / "victim.desktop"));
}

// Undoes the desktop entry's string escapes and expands its field codes as a
// launcher started without files does ("%%" is "%", any other code is
// nothing), giving the command line that follows the shell's quoting rules.
std::string ExecCommand(const std::string& entry)
{
    // The search starts with the line feed so that only a line beginning with Exec= matches; 6 is
    // the length of the searched text.
    const size_t start = entry.find("\nExec=") + 6;
    const std::string value = entry.substr(start, entry.find('\n', start) - start);
    std::string command;
    // One pass handles both layers, so a character that came out of an escape is not read again as
    // the start of another. "100%%f" becomes "100%f", whereas a single "%f" vanishes.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char e = value[++i];
            // A character without a meaning of its own stands for itself, so a doubled backslash
            // gives one.
            command += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 's' ? ' ' : e;
        } else if (value[i] == '%' && i + 1 < value.size()) {
            if (value[++i] == '%')
                command += '%';
        } else {
            command += value[i];
        }
    }
    return command;
}

TEST_F(ShortcutTest, ExecRunsAPathWithBlanksAndQuotes)
{
    // Holds what a shell still acts on within double quotes: the dollar sign, backticks, quotes
    // and a backslash. "%f" would be swallowed as a field code unless the launcher doubles its
    // percent sign.
    const std::string folder = Folder / "my tools $HOME `x` \"q\" it's 100%f a\\b";
    fs::create_directories(folder);
    const std::string exe = folder + "/run me.sh";
    // The script writes the path it was started by into ran.txt beside itself, without a line end,
    // so the file can be compared with the executable's path as it is.
    WriteBytes(exe, "#!/bin/sh\nprintf '%s' \"$0\" > \"$(dirname \"$0\")/ran.txt\"\n");
    fs::permissions(exe, fs::perms::owner_all);
    Param.SetExeName(exe);
    ASSERT_TRUE(Param.CreateShortcut(TParameter::CSIDL_STARTUP, "Run"));

    const std::string command = ExecCommand(ReadBytes(Folder / "config/autostart/Run.desktop"));
    // system hands the command to the shell, which has to arrive at exactly one word. With wrong
    // quoting it would look for another program and return a status other than 0.
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    EXPECT_EQ(exe, ReadBytes(folder + "/ran.txt"));
}

} // namespace
