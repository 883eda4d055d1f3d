// Throughput of the view conversions beside memcpy of the same number of
// bytes in the same run, so that the ratios hold on any machine. Every rate is
// per byte of data (the range), also where the input or output is a longer
// text; the "text" counter gives the rate on the text side.
#include "lists/Representation.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int64_t MiB = 1 << 20;

// splitmix64: fast and fixed, so that every run converts the same bytes.
class TRandom {
public:
    explicit TRandom(uint64_t seed)
        : FState(seed)
    {
    }
    uint64_t Next()
    {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    char Byte(unsigned from, unsigned to) { return static_cast<char>(from + Below(to - from + 1)); }

private:
    uint64_t FState;
};

void AppendAsciiLine(std::string& d, TRandom& rnd)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-=()\t";
    const unsigned words = 3 + rnd.Below(10);
    for (unsigned w = 0; w < words; ++w) {
        const unsigned len = 1 + rnd.Below(9);
        for (unsigned k = 0; k < len; ++k)
            d += Letters[rnd.Below(sizeof Letters - 1)];
        d += rnd.Below(16) == 0 ? '~' : ' ';
    }
    d += "\r\n";
}

// Lead bytes $81..$9F and $E0..$FC, trail bytes $40..$7E and $80..$FC: the
// characters a Shift-JIS text is made of.
void AppendShiftJisLine(std::string& d, TRandom& rnd)
{
    const unsigned chars = 4 + rnd.Below(37);
    for (unsigned k = 0; k < chars; ++k) {
        d += rnd.Below(2) == 0 ? rnd.Byte(0x81, 0x9F) : rnd.Byte(0xE0, 0xFC);
        d += rnd.Below(2) == 0 ? rnd.Byte(0x40, 0x7E) : rnd.Byte(0x80, 0xFC);
    }
    d += "\r\n";
}

void AppendBinaryRun(std::string& d, TRandom& rnd)
{
    const unsigned len = 4 + rnd.Below(61);
    for (unsigned k = 0; k < len; ++k)
        d += static_cast<char>(rnd.Below(256));
}

// About half ASCII text lines, a third Shift-JIS lines and the rest runs of
// random bytes, in a random order.
std::string MixedData(size_t size)
{
    std::string d;
    d.reserve(size + 256);
    TRandom rnd(size);
    while (d.size() < size) {
        const unsigned kind = rnd.Below(10);
        if (kind < 5)
            AppendAsciiLine(d, rnd);
        else if (kind < 8)
            AppendShiftJisLine(d, rnd);
        else
            AppendBinaryRun(d, rnd);
    }
    d.resize(size);
    return d;
}

void CountBytes(benchmark::State& state, size_t dataBytes, size_t textBytes)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dataBytes));
    state.counters["text"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(textBytes),
            benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// Which side of a conversion is the text: the output of a view, or the input
// that is read back to data.
enum class TTextSide { Output, Input };

// Runs convert(input, out) with one output string for all iterations.
template <class Convert>
void RunConversion(benchmark::State& state, const std::string& input, TTextSide side, size_t dataBytes, Convert convert)
{
    std::string out;
    convert(input, out);
    for (auto _ : state) {
        convert(input, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state, dataBytes, side == TTextSide::Output ? out.size() : input.size());
}

void BM_Memcpy(benchmark::State& state)
{
    const std::string data = MixedData(static_cast<size_t>(state.range(0)));
    std::string copy(data.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), data.data(), data.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state, data.size(), data.size());
}

void BM_DataToText(benchmark::State& state)
{
    const std::string data = MixedData(static_cast<size_t>(state.range(0)));
    RunConversion(state, data, TTextSide::Output, data.size(),
        [](const std::string& in, std::string& out) { DataToText(in, false, out); });
}

void BM_DataToCrystal(benchmark::State& state)
{
    const std::string data = MixedData(static_cast<size_t>(state.range(0)));
    RunConversion(state, data, TTextSide::Output, data.size(),
        [](const std::string& in, std::string& out) { DataToCrystal(in, out); });
}

void BM_DataToBinary(benchmark::State& state)
{
    const std::string data = MixedData(static_cast<size_t>(state.range(0)));
    RunConversion(state, data, TTextSide::Output, data.size(),
        [](const std::string& in, std::string& out) { DataToBinary(in, out); });
}

void BM_TextToData(benchmark::State& state)
{
    const std::string data = MixedData(static_cast<size_t>(state.range(0)));
    const std::string text = DataToText(data, false);
    if (TextToData(text, true) != data) {
        state.SkipWithError("the Text view does not read back to the data");
        return;
    }
    RunConversion(state, text, TTextSide::Input, data.size(),
        [](const std::string& in, std::string& out) { TextToData(in, true, out); });
}

void BM_DataToDump(benchmark::State& state)
{
    const std::string data = MixedData(static_cast<size_t>(state.range(0)));
    RunConversion(state, data, TTextSide::Output, data.size(),
        [](const std::string& in, std::string& out) { DataToDump(in, 0, out); });
}

void BM_DumpToData(benchmark::State& state)
{
    const std::string data = MixedData(static_cast<size_t>(state.range(0)));
    const std::string dump = DataToDump(data, 0);
    if (DumpToData(dump) != data) {
        state.SkipWithError("the Dump view does not read back to the data");
        return;
    }
    RunConversion(state, dump, TTextSide::Input, data.size(),
        [](const std::string& in, std::string& out) { DumpToData(in, out); });
}

// One run of lead bytes: every byte pairs with the next, so a rule that looks
// back over the run at each position turns quadratic here.
void BM_IsBinaryData_LeadRun(benchmark::State& state)
{
    const std::string data(static_cast<size_t>(state.range(0)), '\x81');
    bool binary = true;
    for (auto _ : state) {
        binary = IsBinaryData(data);
        benchmark::DoNotOptimize(binary);
    }
    if (binary)
        state.SkipWithError("an even run of lead bytes is all characters, not binary");
    CountBytes(state, data.size(), data.size());
}

void BM_DataToText_LeadRun(benchmark::State& state)
{
    const std::string data(static_cast<size_t>(state.range(0)), '\x81');
    RunConversion(state, data, TTextSide::Output, data.size(),
        [](const std::string& in, std::string& out) { DataToText(in, false, out); });
}

void MixedSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void LeadRunSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(MiB)->Arg(4 * MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Memcpy)->Apply(MixedSizes);
BENCHMARK(BM_DataToText)->Apply(MixedSizes);
BENCHMARK(BM_DataToCrystal)->Apply(MixedSizes);
BENCHMARK(BM_DataToBinary)->Apply(MixedSizes);
BENCHMARK(BM_TextToData)->Apply(MixedSizes);
BENCHMARK(BM_DataToDump)->Apply(MixedSizes);
BENCHMARK(BM_DumpToData)->Apply(MixedSizes);
BENCHMARK(BM_IsBinaryData_LeadRun)->Apply(LeadRunSizes);
BENCHMARK(BM_DataToText_LeadRun)->Apply(LeadRunSizes);
