/*
 * Measures how fast a received record becomes display text, with a plain memcpy of the longest
 * record as a yardstick. MakeRecord builds the input before each timed loop, so only the
 * formatting or copying is timed. The two fixed benchmarks register themselves through macros,
 * while main registers one more for each text unit copier found at run time.
 */
#include "net/ReceivedRecord.h"
#include "net/TextUnits.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The alice/hello record of 52 bytes, or 100000 bytes with no NUL code unit (the longest
// display text: the second text shows twice).
std::vector<unsigned char> MakeRecord(std::size_t size) {
    // The zero fill also supplies the high byte of each ASCII unit and the NULs behind both texts:
    // the second fills bytes 40 to 49, leaving 50 and 51 as its end.
    std::vector<unsigned char> record(size, 0);
    if (size == 52) {
        const char16_t* first = u"alice";
        const char16_t* second = u"hello";
        for (int i = 0; i < 5; ++i) {
            record[2 * i] = static_cast<unsigned char>(first[i]);
            record[40 + 2 * i] = static_cast<unsigned char>(second[i]);
        }
    } else {
        for (std::size_t i = 0; i < size; ++i) record[i] = static_cast<unsigned char>('a' + i % 26);
    }
    return record;
}

void BM_FormatReceivedRecord(benchmark::State& state) {
    const auto record = MakeRecord(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The text is built and destroyed in each pass, so its storage counts in the time, unlike
        // the buffers of the copy benchmarks.
        auto text = FormatReceivedRecord(record.data(), record.size());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FormatReceivedRecord)->Arg(52)->Arg(100000);

void BM_Memcpy(benchmark::State& state) {
    const auto record = MakeRecord(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> copy(record.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), record.data(), record.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Memcpy)->Arg(100000);

// Each copy of text units this processor can run, over the 50000 units of the longest record;
// the display text uses the fastest.
void BM_CopyTextUnits(benchmark::State& state, CopyTextUnitsFn copy) {
    const auto record = MakeRecord(100000);
    std::u16string out(record.size() / 2, u'\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy(record.data(), out.size(), out.data()));
        benchmark::ClobberMemory();
    }
    // Counts input bytes, two for each of the 50000 units.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100000);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before RunSpecifiedBenchmarks, which runs only what is registered by then.
    for (const TextUnitCopier& copier : AvailableTextUnitCopiers())
        benchmark::RegisterBenchmark((std::string("BM_CopyTextUnits/") + copier.name).c_str(),
                                     BM_CopyTextUnits, copier.copy);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
