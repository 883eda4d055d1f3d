/*
 * Reads typed settings out of the parameter store and makes them usable. The reads go through
 * ReadOrReset, which turns a failed read into a repaired key, a message and the first-start value.
 * ReadStartupSettings then limits the numbers, but only in the struct it returns: a value that is
 * merely out of range stays in the store as it was. CodePage has its own path, because a missing
 * key there is no error.
 */
#include "config/StartupSettings.h"

#include "config/SettingKeys.h"

#include <algorithm>

namespace {

// Throws for a name that the key table lacks, so each key read through here needs an entry there.
const TSettingKey& Key(const char* name)
{
    const TSettingKey* key = FindSettingKey(name);
    if (!key)
        throw EValueName(Format("Name '%s' is not found in parameters.", name));
    return *key;
}

// A key that is missing or holds a value of the wrong kind is set back to
// its first-start value, which is then used, and what was wrong is kept.
template <class Read, class First>
auto ReadOrReset(TParameter& store, const char* name, TValueKind kind, std::vector<std::string>& resets, Read read,
                 First first)
{
    // Looked up before the try, so that an unknown name reaches the caller as an exception instead
    // of being handled as a bad value.
    const TSettingKey& key = Key(name);
    try {
        return read(name);
    } catch (const Exception& e) {
        // Asked before the write below, which replaces the faulty value that the message is about.
        // The exception's own text serves when the store has no explanation.
        const std::string failure = store.ReadFailure(name, kind);
        resets.push_back(failure.empty() ? e.Message() : failure);
        store.WriteString(key.Name, key.FirstValue);
        return first(key.FirstValue);
    }
}

// Whether the store has a line of that name (names compare as the store
// compares them).
bool HasKey(const TParameter& store, std::string_view name)
{
    // Two names match when they lead to the same table entry, which ignores ASCII case. The name
    // asked for must be in the table: otherwise it gives nullptr, and so would any unknown line.
    // Lines without "=" are skipped.
    for (const std::string& line : store.Lines()) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && FindSettingKey(std::string_view(line).substr(0, eq)) == FindSettingKey(name))
            return true;
    }
    return false;
}

std::optional<TCodePageId> ReadCodePage(TParameter& store, std::vector<std::string>& resets)
{
    const char* const name = "CodePage";
    // Tested before the read, because ReadSettingString would report a missing key in resets.
    if (!HasKey(store, name)) {
        store.WriteString(name, Key(name).FirstValue);
        return std::nullopt;
    }
    const std::string value = ReadSettingString(store, name, resets);
    if (value == Key(name).FirstValue)
        return std::nullopt;
    if (TCodePageId cp{}; CodePage::FromSwitchName(value, cp))
        return cp;
    // The message is UTF-8; a value of other bytes than printable ASCII is
    // not repeated in it.
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    resets.push_back(std::string(name) + " : '" + (printable ? value : std::string("...")) +
                     "' は文字コードの名前ではありません (auto, sjis, utf8, eucjp)");
    store.WriteString(name, Key(name).FirstValue);
    return std::nullopt;
}

} // namespace

int32_t ReadSettingInteger(TParameter& store, const char* name, std::vector<std::string>& resets)
{
    return ReadOrReset(
        store, name, TValueKind::Integer, resets, [&](const char* n) { return store.ReadInteger(n); },
        [](std::string_view first) { return StrToInt(std::string(first)); });
}

bool ReadSettingBool(TParameter& store, const char* name, std::vector<std::string>& resets)
{
    return ReadOrReset(
        store, name, TValueKind::Boolean, resets, [&](const char* n) { return store.ReadBool(n); },
        [](std::string_view first) { return first == "True"; });
}

std::string ReadSettingString(TParameter& store, const char* name, std::vector<std::string>& resets)
{
    return ReadOrReset(
        store, name, TValueKind::String, resets, [&](const char* n) { return store.ReadString(n); },
        [](std::string_view first) { return std::string(first); });
}

TStartupSettings ReadStartupSettings(TParameter& store, std::vector<std::string>& resets)
{
    TStartupSettings s;
    // The reads below run one after the other, so the messages in resets come in the same order.
    auto integer = [&](const char* name) { return ReadSettingInteger(store, name, resets); };
    auto boolean = [&](const char* name) { return ReadSettingBool(store, name, resets); };
    // Below 1 is no size at all: the first-start size; above, the largest.
    auto bounded = [](int32_t value, int32_t first, int32_t largest) {
        // For ClientWidth, 0 gives 693 and 40000 gives 32767.
        return value < 1 ? first : std::min(value, largest);
    };

    s.WindowState = integer("WindowState");
    if (s.WindowState < 0 || s.WindowState > 2)
        s.WindowState = 0;
    s.ClientWidth = bounded(integer("ClientWidth"), 693, MaxClientSize);
    s.ClientHeight = bounded(integer("ClientHeight"), 446, MaxClientSize);
    s.FontName = ReadSettingString(store, "FontName", resets);
    s.FontSize = bounded(integer("FontSize"), 12, MaxFontSize);
    // The table's "[]" is not parsed: the empty style set stands for it.
    s.FontStyle = ReadOrReset(
        store, "FontStyle", TValueKind::FontStyle, resets, [&](const char* n) { return store.ReadFontStyle(n); },
        [](std::string_view) { return TFontStyles(); });
    s.FontColor = integer("FontColor");
    s.WordWrap = boolean("WordWrap");
    s.BinaryOperation = boolean("BinaryOperation");
    s.BCount = integer("BCount");
    if (s.BCount < -1 || s.BCount > 1024)
        s.BCount = 0;
    // Checked before the multiplication, which would overflow.
    const int32_t kilobytes = integer("BSize");
    // 64 gives 65536 bytes; 0 and 300 both give 16384.
    s.BSize = (kilobytes >= 1 && kilobytes <= 256 ? kilobytes : 16) * 1024;
    // Held to the nearest limit rather than set back to the first-start value: -3 gives 0 and 100
    // gives 32.
    s.TabSize = std::clamp(integer("TabSize"), 0, 32);
    s.DefaultExt = boolean("DefaultExt");
    s.MatchCase = boolean("MatchCase");
    s.Indent = boolean("Indent");
    s.EOption = boolean("EOption");
    s.FOption = boolean("FOption");
    s.FindStr = ReadSettingString(store, "FindStr", resets);
    s.FindOption = boolean("FindOption");
    s.CodePage = ReadCodePage(store, resets);
    return s;
}
