// A data list used as a queue: small items appended at the end, then taken
// from the front one by one. Both phases should grow linearly with the
// number of items, so the time for 100,000 items should be about ten times
// the time for 10,000. At 1,000,000 items the data outgrows the caches, which
// adds a constant factor of its own.
#include "lists/DataList.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Items of 8 to 64 bytes, cut from one fixed pool of bytes.
class TItemSource {
public:
    TItemSource()
    {
        for (size_t i = 0; i < FPool.size(); ++i)
            FPool[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    TDataBlock Item(int64_t k) const
    {
        const auto start = static_cast<size_t>(k * 13 % 1024);
        const auto size = static_cast<int32_t>(8 + k * 29 % 57);
        return {FPool.data() + start, size};
    }

private:
    std::string FPool = std::string(1024 + 64, '\0');
};

void Fill(TDataList& list, const TItemSource& source, int64_t count)
{
    for (int64_t k = 0; k < count; ++k)
        list.Add(source.Item(k));
}

void BM_AppendItems(benchmark::State& state)
{
    const TItemSource source;
    const int64_t count = state.range(0);
    for (auto _ : state) {
        TDataList list;
        Fill(list, source, count);
        benchmark::DoNotOptimize(list.Data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DeleteFront(benchmark::State& state)
{
    const TItemSource source;
    const int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TDataList list;
        Fill(list, source, count);
        state.ResumeTiming();
        while (list.Count() > 0)
            list.Delete(0);
        benchmark::DoNotOptimize(list.Data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Sort of random items (both lists rebuild once after the exchanges are
// played on an index table).
void BM_Sort(benchmark::State& state)
{
    const TItemSource source;
    const int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TDataList list;
        Fill(list, source, count);
        state.ResumeTiming();
        list.Sort(true);
        benchmark::DoNotOptimize(list.Data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// DeleteOverlapping of items of which every second one repeats an earlier one.
void BM_DeleteOverlapping(benchmark::State& state)
{
    const TItemSource source;
    const int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TDataList list;
        Fill(list, source, count / 2);
        Fill(list, source, count - count / 2);
        state.ResumeTiming();
        benchmark::DoNotOptimize(list.DeleteOverlapping());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_Sort)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteOverlapping)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendItems)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteFront)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
