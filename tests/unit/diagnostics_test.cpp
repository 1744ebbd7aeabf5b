// The failure detail of each thread and the diagnostic handler, through
// the exports as a caller sees them.
#include "platform/plat_failure.h"
#include "platform/plat_log.h"
#include "qor488config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The returned length is that of the whole detail, even when the buffer cuts it, so comparing it
// with strlen also fails if a detail ever outgrows the 1024 bytes.
std::string lastFailure() {
    char text[1024];
    uint32_t length = qor488config_GetLastFailureText(text, sizeof text);
    EXPECT_EQ(length, std::strlen(text));
    return text;
}

// A failure the library names only by its status: a null record.
void failWithoutLogLine() {
    // Must start at 0: a call handed a failing status is skipped and would leave no failure of its
    // own.
    int32_t status = 0;
    qor488config_LoadBoard(0, QOR488CONFIG_SELECT_WORKING, nullptr, &status);
    ASSERT_EQ(status, QOR488CONFIG_ERROR_NULL_POINTER);
}

// Empties this thread's detail through a call that succeeds: the current version, given as both
// ends of the wanted range, is always served.
void succeed() {
    int32_t status = 0;
    PlatVersion current = {QOR488CONFIG_VERSION};
    nQOR488CONFIG_QOR4882::compareVersion(current, current, status, "test");
    ASSERT_EQ(status, 0);
}

struct Collected {
    std::vector<std::string> lines;
};

// Copies the line into a string, so the pointer need only hold for the call. It takes no lock and
// relies on the library to call the handler from one thread at a time.
void collect(void* context, const char* line) { static_cast<Collected*>(context)->lines.push_back(line); }

class DiagnosticsUnitTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone. Without it a later line could reach a Collected
    // that no longer exists.
    void TearDown() override { qor488config_SetDiagnosticHandler(nullptr, nullptr); }
};

TEST_F(DiagnosticsUnitTest, AFailureWithoutALogLineNamesTheExportAndItsStatus) {
    failWithoutLogLine();
    EXPECT_EQ(lastFailure(), "qor488config_LoadBoard failed with status -50004: a required argument is missing "
                             "(null pointer or a count of 0)");
    succeed();
    EXPECT_EQ(lastFailure(), "");
    // With no buffer the call only tells the length, here 0 because the success emptied the
    // detail.
    EXPECT_EQ(qor488config_GetLastFailureText(nullptr, 0), 0u);
}

TEST_F(DiagnosticsUnitTest, ACallSkippedByTheStatusChainKeepsTheFailureThatStoppedIt) {
    failWithoutLogLine();
    std::string first = lastFailure();
    // Already failing on entry, so the two calls that take it do nothing and must not touch the
    // detail.
    int32_t status = QOR488CONFIG_ERROR_NULL_POINTER;
    qor488config_CommitChanges(&status);
    qor488config_GetConfiguredInterfaces(nullptr, &status);
    qor488config_UnlockQor488Config();
    // A status of its own, at 0, so this call really runs. Unlike compareVersion in succeed(), its
    // success leaves the detail alone.
    int32_t ignored = 0;
    nQOR488CONFIG_QOR4882::getCurrentVersion(ignored);
    EXPECT_EQ(lastFailure(), first);
}

TEST_F(DiagnosticsUnitTest, TheTextIsCutToTheBufferAndItsWholeLengthReturned) {
    failWithoutLogLine();
    std::string whole = lastFailure();
    char small[8];
    // Filled with a byte other than 0, so the terminator found below must come from the call: 8
    // bytes hold "qor488c" and a NUL.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(qor488config_GetLastFailureText(small, sizeof small), whole.size());
    EXPECT_EQ(std::string(small), whole.substr(0, 7));
    char one[1] = {'x'};
    EXPECT_EQ(qor488config_GetLastFailureText(one, 1), whole.size());
    EXPECT_EQ(one[0], 0);
    // A null buffer is not written to, whatever size is claimed for it.
    EXPECT_EQ(qor488config_GetLastFailureText(nullptr, 100), whole.size());
}

TEST_F(DiagnosticsUnitTest, EachThreadHasItsOwn) {
    failWithoutLogLine();
    // Tells an empty detail apart from a thread that never stored its result.
    std::string seen = "unset";
    std::thread other([&] { seen = lastFailure(); });
    other.join();
    EXPECT_EQ(seen, "");
    EXPECT_NE(lastFailure(), "");
}

// The first line of a failing call is its cause; later ones are about the
// consequences. Calls made by an export do not end the outer call.
TEST_F(DiagnosticsUnitTest, TheFirstLineOfTheOutermostCallIsTheDetail) {
    Collected collected;
    qor488config_SetDiagnosticHandler(collect, &collected);
    {
        PlatFailureScope outer;
        platLogEvent("store", "", 10, "", "%s: the cause\n", "/some/gpib.ini");
        {
            PlatFailureScope inner;
            platLogEvent("store", "", 10, "", "a consequence\n");
            // The inner scope ends with status 0, yet the outer call's detail survives: only the
            // outermost scope decides.
            inner.end(0, "inner");
        }
        // A line was logged inside the scope, so the detail is that line and not a text made from
        // the name and status given here.
        outer.end(-1, "outer");
    }
    // The detail carries neither the "[store] " prefix nor the newline, while the handler gets the
    // prefix and both lines.
    EXPECT_EQ(lastFailure(), "/some/gpib.ini: the cause");
    EXPECT_EQ(collected.lines, (std::vector<std::string>{"[store] /some/gpib.ini: the cause", "[store] a consequence"}));
}

// A location is followed by ": " unless it ends in a separator of its own,
// as the module log's locations do.
TEST_F(DiagnosticsUnitTest, ALocationGetsOneSeparator) {
    Collected collected;
    qor488config_SetDiagnosticHandler(collect, &collected);
    // This location ends in " - ", so the message follows it directly.
    platLogEvent("epUser", ".\\source\\package\\windows\\tmplW32:84 - ", 10, "",
                 "DllMain(DLL_PROCESS_ATTACH) of %s failed with status %d\n", "C:\\lib\\qor488config.dll", -50150);
    platLogEvent("ini", "iniSaveFile", 10, "", "%s: kept\n", "gpib.ini");
    // An empty location adds no separator either, only the module's prefix.
    platLogEvent("store", "", 10, "", "no location\n");
    EXPECT_EQ(collected.lines,
              (std::vector<std::string>{"[epUser] .\\source\\package\\windows\\tmplW32:84 - DllMain(DLL_PROCESS_ATTACH) "
                                        "of C:\\lib\\qor488config.dll failed with status -50150",
                                        "[ini] iniSaveFile: gpib.ini: kept", "[store] no location"}));
}

TEST_F(DiagnosticsUnitTest, AFailedVersionCheckGivesItsLineToTheHandlerAndTheDetail) {
    Collected collected;
    qor488config_SetDiagnosticHandler(collect, &collected);
    int32_t status = 0;
    PlatVersion newest = {0x0100C000u}, oldest = {0x0100C000u};  // 1.0.0f0, long unserved
    nQOR488CONFIG_QOR4882::compareVersion(newest, oldest, status, "old-driver");
    EXPECT_EQ(status, QOR488CONFIG_PLATFORM_ERROR_VERSION_NEW);
    ASSERT_EQ(collected.lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the rest of the line open.
    EXPECT_EQ(collected.lines[0].rfind("[qor488config] version check failed with status = -50571. Component "
                                       "'old-driver' desires the range 1.0.0f0 - 1.0.0f0",
                                       0),
              0u)
        << collected.lines[0];
    // Here the detail keeps the bracketed prefix, unlike the "[store]" line of the outermost
    // call's test.
    EXPECT_EQ(lastFailure(), collected.lines[0]);
}

TEST_F(DiagnosticsUnitTest, ANullHandlerGivesTheLinesBackAndTheOldOneIsNotCalledAgain) {
    Collected first, second;
    qor488config_SetDiagnosticHandler(collect, &first);
    platLogEvent("test", "", 10, "", "one\n");
    qor488config_SetDiagnosticHandler(collect, &second);
    platLogEvent("test", "", 10, "", "two\n");
    // The null handler alone restores the default; the context passed with it goes unused, so
    // `second` gets no further line.
    qor488config_SetDiagnosticHandler(nullptr, &second);
    testing::internal::CaptureStderr();
    platLogEvent("test", "", 10, "", "three\n");
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.lines, std::vector<std::string>{"[test] one"});
    EXPECT_EQ(second.lines, std::vector<std::string>{"[test] two"});
    // The default output keeps the newline that handlers do not see.
    EXPECT_EQ(written, "[test] three\n");
}

// A handler that causes a line of its own must not be called round again.
Collected* reentrantLines = nullptr;
// Ignores its context and finds its list through reentrantLines, which the test must set before
// installing it.
void reentrant(void*, const char* line) {
    reentrantLines->lines.push_back(line);
    // Sent back to this handler, this line would cause another one without end.
    platLogEvent("test", "", 10, "", "from inside the handler\n");
}

TEST_F(DiagnosticsUnitTest, ALineCausedByTheHandlerGoesToTheDefault) {
    Collected collected;
    reentrantLines = &collected;
    qor488config_SetDiagnosticHandler(reentrant, nullptr);
    // Starts before the outer line, since the nested one is written to stderr during that same
    // call.
    testing::internal::CaptureStderr();
    platLogEvent("test", "", 10, "", "outer\n");
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(collected.lines, std::vector<std::string>{"[test] outer"});
    EXPECT_EQ(written, "[test] from inside the handler\n");
}

// Lines from several threads reach the handler whole and one at a time.
TEST_F(DiagnosticsUnitTest, HandlerCallsFromSeveralThreadsAreSerialised) {
    Collected collected;
    qor488config_SetDiagnosticHandler(collect, &collected);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) platLogEvent("test", "", 10, "", "thread %d line %d\n", t, i);
        });
    // All writers must be done before the handler is taken away and the unguarded vector is read.
    for (auto& thread : threads) thread.join();
    qor488config_SetDiagnosticHandler(nullptr, nullptr);
    // 4 threads of 200 lines each: a lost or doubled line changes the count, and a torn one can
    // fail the prefix check below.
    EXPECT_EQ(collected.lines.size(), 800u);
    for (const auto& line : collected.lines) EXPECT_EQ(line.rfind("[test] thread ", 0), 0u) << line;
}

}  // namespace
