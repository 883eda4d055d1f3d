// Formatting, integer text conversions and the exception classes the program
// raises. The messages of the lists and the parameter store are fixed English
// texts formatted printf-style, so Format keeps that shape.
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

class TObject {
public:
    virtual ~TObject() = default;
};

// The readable class name of an object, "nil" for none.
std::string ClassNameOf(const TObject* object);

using TNotifyEvent = std::function<void(TObject* Sender)>;

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
// Decimal (or "$"-prefixed hexadecimal) text with optional sign and blanks
// around it; raises EConvertError "'%s' は整数ではありません" otherwise.
int32_t StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, int32_t& value);

// The date and time as the program writes them whatever the system's
// locale: the local time as a Japanese short date and long time,
// "2026/12/21 9:05:03" (the hour without a leading zero).
std::string DateTimeToStr(std::time_t when);

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

class ERangeError : public Exception { using Exception::Exception; };
class EValueName : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };

// Aborts the current command without any message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// The message of a range check: "%d is not within the valid range of %d..%d".
[[noreturn]] void RaiseRangeError(int64_t value, int64_t low, int64_t high);
