// apply's reading of a document: a hostile one of many members in one
// object must cost in proportion to its size, as a lab's export does.
#include "core/lab_document.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string manyMembers(int count) {
    std::string text = "{\"schema\": 1, \"boards\": [{\"board\": 0, \"working\": {";
    for (int i = 0; i < count; ++i) text += (i ? ", \"K" : "\"K") + std::to_string(i) + "\": 1";
    return text + "}}]}";
}

void ReadManyMembers(benchmark::State& state) {
    const std::string text = manyMembers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LabDocument document;
        std::string error;
        benchmark::DoNotOptimize(readLabDocument(text, document, error));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ReadManyMembers)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
