// Every allocation of the engine fails in turn: each operation then reports
// -12 (or its documented "not stored" 0), never crashes, and leaks nothing.
#include "helpers/ini_fixture.h"
#include "ini/ini_memory.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Shared by both hooks and reset by FailingAllocator. At 0 it stays at 0, so after the first
// refusal the later requests fail as well, not just one of them.
long allocationsLeft = -1;  // -1: never fail
int failures = 0;

void* failingAlloc(size_t size) {
    if (allocationsLeft == 0) return ++failures, nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    return std::malloc(size);
}
void* failingRealloc(void* block, size_t size) {
    if (allocationsLeft == 0) return ++failures, nullptr;
    if (allocationsLeft > 0) --allocationsLeft;
    return std::realloc(block, size);
}
const IniAllocator kFailing = {failingAlloc, failingRealloc, std::free};

// Scope guard that installs the failing hooks and takes them off again. Build the document before
// it and do the comparisons after it, or their own allocations count against the allowance.
class FailingAllocator {
public:
    explicit FailingAllocator(long allowed) {
        allocationsLeft = allowed;
        failures = 0;
        iniSetAllocator(&kFailing);
    }
    ~FailingAllocator() {
        iniSetAllocator(nullptr);
        allocationsLeft = -1;
    }
    // Whether any allocation was refused.
    static bool refused() { return failures > 0; }
};

// Holds a split value and a line of 3005 characters, so that joining and the reading of long lines
// are also run with a short allowance.
const std::string kSample =
    std::string("[GPIB0]\r\nAUTOPOLL=Yes\r\nName Line0001=\"ab\"\r\nName Line0002=\"cd\"\r\n[DEV1]\r\nPAD=1\r\n") +
    "long=" + std::string(3000, 'x') + "\r\n";

// Both 0 and 1 allowed allocations must give null, so a block obtained first has to be given back
// when the second is refused.
TEST(IniMemory, CreateFailsCleanly) {
    for (long allowed = 0; allowed < 2; ++allowed) {
        FailingAllocator failing(allowed);
        EXPECT_EQ(iniCreate(), nullptr);
    }
}

TEST(IniMemory, LoadReportsExhaustionAtEverySite) {
    TempFolder folder;
    std::string path = folder.file("sample.ini");
    writeFile(path, kSample);
    // The allowance grows by one until a run meets no refusal. If a load needs five allocations,
    // allowances 0 to 4 are refused somewhere and 5 ends the loop.
    for (long allowed = 0;; ++allowed) {
        IniDocumentPtr doc(iniCreate());
        FILE* stream = std::fopen(path.c_str(), "rb");
        int32_t result;
        bool refused;
        {
            FailingAllocator failing(allowed);
            result = iniLoadStream(doc.get(), stream);
            refused = FailingAllocator::refused();
        }
        std::fclose(stream);
        // A refused lookup index is no failure: lookups fall back to scans.
        ASSERT_TRUE(result == 0 || (refused && result == -12)) << "allocation " << allowed << ": " << result;
        // Result 0 may come with a refusal, so the content is compared with an unrestricted parse
        // in that case too.
        if (result == 0) {
            EXPECT_EQ(dump(doc.get()), dump(parse(kSample).get()));
        }
        if (!refused) break;
    }
}

TEST(IniMemory, PutGetAndSaveReportExhaustion) {
    TempFolder folder;
    std::string path = folder.file("out.ini");
    const std::string big(600, 'b');
    for (long allowed = 0;; ++allowed) {
        auto doc = parse(kSample);
        int32_t put, get, save;
        const char* out = nullptr;
        bool refused;
        {
            FailingAllocator failing(allowed);
            put = iniPutString(doc.get(), "New", "key", big.c_str());
            // After a failed put, get is set to 1 so that the save still runs on the document.
            // After a failed get the save is skipped and counts as 0.
            get = put == 1 ? iniGetString(doc.get(), "New", "key", &out) : 1;
            save = get == 1 ? iniSaveFile(doc.get(), path.c_str()) : 0;
            refused = FailingAllocator::refused();
        }
        bool succeeded = put == 1 && get == 1 && save == 0;
        ASSERT_TRUE(succeeded || (refused && (put == -12 || put == 0 || get == -12 || save == -12)))
            << "allocation " << allowed << ": " << put << " " << get << " " << save;
        if (succeeded) {
            EXPECT_EQ(std::string(out), big);
        }
        // A put that was not stored must not leave the section it was adding behind.
        if (put != 1) {
            EXPECT_EQ(iniFindSection(doc.get(), "New"), nullptr);
        }
        EXPECT_FALSE(fileExists(folder.file("ini$$0.TMP")));
        if (!refused) break;
    }
}

// A heap whose every realloc moves the block, shrinking ones included.
void* movingRealloc(void* block, size_t size) {
    // Resizing first makes the source at least size bytes long, so the copy stays in bounds when a
    // block grows. Allocating the copy while resized is still held guarantees an address other
    // than that one.
    void* resized = std::realloc(block, size);
    if (!resized) return nullptr;
    void* moved = std::malloc(size);
    if (moved) std::memcpy(moved, resized, size);
    std::free(resized);
    return moved;
}
const IniAllocator kMoving = {std::malloc, movingRealloc, std::free};

TEST(IniMemory, ALoadWhoseTrimmedArenaMovesKeepsEveryText) {
    auto expected = dump(parse(kSample).get());
    iniSetAllocator(&kMoving);
    auto doc = parse(kSample);
    // Reset before the first ASSERT, which would leave the test with the moving hooks still
    // installed.
    iniSetAllocator(nullptr);
    ASSERT_TRUE(doc);
    EXPECT_EQ(dump(doc.get()), expected);
    const char* out = nullptr;
    ASSERT_EQ(iniGetString(doc.get(), "DEV1", "PAD", &out), 1);
    EXPECT_STREQ(out, "1");
    ASSERT_EQ(iniGetString(doc.get(), "GPIB0", "Name", &out), 1);
    EXPECT_STREQ(out, "abcd");
}

}  // namespace
