// qor488cfg check over large hand-made files: the time a check takes per
// section, which must not grow with the file's size.
#include "check/check_findings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// N short sections of one key each, every tenth with a key given twice,
// so that the check has findings to make as well as lookups.
FILE* sectionsFile(long sections) {
    FILE* file = std::tmpfile();
    for (long n = 0; n < sections; ++n) {
        std::fprintf(file, "[S%ld]\nKey=%ld\n", n, n);
        if (n % 10 == 0) std::fprintf(file, "Key=again\n");
    }
    std::rewind(file);
    return file;
}

void BM_CheckSections(benchmark::State& state) {
    FILE* file = sectionsFile(state.range(0));
    IniDocument* doc = iniCreate();
    iniLoadStream(doc, file);
    size_t findings = 0;
    for (auto _ : state) {
        Findings found;
        checkSections(doc, found);
        std::rewind(file);
        checkLayout(file, doc, found);
        findings = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["findings"] = static_cast<double>(findings);
    state.counters["per_section"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    iniFree(doc);
    std::fclose(file);
}
BENCHMARK(BM_CheckSections)->Arg(80000)->Arg(800000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3);

}  // namespace
