/*
 * Turns numbers, times and object types into text, reads integers from text and raises errors with
 * formatted messages. Format is the base on which the date text and both error messages are built.
 * StrToInt leaves the parsing to TryStrToInt and turns its false into an exception, so the
 * accepted syntax is set in one place.
 */
#include "platform/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cxxabi.h>
#include <cstdlib>
#include <limits>
#include <typeinfo>

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Measuring uses up an argument list, so the first pass runs on a copy and args stays fresh
    // for the second.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string result;
    if (n > 0) {
        result.resize(static_cast<size_t>(n));
        // The size given includes the terminating zero, which lands on the string's own
        // terminator.
        std::vsnprintf(result.data(), result.size() + 1, fmt, args);
    }
    va_end(args);
    return result;
}

std::string IntToStr(int64_t value)
{
    return std::to_string(value);
}

std::string IntToHex(uint64_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    // Runs once even for 0, so 0 with 4 digits becomes "0000". The digits are a minimum: 0x12345
    // with 2 digits stays "12345".
    do {
        s.insert(s.begin(), hex[value & 15]);
        value >>= 4;
    } while (value != 0);
    while (static_cast<int>(s.size()) < digits)
        s.insert(s.begin(), '0');
    return s;
}

bool TryStrToInt(std::string_view text, int32_t& value)
{
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    std::string_view t = text.substr(b, e - b);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    // from_chars reads a sign of its own, which would let "--5" or "$-5" through.
    if (t.empty() || t[0] == '-' || t[0] == '+')
        return false;
    // Parsed in 64 bits so that the range can be checked after the sign is applied: "2147483648"
    // fails, "-2147483648" passes.
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (ec != std::errc() || ptr != t.data() + t.size())
        return false;
    if (negative)
        v = -v;
    // Hexadecimal texts may name the whole 32-bit pattern, as "$FFFFFFFF" for -1.
    if (base == 16 && !negative && v > std::numeric_limits<int32_t>::max() && v <= 0xFFFFFFFFLL)
        v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    // Written only on success, so a failed parse leaves the caller's value as it was.
    value = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(std::string_view text)
{
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(Format("'%.*s' は整数ではありません", static_cast<int>(text.size()), text.data()));
    return v;
}

std::string DateTimeToStr(std::time_t when)
{
    std::tm t {};
    if (!::localtime_r(&when, &t))
        return {};
    return Format("%04d/%02d/%02d %d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

void RaiseRangeError(int64_t value, int64_t low, int64_t high)
{
    throw ERangeError(Format("%lld is not within the valid range of %lld..%lld",
                             static_cast<long long>(value), static_cast<long long>(low),
                             static_cast<long long>(high)));
}

std::string ClassNameOf(const TObject* object)
{
    if (object == nullptr)
        return "nil";
    // TObject has virtual functions, so typeid gives the class of the object itself, not of the
    // pointer.
    const char* mangled = typeid(*object).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : mangled;
    // __cxa_demangle allocates its result with malloc; result holds a copy by now, and free
    // accepts the null of a failed call.
    std::free(name);
    return result;
}
