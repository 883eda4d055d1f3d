/*
 * Keeps settings as an ordered list of text lines and serves them by name, turning stored text
 * into strings, integers, Booleans and font styles and back. Open settles the path and calls Load,
 * which replaces the list; reads and writes then touch memory alone, and a change reaches the disk
 * through Save. Typed reads go through ReadString and typed writes through WriteString, and both
 * find their line with IndexOfName, so the rules for names and empty values sit there. The
 * shortcut methods stand apart from the list: they build a path from the folder number and name,
 * then write or remove a desktop entry file.
 */
#include "config/Param.h"

#include "platform/CodePage.h"
#include "platform/FileUtils.h"
#include "platform/Stream.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by TFontStyle, so the order must follow the enum. These are also the words stored in the
// file, and ReadFontStyle searches for them as substrings, which works because none of them is
// contained in another.
const char* const StyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

char FoldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Letter case is folded only in single-byte characters: the trail byte of a
// double-byte character may be an ASCII letter ("ア" is 0x83 0x41, "ッ" is
// 0x83 0x62), and folding it would make different Japanese names equal.
bool SameName(std::string_view a, std::string_view b)
{
    // Folding keeps the length, so names of different length cannot match; the equal size also
    // lets the loop index b by positions checked only against a.
    if (a.size() != b.size())
        return false;
    size_t i = 0;
    while (i < a.size()) {
        const auto c = static_cast<unsigned char>(a[i]);
        // A lead byte at the very end, or one without a valid trail byte, falls to the single-byte
        // branch. The bytes 0x83 0x41 and 0x83 0x61 therefore differ, while "TabSize" and
        // "TABSIZE" are equal.
        if (CodePage::IsLeadByte(c) && i + 1 < a.size() && CodePage::IsTrailByte(static_cast<unsigned char>(a[i + 1]))) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            i += 2;
        } else {
            if (FoldAscii(a[i]) != FoldAscii(b[i]))
                return false;
            ++i;
        }
    }
    return true;
}

// Encodes each code point in one to four bytes, the first carrying the high bits and each later
// one six more. U+3042 takes the three-byte branch and gives 0xE3 0x81 0x82.
std::string Utf8(std::u32string_view text)
{
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// CR LF, a lone CR and a lone LF each end a line; a final line needs no end.
// NUL is an ordinary byte here, so that a damaged file loses nothing more on
// its next save.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Text that ends in a line break yields no extra empty line, so loading and saving again does
    // not make the file grow. Empty lines in between are kept: "a\r\n\r\nb" gives "a", "" and "b".
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF is skipped as one break; stepping by 1 there would leave the LF to produce an
        // empty line after each entry.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::string RunningExecutable()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink adds no terminating NUL, so the string is built from the returned length. A result
    // that fills the buffer may have been cut short and is dropped like a failure; Open then has
    // nothing to derive a path from.
    return n > 0 && static_cast<size_t>(n) < sizeof buf ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and a path without a slash gives an empty
// string, which callers take as no known folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The base name with its extension replaced; a leading dot starts a hidden
// name, not an extension.
std::string IniNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: "/opt/app.v2.bin" becomes "app.v2.ini", while ".app" becomes
    // ".app.ini".
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base + ".ini";
}

// --- launchers -------------------------------------------------------------

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, const char* homeRelative)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    // The fallback needs an absolute HOME too, so the result is either an absolute path or empty,
    // never relative to the current directory.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::string();
    return std::string(home) + "/" + homeRelative;
}

std::string LauncherFolder(int32_t folder)
{
    switch (folder) {
    case TParameter::CSIDL_DESKTOP:
    case TParameter::CSIDL_DESKTOPDIRECTORY:
        return XdgFolder("XDG_DESKTOP_DIR", "Desktop");
    case TParameter::CSIDL_PROGRAMS:
    case TParameter::CSIDL_STARTMENU: {
        const std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
        // An empty base stays empty; appending to it would yield "/applications" at the file
        // system root. The autostart case below follows the same rule.
        return data.empty() ? data : data + "/applications";
    }
    case TParameter::CSIDL_STARTUP: {
        const std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
        return config.empty() ? config : config + "/autostart";
    }
    default:
        return std::string();
    }
}

bool ValidLauncherName(const std::string& name)
{
    // The name becomes a single file name inside the launcher folder, so it must not be able to
    // name another folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
    // non-ASCII names would be refused as control bytes.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Creating and deleting both take their path from here, so the same folder and name lead to the
// same file. An empty result stands for an unknown folder as well as for a refused name.
std::string LauncherPath(int32_t folder, const std::string& name)
{
    const std::string path = LauncherFolder(folder);
    if (path.empty() || !ValidLauncherName(name))
        return std::string();
    return path + (path.back() == '/' ? "" : "/") + name + ".desktop";
}

// The escapes of a desktop entry's string values.
bool EscapeEntryString(std::string_view text, std::string& out)
{
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return false;
            out += c;
        }
    }
    return true;
}

// The program as one quoted argument of Exec: inside the quotes '"', '`', '$'
// and '\' take a backslash, '%' is doubled so that it is no field code, and
// the result is then escaped as any string value.
bool ExecValue(const std::string& program, std::string& out)
{
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    // Escaping comes second, so a backslash added for the quotes is itself doubled: /opt/a$b is
    // first quoted as "/opt/a\$b" and then stored as "/opt/a\\$b".
    return EscapeEntryString(quoted, out);
}

bool LauncherText(const std::string& exeName, const std::string& name, std::string& text)
{
    text = "[Desktop Entry]\nType=Application\nName=";
    if (!EscapeEntryString(name, text))
        return false;
    text += "\nExec=";
    if (!ExecValue(exeName, text))
        return false;
    text += '\n';
    const std::string workingFolder = FolderOf(exeName);
    // A program given without a folder gets no Path line.
    if (!workingFolder.empty()) {
        text += "Path=";
        if (!EscapeEntryString(workingFolder, text))
            return false;
        text += '\n';
    }
    return true;
}

bool MakeFolders(const std::string& path)
{
    // Starts at index 1 to pass over the root slash, then creates each prefix in turn: for
    // "/home/u/.config" that is "/home", "/home/u" and, once no slash is left, the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also what mkdir reports when a plain file has that name, so the last word is
    // whether the finished path is a directory.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// --- properties and raw lines ----------------------------------------------

std::string TParameter::FullName() const
{
    if (FDir.empty() || FFileName.empty())
        return std::string();
    return FDir + (FDir.back() == '/' ? "" : "/") + FFileName;
}

// A value outside 3 to 18 is ignored and the previous one stays.
void TParameter::SetDigit(int32_t value)
{
    if (value >= 3 && value <= 18)
        FDigit = value;
}

int32_t TParameter::GetCount() const
{
    return static_cast<int32_t>(FLines.size());
}

int32_t TParameter::Add(const std::string& line)
{
    FLines.push_back(line);
    return GetCount() - 1;
}

// The upper bound is inclusive and chosen by the caller: Insert passes the count, so an index
// equal to it appends, while Delete passes one less. On an empty list Delete's bound is -1, which
// no index satisfies.
void TParameter::CheckIndex(int32_t index, int32_t high) const
{
    if (index < 0 || index > high)
        RaiseRangeError(index, 0, high);
}

// The line is stored as given, without the checks of WriteString. It should hold no CR or LF,
// since Load would split it there into several lines.
void TParameter::Insert(int32_t index, const std::string& line)
{
    CheckIndex(index, GetCount());
    FLines.insert(FLines.begin() + index, line);
}

void TParameter::Delete(int32_t index)
{
    CheckIndex(index, GetCount() - 1);
    FLines.erase(FLines.begin() + index);
}

void TParameter::Clear()
{
    FLines.clear();
}

// --- the file --------------------------------------------------------------

void TParameter::Open()
{
    // The executable comes first because the folder and file name are derived from it. Values set
    // beforehand are kept, so a caller can redirect the store by setting Dir or FileName before
    // Open.
    if (FExeName.empty())
        FExeName = RunningExecutable();
    if (FDir.empty())
        FDir = FolderOf(FExeName);
    if (FFileName.empty() && !FExeName.empty())
        FFileName = IniNameOf(FExeName);
    Load();
}

void TParameter::Load()
{
    const std::string name = FullName();
    if (name.empty())
        return;
    // No settings file yet, or a folder in its place: the first-start values.
    const TRegularOpen opened = OpenRegularFd(name);
    // Returning here leaves the lines already in the list untouched, so defaults added before
    // loading survive.
    if (opened.Error == ENOENT || opened.Error == ENOTDIR || S_ISDIR(opened.Type))
        return;
    if (opened.Type != 0)
        throw EFOpenError(Format("ファイル %s は開けません (通常のファイルではありません)", name.c_str()));
    // The file is read and split before the assignment, so an exception on the way leaves the old
    // lines in place.
    FLines = SplitLines(ReadFileBytes(*OpenRegularFile(name, opened)));
}

void TParameter::Save()
{
    const std::string name = FullName();
    if (name.empty())
        return;
    size_t size = 0;
    // Two bytes are added per line for the CR LF, so the text is built without reallocating.
    for (const std::string& line : FLines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : FLines) {
        text += line;
        text += "\r\n";
    }
    SaveFileSafely(name, text);
}

// --- typed reads and writes ------------------------------------------------

int32_t TParameter::IndexOfName(std::string_view name) const
{
    for (size_t i = 0; i < FLines.size(); ++i) {
        const std::string& line = FLines[i];
        const size_t eq = line.find('=');
        // Only the part before the first "=" is compared, so a name that itself contains "=" is
        // not found.
        if (eq != std::string::npos && SameName(std::string_view(line).substr(0, eq), name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::string TParameter::ReadString(std::string_view name) const
{
    const int32_t index = IndexOfName(name);
    std::string value;
    if (index >= 0) {
        const std::string& line = FLines[static_cast<size_t>(index)];
        // IndexOfName returns only lines with "=", so the find succeeds here. With "A=B=C" the
        // value of A is "B=C".
        value = line.substr(line.find('=') + 1);
    }
    // The marker must be tested before emptiness: it stands for a deliberately empty string,
    // whereas an absent line and "Name=" both leave value empty and raise the error.
    if (value.size() == 1 && value[0] == EmptyMarker)
        return std::string();
    if (value.empty())
        throw EValueName(Format("Name '%.*s' is not found in parameters.", static_cast<int>(name.size()), name.data()));
    return value;
}

int32_t TParameter::ReadInteger(std::string_view name) const
{
    return StrToInt(ReadString(name));
}

bool TParameter::ReadBool(std::string_view name) const
{
    const std::string value = ReadString(name);
    // Letter case counts for the value, unlike for the name: "true" raises the error.
    if (value == "True")
        return true;
    if (value == "False")
        return false;
    throw EValueName(Format("Value of %.*s '%s' is not Boolean Type.", static_cast<int>(name.size()), name.data(),
                            value.c_str()));
}

TFontStyles TParameter::ReadFontStyle(std::string_view name) const
{
    const std::string value = ReadString(name);
    TFontStyles styles;
    // Brackets, commas and unknown words are ignored, so "[fsBold,fsItalic]" sets bits 0 and 1 and
    // "[]" sets none.
    for (int style = fsBold; style <= fsStrikeOut; ++style)
        if (value.find(StyleNames[style]) != std::string::npos)
            styles.set(static_cast<size_t>(style));
    return styles;
}

// Repeats the lookup of ReadString without raising, so that the cause can be put into words. The
// String and FontStyle kinds accept whatever non-empty value is stored, hence they fail only on a
// missing or empty one.
std::string TParameter::ReadFailure(std::string_view name, TValueKind kind) const
{
    const int32_t index = IndexOfName(name);
    std::string value;
    if (index >= 0) {
        const std::string& line = FLines[static_cast<size_t>(index)];
        value = line.substr(line.find('=') + 1);
    }
    const std::string key = Utf8(CodePage::ToUnicode(name));
    if (value.empty())
        return key + " : 項目がありません";
    // A stored empty string is shown as '' instead of the raw marker byte, and fails as a Boolean.
    if (value.size() == 1 && value[0] == EmptyMarker)
        value.clear();
    std::string said = key;
    said += " : '";
    said += Utf8(CodePage::ToUnicode(value));
    said += "' ";
    int32_t number = 0;
    if (kind == TValueKind::Integer && !TryStrToInt(value, number))
        return said + "は整数ではありません";
    if (kind == TValueKind::Boolean && value != "True" && value != "False")
        return said + "は True でも False でもありません";
    return {};
}

bool TParameter::WriteString(std::string_view name, std::string_view value)
{
    if (name.find('=') != std::string_view::npos || HasLineBreak(name) || HasLineBreak(value))
        return false;
    std::string line(name);
    line += '=';
    if (value.empty())
        line += EmptyMarker;
    else
        line += value;
    const int32_t index = IndexOfName(name);
    if (index >= 0)
        FLines[static_cast<size_t>(index)] = std::move(line);
    else
        FLines.push_back(std::move(line));
    return true;
}

bool TParameter::WriteInteger(std::string_view name, int32_t value)
{
    return WriteString(name, IntToStr(value));
}

bool TParameter::WriteBool(std::string_view name, bool value)
{
    return WriteString(name, value ? "True" : "False");
}

bool TParameter::WriteFontStyle(std::string_view name, TFontStyles value)
{
    std::string text = "[";
    for (int style = fsBold; style <= fsStrikeOut; ++style) {
        if (!value.test(static_cast<size_t>(style)))
            continue;
        // A length above 1 means that a name already follows the bracket. Bold with underline
        // gives "[fsBold,fsUnderline]"; an empty set gives "[]", which is a value of its own and
        // needs no marker.
        if (text.size() > 1)
            text += ',';
        text += StyleNames[style];
    }
    text += ']';
    return WriteString(name, text);
}

// --- launchers -------------------------------------------------------------

bool TParameter::CreateShortcut(int32_t folder, const std::string& name)
{
    const std::string path = LauncherPath(folder, name);
    std::string text;
    // All the text is ready before the disk is touched, so a refused name or path creates neither
    // folder nor file.
    if (FExeName.empty() || path.empty() || !LauncherText(FExeName, name, text))
        return false;
    // The menu and autostart folders are made when missing, as XDG asks of a
    // writer; a desktop that does not exist is no desktop to put a link on.
    const std::string launcherFolder = FolderOf(path);
    const bool isDesktop = folder == CSIDL_DESKTOP || folder == CSIDL_DESKTOPDIRECTORY;
    struct stat st {};
    if (isDesktop ? ::stat(launcherFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) : !MakeFolders(launcherFolder))
        return false;
    try {
        SaveFileSafely(path, text);
    } catch (const Exception&) {
        return false;
    }
    // File managers trust a desktop launcher only when it is executable.
    if (::stat(path.c_str(), &st) == 0)
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR);
    return true;
}

// Also returns false when no such launcher exists, since unlink then fails.
bool TParameter::DeleteShortcut(int32_t folder, const std::string& name)
{
    const std::string path = LauncherPath(folder, name);
    return !path.empty() && ::unlink(path.c_str()) == 0;
}
