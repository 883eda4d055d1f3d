// The parameter file reader and every typed read of the names it finds.
//
// Input: the file's bytes. The file is read, every name of it read in all
// four types, saved, and read again into another store.
#include "FuzzFiles.h"
#include "FuzzInput.h"

#include "config/Param.h"
#include "platform/FileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// The folder is made on the first call and kept until the process ends, so each input reuses it
// and overwrites in.ini and out.ini.
const std::string& Folder()
{
    static const TFuzzFolder folder("param");
    return folder.Path();
}

// Only a to z change, whatever the locale; bytes above 0x7F pass through.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII letters fold in single-byte characters only; a double-byte
// character (of the line's name) must match byte for byte.
bool SameName(std::string_view lineName, std::string_view name)
{
    if (lineName.size() != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(lineName[i]);
        // In Shift-JIS a trail byte can have the value of an ASCII letter: 0x83 0x61 and 0x83 0x41
        // are different characters, and folding the second byte would make them equal. A lead byte
        // at the end of the name, or without a valid trail byte, is compared as a single byte.
        if (CodePage::IsLeadByte(c) && i + 1 < name.size() &&
            CodePage::IsTrailByte(static_cast<unsigned char>(lineName[i + 1]))) {
            if (lineName.substr(i, 2) != name.substr(i, 2))
                return false;
            // Steps over the trail byte, so that it is not taken for a letter or a lead byte of
            // its own.
            ++i;
        } else if (Upper(lineName[i]) != Upper(name[i])) {
            return false;
        }
    }
    return true;
}

// The value that ReadString must give, or nothing for EValueName.
std::optional<std::string> ReferenceValue(const std::vector<std::string>& lines, std::string_view name)
{
    // The first line whose name matches decides, even when it has no value; later lines of the
    // same name are not consulted. The name ends at the first '=', so "a=b=c" is the name "a" with
    // the value "b=c".
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !SameName(std::string_view(line).substr(0, eq), name))
            continue;
        const std::string value = line.substr(eq + 1);
        // A value that is just the marker stands for an empty string, while nothing at all after
        // the '=' counts as no value.
        if (value == std::string(1, TParameter::EmptyMarker))
            return std::string();
        if (value.empty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// Every typed read of one name as text, the exception's class standing for
// a failure, so that two stores can be compared read by read.
std::string ReadAll(const TParameter& store, std::string_view name)
{
    // Each read has its own try, so a failure in one still lets the others run. A value of 12
    // gives "string 12|integer 12|Boolean EValueName|styles " and then the style bits. An
    // exception of another class is not caught and ends the run.
    std::string result;
    try {
        result += "string " + store.ReadString(name);
    } catch (const EValueName&) {
        result += "string EValueName";
    }
    try {
        result += "|integer " + std::to_string(store.ReadInteger(name));
    } catch (const EValueName&) {
        result += "|integer EValueName";
    } catch (const EConvertError&) {
        result += "|integer EConvertError";
    }
    try {
        result += store.ReadBool(name) ? "|True" : "|False";
    } catch (const EValueName&) {
        result += "|Boolean EValueName";
    }
    try {
        result += "|styles " + store.ReadFontStyle(name).to_string();
    } catch (const EValueName&) {
        result += "|styles EValueName";
    }
    return result;
}

void CheckReads(const TParameter& store, std::string_view name)
{
    const std::optional<std::string> expected = ReferenceValue(store.Lines(), name);
    std::optional<std::string> value;
    // When ReadString throws, value stays without content and equals a reference of nullopt. An
    // empty string that was read is different from that.
    try {
        value = store.ReadString(name);
    } catch (const EValueName&) {
    }
    FuzzRequire(value == expected, "ReadString gives the value of the first line of that name",
                "name " + FuzzHex(name) + "\nvalue: " + (value ? FuzzHex(*value) : "EValueName") +
                    "\nexpected: " + (expected ? FuzzHex(*expected) : "EValueName"));
    // Without a value there is nothing for the typed reads to interpret. Past this point
    // ReadFontStyle is called outside any try, so throwing for a name that has a value would
    // itself end the run.
    if (!value)
        return;
    // Both outcomes are checked: a result must agree with the exact text, and a throw is accepted
    // only for text that is neither word, such as "true".
    try {
        const bool b = store.ReadBool(name);
        FuzzRequire(*value == (b ? "True" : "False"), "ReadBool takes exactly True and False", FuzzHex(*value));
    } catch (const EValueName&) {
        FuzzRequire(*value != "True" && *value != "False", "ReadBool takes exactly True and False", FuzzHex(*value));
    }
    const TFontStyles styles = store.ReadFontStyle(name);
    // The order must follow the bits of TFontStyles, since names[s] is compared with bit s. The
    // search is for a substring, so "fsBold,fsUnderline" sets bits 0 and 2.
    static const char* const names[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
    for (size_t s = 0; s < 4; ++s)
        FuzzRequire(styles.test(s) == (value->find(names[s]) != std::string::npos),
                    "ReadFontStyle finds each style name in the value", FuzzHex(*value));
    // Text that is no integer may throw EConvertError. Otherwise the number is compared after the
    // round trip, not its spelling, which writing may change.
    try {
        const int32_t n = store.ReadInteger(name);
        TParameter written;
        written.WriteInteger("n", n);
        FuzzRequire(written.ReadInteger("n") == n, "an integer read, written and read again stays the same");
    } catch (const EConvertError&) {
    }
}

// A file that cannot be opened becomes a failed check naming its path, instead of an uncaught
// EFOpenError.
std::string ReadBack(const std::string& file)
{
    try {
        return ReadFileBytes(file);
    } catch (const EFOpenError&) {
        FuzzRequire(false, "the saved file can be read", file);
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& folder = Folder();
    {
        // Binary mode keeps CR and LF bytes as given, and truncating drops the previous input. The
        // enclosing block closes the stream, so the bytes are in the file before Load reads it.
        std::ofstream in(folder + "/in.ini", std::ios::binary | std::ios::trunc);
        in.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FuzzRequire(in.good(), "the input file can be written", folder);
    }

    TParameter store;
    store.SetDir(folder);
    store.SetFileName("in.ini");
    store.Load();
    FuzzRequire(store.Lines() == FuzzStoreLines(bytes), "CR LF, CR and LF end the lines of the file");

    // The names are copies, because WriteString changes the store's lines further down. A name may
    // be empty or occur more than once; lines without '=' give none.
    std::vector<std::string> names;
    for (const std::string& line : store.Lines())
        if (const size_t eq = line.find('='); eq != std::string::npos)
            names.push_back(line.substr(0, eq));
    for (const std::string& name : names) {
        CheckReads(store, name);
        std::string upper = name;
        // This folds every byte, trail bytes included, so a double-byte name may turn into a
        // different one. CheckReads still holds, since its reference looks up the changed name by
        // the same rules.
        for (char& c : upper)
            c = Upper(c);
        CheckReads(store, upper);
    }

    store.SetFileName("out.ini");
    store.Save();
    std::string written;
    for (const std::string& line : store.Lines())
        written += line + "\r\n";
    FuzzRequire(ReadBack(folder + "/out.ini") == written, "Save writes every line with CR LF");

    // A separate store, so that its lines can come only from out.ini.
    TParameter again;
    again.SetDir(folder);
    again.SetFileName("out.ini");
    again.Load();
    FuzzRequire(again.Lines() == store.Lines(), "a saved store reads back to the same lines");
    for (const std::string& name : names)
        FuzzRequire(ReadAll(again, name) == ReadAll(store, name), "a saved store reads back to the same values",
                    "name " + FuzzHex(name) + "\nbefore: " + ReadAll(store, name) + "\nafter:  " + ReadAll(again, name));

    // Writing back what was read changes no value and adds no line.
    for (const std::string& name : names) {
        std::string value;
        // Names without a value are skipped, as there is nothing to write back.
        try {
            value = store.ReadString(name);
        } catch (const EValueName&) {
            continue;
        }
        // Taken anew for each name, just before its write. For a repeated name both the read and
        // the write concern its first line, so the count must hold there too. An empty value that
        // came from the marker must read back as empty, not raise EValueName.
        const int32_t count = store.Count();
        FuzzRequire(store.WriteString(name, value), "a name and a value read from one line can be written");
        FuzzRequire(store.Count() == count && store.ReadString(name) == value,
                    "writing the value read rewrites its line in place", "name " + FuzzHex(name));
    }
    return 0;
}
