// The views of the same Japanese text in each code page, side by side: the
// Text view (the check for notation and the notation itself), the Crystal,
// Dump and Binary views, and the conversion to QString. The text is the
// Japanese man pages of the machine (UTF-8) that Shift-JIS and EUC-JP hold
// whole, joined to at least 4 MiB of UTF-8 and converted with iconv; without
// them, a generated text of kana, kanji and ASCII lines. The same text takes
// fewer bytes in Shift-JIS and EUC-JP: the time of a code page against
// Shift-JIS's is the figure to read.
#include "lists/Representation.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

std::string Iconv(const std::string& text, const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(text.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(text.data());
    size_t srcLeft = text.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || srcLeft != 0)
        return {};
    out.resize(out.size() - dstLeft);
    return out;
}

std::string Gunzip(const std::string& path)
{
    std::string out;
    FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r");
    if (!pipe)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

std::string ManPages()
{
    const std::string folder = "/usr/share/man/ja/man1/";
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::string(e->d_name).size() > 3)
                names.emplace_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) {
        std::string page = Gunzip(folder + name);
        if (!Iconv(page, "EUC-JP", "UTF-8").empty() && !Iconv(page, "CP932", "UTF-8").empty())
            all += page;
        if (all.size() > (1u << 20))
            break;
    }
    return all;
}

std::string Generated()
{
    std::string line, all;
    const char* words[] = {"ファイル", "ディレクトリ", "の内容を", "表示する", " ls -l ", "オプション", "。\n"};
    for (size_t k = 0; all.size() < (1u << 20); ++k)
        all += words[(k * 7 + k / 5) % std::size(words)];
    return all;
}

struct TTexts {
    std::string text[3];
    TTexts()
    {
        std::string utf8 = ManPages();
        if (utf8.size() < (256u << 10))
            utf8 = Generated();
        // The control bytes a few pages hold would end the search for
        // notation at once: the views are measured on text.
        for (char& c : utf8)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
                c = '.';
        std::string joined;
        while (joined.size() < (4u << 20))
            joined += utf8;
        text[static_cast<int>(TCodePageId::Utf8)] = joined;
        text[static_cast<int>(TCodePageId::EucJp)] = Iconv(joined, "EUC-JP", "UTF-8");
        text[static_cast<int>(TCodePageId::ShiftJis)] = Iconv(joined, "CP932", "UTF-8");
    }
};

const std::string& Text(TCodePageId cp)
{
    static const TTexts texts;
    return texts.text[static_cast<int>(cp)];
}

TCodePageId CodePageOf(const benchmark::State& state)
{
    return static_cast<TCodePageId>(state.range(0));
}

void Label(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetLabel(CodePage::DisplayName(CodePageOf(state)));
}

void BM_IsNotationData(benchmark::State& state)
{
    const std::string& s = Text(CodePageOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(IsNotationData(s, false, CodePageOf(state)));
    Label(state, s.size());
}

void BM_Notation(benchmark::State& state)
{
    const std::string& s = Text(CodePageOf(state));
    std::string out;
    for (auto _ : state) {
        DataToNotation(s, false, out, CodePageOf(state));
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, s.size());
}

void BM_Crystal(benchmark::State& state)
{
    const std::string& s = Text(CodePageOf(state));
    std::string out;
    for (auto _ : state) {
        DataToCrystal(s, out, CodePageOf(state));
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, s.size());
}

void BM_Dump(benchmark::State& state)
{
    const std::string& s = Text(CodePageOf(state));
    std::string out;
    for (auto _ : state) {
        DataToDump(s, 0, out, CodePageOf(state));
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, s.size());
}

void BM_Binary(benchmark::State& state)
{
    const std::string& s = Text(CodePageOf(state));
    std::string out;
    for (auto _ : state) {
        DataToBinary(s, out, CodePageOf(state));
        benchmark::DoNotOptimize(out.data());
    }
    Label(state, s.size());
}

void BM_ToQString(benchmark::State& state)
{
    const std::string& s = Text(CodePageOf(state));
    for (auto _ : state) {
        QString q = CodePage::ToQString(CodePageOf(state), s);
        benchmark::DoNotOptimize(q.data());
    }
    Label(state, s.size());
}

// Shift-JIS, UTF-8, EUC-JP.
#define KOBARU_CODE_PAGES Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_IsNotationData)->KOBARU_CODE_PAGES;
BENCHMARK(BM_Notation)->KOBARU_CODE_PAGES;
BENCHMARK(BM_Crystal)->KOBARU_CODE_PAGES;
BENCHMARK(BM_Dump)->KOBARU_CODE_PAGES;
BENCHMARK(BM_Binary)->KOBARU_CODE_PAGES;
BENCHMARK(BM_ToQString)->KOBARU_CODE_PAGES;

} // namespace
