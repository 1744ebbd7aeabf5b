/*
 * Checks the record that carries an error code together with a JSON text describing it. setError
 * decides whether a new error is taken and writes the base members; beginDetails then gives a
 * cursor, and each add function returns the cursor for the next member. The text can be compared
 * after an add without closing the object first. Some cases replace the record's resize function
 * to refuse memory, and the last feeds findTextEnd good and broken JSON.
 */
#include "notify/error_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const ErrorSite kSite = {"dir/file.cpp", 42, "qor488config", "zelcaperr_osFault"};
const ErrorSite kNoComponent = {"f.cpp", -7, nullptr, "zelcaperr_memoryFull"};

struct Record {
    ErrorRecord value = freshErrorRecord();
    // The text belongs to the record, so it is released even when an ASSERT leaves the test early.
    ~Record() { releaseText(&value); }
    std::string text() const { return value.text ? value.text : "<none>"; }
    // The buffer's invariant: text, NUL, zeros, marker last.
    bool wellFormedBuffer() const {
        if (!value.text) return value.capacity == 0;
        size_t length = std::strlen(value.text);
        // Starts at the terminator and stops before the last byte, which is the marker's: with a
        // capacity of 512 the marker is at offset 511.
        for (size_t i = length; i + 1 < value.capacity; ++i)
            if (value.text[i] != 0) return false;
        return value.text[value.capacity - 1] == kErrorTextEndMarker && findTextEnd(value.text);
    }
};

// The closing brace is left off so that each test can append its own members and then the brace.
const char kBase[] =
    "{\"error_constant\":\"zelcaperr_osFault\",\"file\":\"dir/file.cpp\",\"line\":42,\"component\":\"qor488config\"";

TEST(ErrorRecord, MergeRuleKeepsTheFirstErrorAndLetsAnErrorReplaceAWarning) {
    struct Case {
        int32_t first, second;
        bool secondTaken;
        int32_t finalCode;
    };
    // Positive codes are warnings and negative ones errors: 5 then 6 stays 5, 5 then -1 becomes
    // -1, and -1 then 3 stays -1.
    const Case cases[] = {{0, 0, false, 0}, {0, 5, true, 5},      {5, 6, false, 5},     {5, 0, false, 5},
                          {5, -1, true, -1}, {-1, -2, false, -1}, {-1, 3, false, -1}};
    for (const Case& c : cases) {
        Record r;
        if (c.first != 0) {
            // Uses the other site, so anything left of the first text would show in the comparison
            // with kBase.
            EXPECT_TRUE(setError(&r.value, c.first, kNoComponent));
        }
        EXPECT_EQ(setError(&r.value, c.second, kSite), c.secondTaken) << c.first << " then " << c.second;
        EXPECT_EQ(r.value.code, c.finalCode);
        if (c.first == 0 && c.second == 0) {
            EXPECT_EQ(r.value.text, nullptr);  // nothing allocated
        }
        if (c.secondTaken) {
            EXPECT_EQ(r.text(), std::string(kBase) + "}");  // only the new error's members
        }
        EXPECT_TRUE(r.wellFormedBuffer());
    }
}

TEST(ErrorRecord, BaseMembersDetailsAndEscaping) {
    Record r;
    ASSERT_TRUE(setError(&r.value, -52008, kSite));
    EXPECT_EQ(r.value.capacity, 512u);
    JsonCursor cursor = addObject(beginDetails(&r.value), "internal_error");
    cursor = addString(cursor, "api", "posix");
    // The largest 32-bit value; printed as signed it would come out as -1.
    cursor = addUnsigned(cursor, "code", 4294967295u);
    // Control characters and 0x7f have to be escaped, while the UTF-8 bytes and the slash pass
    // unchanged.
    cursor = addString(cursor, "string", "tab\t quote\" back\\ \x01 \x7f caf\xc3\xa9 /\r\n");
    endObject(cursor);
    EXPECT_EQ(r.text(), std::string(kBase) +
                            ",\"internal_error\":{\"api\":\"posix\",\"code\":4294967295,"
                            "\"string\":\"tab\\t quote\\\" back\\\\ \\u0001 \\u007f caf\xc3\xa9 /\\r\\n\"}}");
    EXPECT_TRUE(r.wellFormedBuffer());

    Record plain;
    ASSERT_TRUE(setError(&plain.value, -52000, kNoComponent));
    EXPECT_EQ(plain.text(), "{\"error_constant\":\"zelcaperr_memoryFull\",\"file\":\"f.cpp\",\"line\":-7}");
}

TEST(ErrorRecord, TextGrowsByDoublingWhileAMemberDoesNotFit) {
    for (size_t size : {600u, 1500u, 5000u}) {
        Record r;
        ASSERT_TRUE(setError(&r.value, -1, kSite));
        std::string big(size, 'x');
        JsonCursor cursor = addString(beginDetails(&r.value), "big", big.c_str());
        ASSERT_NE(cursor.position, nullptr);
        EXPECT_EQ(r.text(), std::string(kBase) + ",\"big\":\"" + big + "\"}");
        // Two bytes are needed beyond the text, for the NUL and the marker. The base takes 96
        // characters and the member 10 around its value, so a size of 600 needs 708 bytes and gets
        // 1024; 1500 gets 2048 and 5000 gets 8192.
        uint32_t expected = 512;
        while (expected < r.text().size() + 2) expected *= 2;
        EXPECT_EQ(r.value.capacity, expected) << size;
        EXPECT_TRUE(r.wellFormedBuffer());
    }
}

bool refuseToGrow(ErrorRecord* record, uint32_t capacity) {
    // Releasing, shrinking and the first allocation go to the default; only enlarging an existing
    // buffer is refused.
    if (capacity == 0 || capacity <= record->capacity || record->capacity == 0)
        return defaultResizeText(record, capacity);
    return false;
}

TEST(ErrorRecord, RefusedGrowthLeavesAWellFormedObjectAndTheCode) {
    Record r;
    r.value.resizeText = refuseToGrow;
    ASSERT_TRUE(setError(&r.value, -52008, kSite));
    JsonCursor cursor = addString(beginDetails(&r.value), "small", "fits");
    std::string big(700, 'y');
    cursor = addString(cursor, "big", big.c_str());
    EXPECT_EQ(cursor.position, nullptr);
    cursor = addUnsigned(cursor, "after", 1);  // a failed cursor writes nothing
    EXPECT_EQ(r.value.code, -52008);
    // The member that did not fit leaves no trace: the one before it is whole and the object is
    // still closed.
    EXPECT_EQ(r.text(), std::string(kBase) + ",\"small\":\"fits\"}");
    EXPECT_TRUE(r.wellFormedBuffer());
}

bool refuseEverything(ErrorRecord* record, uint32_t capacity) {
    // A capacity of 0 still goes through, as that request frees the text.
    return capacity == 0 ? defaultResizeText(record, 0) : false;
}

TEST(ErrorRecord, NoBufferAtAllStillKeepsTheCode) {
    Record r;
    r.value.resizeText = refuseEverything;
    // True means the code was taken, not that a text could be written.
    EXPECT_TRUE(setError(&r.value, -52000, kSite));
    EXPECT_EQ(r.value.code, -52000);
    EXPECT_EQ(r.value.text, nullptr);
    EXPECT_EQ(beginDetails(&r.value).position, nullptr);
}

TEST(ErrorRecord, EndingMoreObjectsThanWereOpenedEndsTheCursor) {
    Record r;
    ASSERT_TRUE(setError(&r.value, -52008, kSite));
    // The first endObject closes "inner"; the second has only the record's own object left to end,
    // which gives a null position.
    JsonCursor cursor = endObject(endObject(addObject(beginDetails(&r.value), "inner")));
    EXPECT_EQ(cursor.position, nullptr);  // past the outermost brace
    cursor = addString(endObject(cursor), "late", "ignored");
    EXPECT_EQ(cursor.position, nullptr);
    EXPECT_EQ(r.text(), std::string(kBase) + ",\"inner\":{}}");
    EXPECT_TRUE(r.wellFormedBuffer());
}

TEST(ErrorRecord, FindTextEndAcceptsJsonAndRejectsTheRest) {
    struct Case {
        const char* text;
        int end;  // offset of the closing bracket, or -1
    };
    // The text has to begin with a bracket, so a leading space or a bare string is refused, but
    // whatever follows the closing bracket is ignored. Offsets count bytes: the two-byte character
    // in "s" puts its brace at 9.
    const Case cases[] = {
        {"{}", 1},
        {"{ } trailing", 2},
        {"[]", 1},
        {"{\"a\":1,\"b\":[1, -2.5e+3, true, false, null, {\"c\":\"\\u00e9\\n\"}]}", 60},
        {"{\"s\":\"\xc3\xa9\"}", 9},
        {"{", -1},
        {" {}", -1},
        {"{\"a\":1,}", -1},
        {"[1,]", -1},
        {"{\"a\":\"raw\ttab\"}", -1},
        {"{\"a\":\"bad \\q\"}", -1},
        {"{\"a\":\"short \\u12\"}", -1},
        {"{\"a\" 1}", -1},
        {"{\"a\":1.}", -1},
        {"{\"a\":tru}", -1},
        {"\"text\"", -1},
    };
    for (const Case& c : cases) {
        const char* end = findTextEnd(c.text);
        EXPECT_EQ(end ? static_cast<int>(end - c.text) : -1, c.end) << c.text;
    }
    std::string deep(10000, '[');
    EXPECT_EQ(findTextEnd(deep.c_str()), nullptr);  // refused, not a stack overflow
}

}  // namespace
