// The search routines against the C library on texts of 1 MiB and 64 MiB
// whose only match is the last place the search reaches: the end of the text
// for a forward search, its start for a backward one. The patterns begin and
// end with bytes that are common in the text, so candidates are frequent and
// the checks of them count too.
#include "search/ToolBox.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr size_t MiB = size_t{1} << 20;

// Lines of mixed-case words with no 'z' or 'Z', and one 'x' each.
std::string MakeText(size_t bytes)
{
    static const char* const words[] = {"the",  "The",   "quick", "brown", "jumps",  "over", "dog",  "Time",
                                        "take", "tame",  "line",  "file",  "edit",   "Search", "text", "block",
                                        "print", "page", "Kobaru", "editor", "tree", "tone"};
    constexpr size_t wordCount = sizeof words / sizeof words[0];
    std::string text;
    text.reserve(bytes + 128);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    while (text.size() < bytes) {
        const uint32_t wordsInLine = 6 + next() % 8, xAt = next() % wordsInLine;
        for (uint32_t w = 0; w < wordsInLine; ++w) {
            text += words[next() % wordCount];
            text += w == xAt ? " x " : " ";
        }
        text += "\n";
    }
    text.resize(bytes);
    return text;
}

std::string PatternOf(int64_t length)
{
    switch (length) {
    case 1:
        return "z";
    case 4:
        return "tzke";
    default:
        return "the quick brozn ";
    }
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

struct TCase {
    std::string text, pattern;
};

// The pattern in lower case at the end (forward) or at the start (backward).
TCase MakeCase(const benchmark::State& state, bool forward)
{
    TCase c;
    c.pattern = PatternOf(state.range(1));
    const std::string body = MakeText(static_cast<size_t>(state.range(0)) * MiB - c.pattern.size());
    c.text = forward ? body + c.pattern : c.pattern + body;
    return c;
}

void Report(benchmark::State& state, const TCase& c, bool found)
{
    if (!found)
        state.SkipWithError("the pattern was not found");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.text.size()));
}

using TSearchFrom = int64_t (*)(std::string_view, std::string_view, int64_t, bool);
using TReplaceAll = int64_t (*)(std::string&, std::string_view, std::string_view, bool);

// A routine searching forward from the text's start for the pattern at its end.
void SearchForward(benchmark::State& state, TSearchFrom search, bool matchCase)
{
    const TCase c = MakeCase(state, true);
    const std::string pattern = matchCase ? c.pattern : Upper(c.pattern);
    int64_t hit = 0;
    for (auto _ : state) {
        hit = search(pattern, c.text, 1, matchCase);
        benchmark::DoNotOptimize(hit);
    }
    Report(state, c, hit == static_cast<int64_t>(c.text.size() - c.pattern.size()) + 1);
}

// A routine searching back from the text's end for the pattern at its start.
void SearchBackward(benchmark::State& state, TSearchFrom searchBack, bool matchCase)
{
    const TCase c = MakeCase(state, false);
    const std::string pattern = matchCase ? c.pattern : Upper(c.pattern);
    const auto start = static_cast<int64_t>(c.text.size()) + 1;
    int64_t hit = 0;
    for (auto _ : state) {
        hit = searchBack(pattern, c.text, start, matchCase);
        benchmark::DoNotOptimize(hit);
    }
    Report(state, c, hit == 1);
}

// A routine replacing the one 'x' of every line; the copy of the text that
// each run starts from is not timed.
void ReplaceEveryX(benchmark::State& state, TReplaceAll replaceAll, const char* replacement, bool matchCase)
{
    const std::string source = MakeText(static_cast<size_t>(state.range(0)) * MiB);
    int64_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = source;
        state.ResumeTiming();
        count = replaceAll(text, "x", replacement, matchCase);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["replaced"] = static_cast<double>(count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

void BM_StrSearchFrom(benchmark::State& state, bool matchCase)
{
    SearchForward(state, StrSearchFrom, matchCase);
}

void BM_memmem(benchmark::State& state)
{
    const TCase c = MakeCase(state, true);
    const void* hit = nullptr;
    for (auto _ : state) {
        hit = memmem(c.text.data(), c.text.size(), c.pattern.data(), c.pattern.size());
        benchmark::DoNotOptimize(hit);
    }
    Report(state, c, hit == c.text.data() + c.text.size() - c.pattern.size());
}

void BM_StrSearchBackFrom(benchmark::State& state, bool matchCase)
{
    SearchBackward(state, StrSearchBackFrom, matchCase);
}

// The plain way backwards: memrchr for the first byte, then compare the rest.
const char* ReverseScan(const std::string& text, const std::string& pattern)
{
    const char* s = text.data();
    const size_t m = pattern.size();
    for (size_t end = text.size() - m + 1; end > 0;) {
        const auto* hit = static_cast<const char*>(memrchr(s, pattern[0], end));
        if (!hit)
            return nullptr;
        if (std::memcmp(hit + 1, pattern.data() + 1, m - 1) == 0)
            return hit;
        end = static_cast<size_t>(hit - s);
    }
    return nullptr;
}

void BM_memrchrScan(benchmark::State& state)
{
    const TCase c = MakeCase(state, false);
    const char* hit = nullptr;
    for (auto _ : state) {
        hit = ReverseScan(c.text, c.pattern);
        benchmark::DoNotOptimize(hit);
    }
    Report(state, c, hit == c.text.data());
}

void BM_StrReplaceAll(benchmark::State& state, const char* replacement, bool matchCase)
{
    ReplaceEveryX(state, StrReplaceAll, replacement, matchCase);
}

// The editor's searches, which accept only hits that begin and end with a
// character, on the same texts.
void BM_CharSearchFrom(benchmark::State& state, bool matchCase)
{
    SearchForward(state, CharSearchFrom, matchCase);
}

void BM_CharSearchBackFrom(benchmark::State& state, bool matchCase)
{
    SearchBackward(state, CharSearchBackFrom, matchCase);
}

void BM_CharReplaceAll(benchmark::State& state, const char* replacement, bool matchCase)
{
    ReplaceEveryX(state, CharReplaceAll, replacement, matchCase);
}

// Katakana A ("\x83\x41") over and over, with one letter A at the end (or
// the start): every second byte is a candidate that the character rule
// turns down, the worst a real text can do to the character searches.
std::string KatakanaText(size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    while (text.size() + 2 < bytes)
        text += "\x83\x41";
    return text;
}

void BM_CharSearchFromTrailCandidates(benchmark::State& state, bool matchCase)
{
    const std::string text = KatakanaText(static_cast<size_t>(state.range(0)) * MiB) + "A";
    const std::string pattern = matchCase ? "A" : "a";
    int64_t hit = 0;
    for (auto _ : state) {
        hit = CharSearchFrom(pattern, text, 1, matchCase);
        benchmark::DoNotOptimize(hit);
    }
    if (hit != static_cast<int64_t>(text.size()))
        state.SkipWithError("the letter was not found");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_CharSearchBackFromTrailCandidates(benchmark::State& state, bool matchCase)
{
    std::string text = KatakanaText(static_cast<size_t>(state.range(0)) * MiB);
    text.insert(text.begin(), 'A');
    const std::string pattern = matchCase ? "A" : "a";
    int64_t hit = 0;
    for (auto _ : state) {
        hit = CharSearchBackFrom(pattern, text, static_cast<int64_t>(text.size()) + 1, matchCase);
        benchmark::DoNotOptimize(hit);
    }
    if (hit != 1)
        state.SkipWithError("the letter was not found");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_CharReplaceAllTrailCandidates(benchmark::State& state)
{
    const std::string source = KatakanaText(static_cast<size_t>(state.range(0)) * MiB) + "A";
    int64_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = source;
        state.ResumeTiming();
        count = CharReplaceAll(text, "A", "B", true);
        benchmark::DoNotOptimize(text.data());
    }
    if (count != 1)
        state.SkipWithError("not one replacement");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

// ---------------------------------------------------------------------------
// Backward searches on binary data: random bytes, where lead and second bytes
// of double-byte characters are everywhere, and the start of a shared library,
// a third of it zero bytes. The pattern stands at the text's start: an ELF
// header's first bytes, or bytes that begin with a run of zeros, which the
// library's zero runs turn into candidates again and again.

enum TBinaryKind { RandomBytes, SharedLibrary };

std::string BinaryBody(TBinaryKind kind, size_t bytes)
{
    if (kind == RandomBytes) {
        std::mt19937 rng(7);
        std::string body(bytes, '\0');
        for (char& c : body)
            c = static_cast<char>(rng());
        return body;
    }
    std::ifstream in("/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6", std::ios::binary);
    std::string body(std::istreambuf_iterator<char>(in), {});
    body.resize(std::min(body.size(), bytes));
    return body;
}

std::string BinaryPattern(int64_t kind)
{
    static const std::string elf("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16);
    static const std::string zeros("\0\0\0\0\0\0\0\0" "Kob\x83\x41ru", 16);
    switch (kind) {
    case 0:
        return elf.substr(0, 4);
    case 1:
        return elf;
    default:
        return zeros;
    }
}

// The rightmost hit at or before the text's end, from every routine the same
// unless a byte-wise hit begins on a second byte: the editor's search then
// goes on further back.
void BackwardOnBinary(benchmark::State& state, TSearchFrom searchBack, bool matchCase)
{
    const std::string pattern = BinaryPattern(state.range(1));
    const std::string body = BinaryBody(static_cast<TBinaryKind>(state.range(0)), MiB - pattern.size());
    if (body.size() + pattern.size() != MiB) {
        state.SkipWithError("no shared library to read");
        return;
    }
    const std::string text = pattern + body;
    const auto start = static_cast<int64_t>(text.size()) + 1;
    int64_t hit = 0;
    for (auto _ : state) {
        hit = searchBack ? searchBack(pattern, text, start, matchCase) : [&] {
            const char* h = ReverseScan(text, pattern);
            return h ? h - text.data() + 1 : int64_t{0};
        }();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit"] = static_cast<double>(hit);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BinaryArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kind", "pattern"});
    for (const int64_t kind : {RandomBytes, SharedLibrary})
        for (const int64_t pattern : {0, 1, 2})
            b->Args({kind, pattern});
    b->Unit(benchmark::kMicrosecond);
}

void SearchArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"MiB", "m"});
    for (const int64_t size : {1, 64})
        for (const int64_t length : {1, 4, 16})
            b->Args({size, length});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_memmem)->Apply(SearchArgs);
BENCHMARK_CAPTURE(BM_StrSearchFrom, Case, true)->Apply(SearchArgs);
BENCHMARK_CAPTURE(BM_StrSearchFrom, NoCase, false)->Apply(SearchArgs);
BENCHMARK(BM_memrchrScan)->Apply(SearchArgs);
BENCHMARK_CAPTURE(BM_StrSearchBackFrom, Case, true)->Apply(SearchArgs);
BENCHMARK_CAPTURE(BM_StrSearchBackFrom, NoCase, false)->Apply(SearchArgs);
// "y" fits in the text's own buffer, "ks" makes the text grow.
BENCHMARK_CAPTURE(BM_StrReplaceAll, Case_x_by_y, "y", true)->Arg(64)->ArgName("MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StrReplaceAll, Case_x_by_ks, "ks", true)->Arg(64)->ArgName("MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StrReplaceAll, NoCase_x_by_y, "y", false)->Arg(64)->ArgName("MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StrReplaceAll, NoCase_x_by_ks, "ks", false)->Arg(64)->ArgName("MiB")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_CharSearchFrom, Case, true)->Apply(SearchArgs);
BENCHMARK_CAPTURE(BM_CharSearchFrom, NoCase, false)->Apply(SearchArgs);
BENCHMARK_CAPTURE(BM_CharSearchBackFrom, Case, true)->Apply(SearchArgs);
BENCHMARK_CAPTURE(BM_CharSearchBackFrom, NoCase, false)->Apply(SearchArgs);
BENCHMARK_CAPTURE(BM_CharReplaceAll, Case_x_by_y, "y", true)->Arg(64)->ArgName("MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharReplaceAll, Case_x_by_ks, "ks", true)->Arg(64)->ArgName("MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharReplaceAll, NoCase_x_by_y, "y", false)->Arg(64)->ArgName("MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CharSearchFromTrailCandidates, Case, true)->Arg(1)->ArgName("MiB")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharSearchFromTrailCandidates, NoCase, false)->Arg(1)->ArgName("MiB")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharSearchBackFromTrailCandidates, Case, true)->Arg(1)->ArgName("MiB")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharSearchBackFromTrailCandidates, NoCase, false)->Arg(1)->ArgName("MiB")->Unit(benchmark::kMicrosecond);
// kind: 0 random bytes, 1 shared library; pattern: 0 "\x7fELF", 1 the ELF
// header's 16 bytes, 2 eight zeros and eight more bytes.
BENCHMARK_CAPTURE(BackwardOnBinary, memrchrScan, nullptr, true)->Apply(BinaryArgs);
BENCHMARK_CAPTURE(BackwardOnBinary, StrSearchBackFrom_Case, StrSearchBackFrom, true)->Apply(BinaryArgs);
BENCHMARK_CAPTURE(BackwardOnBinary, CharSearchBackFrom_Case, CharSearchBackFrom, true)->Apply(BinaryArgs);
BENCHMARK_CAPTURE(BackwardOnBinary, CharSearchBackFrom_NoCase, CharSearchBackFrom, false)->Apply(BinaryArgs);
BENCHMARK(BM_CharReplaceAllTrailCandidates)->Arg(1)->ArgName("MiB")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
