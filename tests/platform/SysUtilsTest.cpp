/*
 * Checks the helpers for formatting, number conversion, range errors and dates against exact
 * results. Most tests walk a local table, and SCOPED_TRACE names the row where a message would not
 * show it. The date test changes the time zone of the whole process, so it does this through an
 * object that puts the old zone back at the end of each row.
 */
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

TEST(SysUtilsTest, FormatKeepsPrintfShape)
{
    EXPECT_EQ("5 is not within the valid range of 0..3", Format("%d is not within the valid range of %d..%d", 5, 0, 3));
    EXPECT_EQ("Name 'Top' is not found in parameters.", Format("Name '%s' is not found in parameters.", "Top"));
    EXPECT_EQ("", Format("%s", ""));
    const std::string longText(5000, 'x');
    EXPECT_EQ(longText + "!", Format("%s!", longText.c_str())) << "no fixed buffer cuts the text";
}

TEST(SysUtilsTest, IntToHex)
{
    // Zero asked for in no digits still gives one, and the largest value shows that all 64 bits
    // are converted.
    struct TCase {
        uint64_t value;
        int digits;
        const char* expected;
    } cases[] = {
        {0, 1, "0"},
        {0, 0, "0"},
        {255, 2, "FF"},
        {255, 4, "00FF"},
        {0x4000, 8, "00004000"},
        {0x12345, 2, "12345"}, // digits is a minimum, the value is never cut
        {UINT64_MAX, 1, "FFFFFFFFFFFFFFFF"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.digits) + " digits");
        EXPECT_EQ(c.expected, IntToHex(c.value, c.digits));
    }
}

TEST(SysUtilsTest, StrToIntAcceptsDecimalSignHexAndBlanks)
{
    // The sign stands before the hexadecimal prefix, so "-$10" is minus 16. Eight hexadecimal
    // digits are taken as a bit pattern, which is why "$80000000" is the lowest value and no
    // overflow.
    struct TCase {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"0", 0},
        {"123", 123},
        {"-123", -123},
        {"+7", 7},
        {"007", 7},
        {"  42  ", 42},
        {"\t42", 42},
        {"$FF", 255},
        {"$ff", 255},
        {"-$10", -16},
        {"0x1A", 26},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"$FFFFFFFF", -1}, // the whole 32-bit pattern
        {"$80000000", INT32_MIN},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // No row expects 99, so a call that reports success without storing a number is caught.
        int32_t value = 99;
        EXPECT_TRUE(TryStrToInt(c.text, value));
        EXPECT_EQ(c.expected, value);
        EXPECT_EQ(c.expected, StrToInt(c.text));
    }
}

TEST(SysUtilsTest, StrToIntRejectsGarbageAndOverflow)
{
    // The decimal limits are passed by one on either side, and "$100000000" needs a 33rd bit.
    // Blanks may surround a number but not split it, and a sign after the prefix is refused.
    const char* cases[] = {
        "",     " ",  "abc", "12a", "1 2", "1.5", "2147483648", "-2147483649", "99999999999999999999",
        "$",    "$G", "0x",  "--5", "+-5", "-+5", "$-5",        "$+5",         "0x-5",
        "$100000000", "- 5",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(std::string("'") + text + "'");
        int32_t value = 0;
        EXPECT_FALSE(TryStrToInt(text, value)) << "read as " << value;
        try {
            StrToInt(text);
            ADD_FAILURE() << "no EConvertError";
        } catch (const EConvertError& e) {
            // The message quotes the input just as it was given, blanks included.
            EXPECT_EQ(std::string("'") + text + "' は整数ではありません", e.Message());
        }
    }
}

TEST(SysUtilsTest, RangeErrorMessage)
{
    // 4294967296 is 2 to the 32nd; cut to 32 bits it would print as 0.
    struct TCase {
        int64_t value, low, high;
        const char* expected;
    } cases[] = {
        {5, 0, 3, "5 is not within the valid range of 0..3"},
        {-1, 0, 3, "-1 is not within the valid range of 0..3"},
        {4294967296LL, 0, 0, "4294967296 is not within the valid range of 0..0"},
    };
    for (const TCase& c : cases) {
        try {
            RaiseRangeError(c.value, c.low, c.high);
        } catch (const ERangeError& e) {
            EXPECT_EQ(c.expected, e.Message());
            EXPECT_STREQ(c.expected, e.what());
        }
    }
}

} // namespace

namespace {

// Sets the time zone for one scope and puts the one before back.
class TTimeZone {
public:
    explicit TTimeZone(const char* zone)
    {
        // The value is copied, because the setenv below may invalidate the pointer from getenv.
        if (const char* old = std::getenv("TZ"))
            FOld = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TTimeZone()
    {
        if (FOld)
            ::setenv("TZ", FOld->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which the destructor restores by removing the variable. A
    // variable set to empty text is a different state.
    std::optional<std::string> FOld;
};

} // namespace

// The local time, in the Japanese short date and long time whatever the
// locale: the date's parts padded, the hour not.
TEST(SysUtilsTest, DateTimeToStrWritesTheJapaneseForm)
{
    // POSIX zone strings count westward, so "JST-9" lies nine hours east. The second time is
    // 2026/12/20 15:49:54 in UTC, and nine hours more make it 0:49:54 on the 21st.
    struct TCase {
        const char* name;
        const char* zone;
        std::time_t when;
        const char* expected;
    } cases[] = {
        {"an hour of one digit", "UTC0", 1797814923, "2026/12/21 1:02:03"},
        {"nine hours east crosses the date", "JST-9", 1797781794, "2026/12/21 0:49:54"},
        {"month and day of one digit", "UTC0", 1799186829, "2027/01/05 22:07:09"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one row, so DateTimeToStr has to be called before the loop body ends.
        TTimeZone zone(c.zone);
        EXPECT_EQ(c.expected, DateTimeToStr(c.when));
    }
}
