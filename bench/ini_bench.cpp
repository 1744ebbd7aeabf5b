// The INI engine against the floor (finding line ends) and, when
// installed, inih and SimpleIni, on the default gpib.ini and on generated
// config-shaped files of 100 KiB, 1 MiB and 10 MiB.
#include "ini/ini.h"
#include "ini/ini_memory.h"
#include "store/default_contents.h"

#include <malloc.h>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#ifdef QOR_BENCH_INIH
#include <ini.h>
#endif
#ifdef QOR_BENCH_SIMPLEINI
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#endif

namespace {

// Every row runs with freed memory kept in the process. With glibc's
// default trimming, whether a freed document goes back to the kernel
// depends on its size (the 10 MiB one does, the 1 MiB one does not), and
// its next iteration then pays a page fault per 4 KiB: that would be
// measured as parse time of only the larger inputs.
const bool keepFreedMemory = [] {
    // As the initializer of a namespace-scope constant this runs before main, so the setting is in
    // place before the first benchmark allocates. 1 << 30 is 1 GiB of free memory at the top of
    // the heap, far more than these inputs leave there.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    return true;
}();

// Appends whole board and device pairs until the text reaches `bytes`, so the result overshoots by
// up to one pair and never ends inside a section. The number in the names keeps sections distinct,
// so a larger file has more sections, not longer ones. PAD stays within 0 to 30: board 30 gets 30,
// board 31 gets 0 again.
std::string generated(size_t bytes) {
    std::string text;
    for (int n = 0; text.size() < bytes; ++n) {
        std::string number = std::to_string(n);
        text += "[GPIB" + number + "]\r\nAUTOPOLL=Yes\r\nBoardName=Board " + number +
                "\r\nBoardType=0x5B\r\nCICPROT=No\r\nCompatibleType=0xFF\r\nEOSchar=10\r\nEOScmp=7-bit\r\n"
                "EOSrd=No\r\nEOSwrt=No\r\nEOT=Yes\r\nHSCableLength=Off\r\nPAD=" + std::to_string(n % 31) +
                "\r\nPPollTime=Default\r\nSAD=None\r\nSC=Yes\r\nSerialNumber=0x0000" + number +
                "\r\nSRE=No\r\nTIMING=500nsec\r\nTMO=10sec\r\n\r\n[DEV" + number +
                "]\r\nConnect=GPIB0\r\nDeviceName=DEV" + number + "\r\nPAD=1\r\nSAD=None\r\nTMO=10sec\r\n\r\n";
    }
    return text;
}

// The first call builds all the texts, whichever index it asks for; callers take their reference
// before the timed loop, so that cost stays out of the figures. The statics live until exit, so
// the reference stays valid. An index outside 0 to 2 gives the 10 MiB text.
const std::string& input(int which) {
    static const std::string defaults(defaultGpibIni().bytes, defaultGpibIni().length);
    static const std::string k100 = generated(100 << 10), m1 = generated(1 << 20), m10 = generated(10 << 20);
    switch (which) {
        case 0: return defaults;
        case 1: return k100;
        case 2: return m1;
        default: return m10;
    }
}

// The input as a stream the engine reads like a file.
FILE* streamOf(const std::string& text) {
    // The stream reads the string's own memory without a copy, so `text` must outlive it and the
    // caller must close it. Casting away const holds only because mode "rb" never writes.
    FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    return stream;
}

void BM_Floor_FindLineEnds(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        size_t lines = 0;
        const char* p = text.data();
        // After the last newline p equals end, so memchr searches zero bytes, returns null and
        // ends the loop.
        const char* end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p)))) ++p, ++lines;
        // Without a visible use of the count the compiler could drop the whole search.
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Floor_FindLineEnds)->DenseRange(0, 3);

// One document takes every load, so creating it and the final free are outside the time, while
// opening and closing the memory stream are inside it.
void BM_Engine_Parse(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    IniDocument* doc = iniCreate();
    for (auto _ : state) {
        FILE* stream = streamOf(text);
        if (iniLoadStream(doc, stream) != 0) state.SkipWithError("load failed");
        std::fclose(stream);
    }
    iniFree(doc);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Engine_Parse)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Heap held by a loaded document: what malloc hands out plus its per-block
// header, per byte of the file.
size_t liveHeap = 0;
// On 64-bit glibc, malloc(20) has 24 usable bytes and is counted as 32 with its header. Null costs
// 0, so failed allocations and freeing null leave the total unchanged.
size_t blockCost(void* block) { return block ? malloc_usable_size(block) + sizeof(size_t) : 0; }
void* countedAlloc(size_t size) {
    void* block = std::malloc(size);
    liveHeap += blockCost(block);
    return block;
}
void* countedRealloc(void* block, size_t size) {
    // The old cost has to be read first, because realloc may free the block. If it fails, the old
    // block is still held and the total stays. When a block shrinks from a cost of 64 to 32, the
    // unsigned difference wraps, and adding it still lowers the total by 32.
    size_t before = blockCost(block);
    void* grown = std::realloc(block, size);
    if (grown) liveHeap += blockCost(grown) - before;
    return grown;
}
void countedFree(void* block) {
    // The size can only be asked for while the block is still allocated, so this comes before the
    // free.
    liveHeap -= blockCost(block);
    std::free(block);
}

void BM_Engine_HeapPerFileByte(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    const IniAllocator counted = {countedAlloc, countedRealloc, countedFree};
    double perByte = 0;
    for (auto _ : state) {
        // The counting functions go in before iniCreate and come out after iniFree, so each block
        // of the document is released through the same set that allocated it.
        iniSetAllocator(&counted);
        liveHeap = 0;
        IniDocument* doc = iniCreate();
        FILE* stream = streamOf(text);
        iniLoadStream(doc, stream);
        std::fclose(stream);
        // Taken while the document is still loaded. A value of 3 for the 1 MiB input would mean
        // about 3 MiB of heap held.
        perByte = static_cast<double>(liveHeap) / text.size();
        iniFree(doc);
        iniSetAllocator(nullptr);
    }
    state.counters["heap_per_file_byte"] = perByte;
}
// One iteration is enough, since the result is a count of bytes and not a time.
BENCHMARK(BM_Engine_HeapPerFileByte)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Engine_GetEveryKey(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    IniDocument* doc = iniCreate();
    FILE* stream = streamOf(text);
    iniLoadStream(doc, stream);
    std::fclose(stream);
    // The names are copied out, so the lookups pass strings that are not the document's own
    // pointers. Collecting them happens before the timing starts.
    std::vector<std::pair<std::string, std::string>> keys;
    for (size_t s = 0; s < doc->sectionCount; ++s)
        for (size_t e = 0; e < doc->sections[s]->entryCount; ++e)
            keys.emplace_back(doc->sections[s]->name, doc->sections[s]->entries[e].key);
    for (auto _ : state) {
        // One iteration asks for each collected key once, in document order, so items per second
        // below means lookups per second.
        for (const auto& key : keys) {
            const char* out;
            benchmark::DoNotOptimize(iniGetString(doc, key.first.c_str(), key.second.c_str(), &out));
        }
    }
    iniFree(doc);
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_Engine_GetEveryKey)->DenseRange(0, 2);

void BM_Engine_Write(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    IniDocument* doc = iniCreate();
    FILE* stream = streamOf(text);
    iniLoadStream(doc, stream);
    std::fclose(stream);
    // Twice the input plus 4096 bytes leaves room for output longer than the text read. The buffer
    // is allocated once, and each iteration writes it again from the start.
    std::vector<char> sink(text.size() * 2 + 4096);
    for (auto _ : state) {
        FILE* out = fmemopen(sink.data(), sink.size(), "wb");
        if (iniWriteStream(doc, out) != 0) state.SkipWithError("write failed");
        // Closing flushes what stdio still buffers, so it belongs inside the timed loop.
        std::fclose(out);
    }
    iniFree(doc);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Engine_Write)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Engine_SaveDefault(benchmark::State& state) {
    IniDocument* doc = iniCreate();
    FILE* stream = streamOf(input(0));
    iniLoadStream(doc, stream);
    std::fclose(stream);
    std::string path = "/tmp/qor488-bench-gpib.ini";
    // Argument 0 clears the one flag; argument 1 saves with the options the document already has.
    // The difference between the rows is the cost of the safe replacement on the file system that
    // holds /tmp.
    if (state.range(0) == 0) doc->writeOptions &= ~IniSafeReplace;  // direct write, no flush
    for (auto _ : state)
        if (iniSaveFile(doc, path.c_str()) != 0) state.SkipWithError("save failed");
    std::remove(path.c_str());
    iniFree(doc);
}
BENCHMARK(BM_Engine_SaveDefault)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef QOR_BENCH_INIH
// inih takes a nonzero return as success; 0 would be reported as an error.
int storeNothing(void*, const char*, const char*, const char*) { return 1; }
// The newline between section and name keeps pairs such as "AB" + "C" and "A" + "BC" apart, as
// neither part can contain one in a parser that reads by lines. A repeated key overwrites the
// earlier value.
int storeInMap(void* user, const char* section, const char* name, const char* value) {
    (*static_cast<std::unordered_map<std::string, std::string>*>(user))[std::string(section) + "\n" + name] = value;
    return 1;
}

void BM_Inih_NoStore(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ini_parse_string(text.c_str(), storeNothing, nullptr));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Inih_NoStore)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_Inih_Map(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The map is built and destroyed within each iteration, so both are part of the time.
        std::unordered_map<std::string, std::string> map;
        ini_parse_string(text.c_str(), storeInMap, &map);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Inih_Map)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif

#ifdef QOR_BENCH_SIMPLEINI
void BM_SimpleIni_Parse(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new object per iteration puts construction and destruction inside the time, unlike the
        // engine's parse row, which reuses its document.
        CSimpleIniA ini;
        benchmark::DoNotOptimize(ini.LoadData(text.data(), text.size()));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SimpleIni_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_SimpleIni_Write(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    CSimpleIniA ini;
    ini.LoadData(text.data(), text.size());
    for (auto _ : state) {
        // A new string each time makes every save start empty, with the string's growth included
        // in the time.
        std::string out;
        ini.Save(out);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SimpleIni_Write)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
