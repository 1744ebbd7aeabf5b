#include "helpers/temp_folder.h"
#include "helpers/wine.h"
#include "notify/directory_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct Watched {
    TempFolder folder;
    DirectoryMonitorImpl monitor;
    ErrorRecord record = freshErrorRecord();

    void open(const std::string& path) {
        const char* folders[] = {path.c_str()};
        monitor.open(folders, 1, &record);
    }
    ~Watched() {
        releaseText(&record);
        monitor.close();
    }
    std::string text() const { return record.text ? record.text : ""; }
};

TEST(DirectoryMonitor, PollWithNothingPendingTimesOut) {
    Watched w;
    w.open(w.folder.path());
    ASSERT_EQ(w.record.code, 0);
    EXPECT_FALSE(w.monitor.waitForChange(0, &w.record));
    EXPECT_EQ(w.record.code, kErrorOperationTimedOut);
    EXPECT_NE(w.text().find("\"error_constant\":\"zelcaperr_operationTimedOut\""), std::string::npos);
    EXPECT_NE(w.text().find(",\"brevik_debug\":{\"requested_timeout_ms\":0}}"), std::string::npos) << w.text();
}

TEST(DirectoryMonitor, AChangeIsSeenOnceAndTheStopEventWins) {
    Watched w;
    w.open(w.folder.path());
    writeFile(w.folder.file("gpib.ini"), "[GPIB0]\r\n");
    EXPECT_TRUE(w.monitor.waitForChange(5000, &w.record));
    // The pending events were taken with the change.
    ErrorRecord poll = freshErrorRecord();
    EXPECT_FALSE(w.monitor.waitForChange(0, &poll));
    EXPECT_EQ(poll.code, kErrorOperationTimedOut);
    releaseText(&poll);

    writeFile(w.folder.file("other.ini"), "x");
    platStopEventSignal(w.monitor.stopEvent);
    EXPECT_FALSE(w.monitor.waitForChange(5000, &w.record));
    EXPECT_EQ(w.record.code, 0);  // a stop is no error
    EXPECT_FALSE(w.monitor.waitForChange(kPlatWaitForever, &w.record));  // it stays signalled
}

TEST(DirectoryMonitor, StopFromAnotherThreadEndsAnEndlessWait) {
    Watched w;
    w.open(w.folder.path());
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        platStopEventSignal(w.monitor.stopEvent);
    });
    EXPECT_FALSE(w.monitor.waitForChange(kPlatWaitForever, &w.record));
    stopper.join();
    EXPECT_EQ(w.record.code, 0);
}

TEST(DirectoryMonitor, MissingFolderGivesAnOsFaultWithItsNumberAndText) {
    Watched w;
    w.open(w.folder.file("absent"));
    EXPECT_EQ(w.record.code, kErrorOsFault);
    EXPECT_EQ(w.monitor.changeHandles.count, 0u);
#ifdef _WIN32
    const char* api = "\"api\":\"win32\",\"code\":";
#else
    const char* api = "\"api\":\"posix\",\"code\":2,\"string\":\"No such file or directory\"";
#endif
    EXPECT_NE(w.text().find(std::string(",\"internal_error\":{") + api), std::string::npos) << w.text();
    EXPECT_FALSE(w.monitor.waitForChange(0, &w.record));  // a held error makes it a no-operation
    EXPECT_EQ(w.record.code, kErrorOsFault);
}

TEST(DirectoryMonitor, RecordHoldingAnErrorMakesOpenCreateNothing) {
    Watched w;
    const ErrorSite site = QOR_ERROR_SITE("zelcaperr_memoryFull");
    setError(&w.record, -1, site);
    w.open(w.folder.path());
    EXPECT_EQ(w.monitor.stopEvent, kPlatNoHandle);
    EXPECT_EQ(w.monitor.changeHandles.count, 0u);
    EXPECT_FALSE(w.monitor.waitForChange(0, &w.record));
    EXPECT_EQ(w.record.code, -1);
}

#ifndef _WIN32
TEST(DirectoryMonitor, TakingTheLockWakesNobody) {
    Watched w;
    w.open(w.folder.path());
    // The named lock's file beside gpib.ini is written on every acquire.
    writeFile(w.folder.file(".QOR488CONFIG_ConfigurationLock.lock"), std::string(1, '\1'));
    EXPECT_FALSE(w.monitor.waitForChange(300, &w.record));
    EXPECT_EQ(w.record.code, kErrorOperationTimedOut);
    releaseText(&w.record);
    w.record = freshErrorRecord();
    writeFile(w.folder.file(".QOR488CONFIG_ConfigurationLock.lock"), std::string(1, '\0'));
    writeFile(w.folder.file("gpib.ini"), "[GPIB0]\r\n");
    EXPECT_TRUE(w.monitor.waitForChange(5000, &w.record));
}
#endif

// The watched folder removed, moved away or replaced: the wait reports a
// change, the watch is lost until the folder is there again, and then the
// folder the path names is the one watched.
TEST(DirectoryMonitor, ALostFolderIsWatchedAgainOnceItsPathNamesOne) {
    const struct {
        const char* what;
        void (*lose)(const std::string& path);
    } cases[] = {
        {"removed", [](const std::string& path) { std::filesystem::remove_all(path); }},
        {"moved away", [](const std::string& path) { std::filesystem::rename(path, path + ".away"); }},
    };
    // Wine keeps a removed folder that a watch holds open, and says nothing:
    // only the moves can be shown there.
    bool wine = runningUnderWine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (wine && std::string(c.what) == "removed") continue;
        Watched w;
        std::string path = w.folder.file("watched");
        std::filesystem::create_directories(path);
        writeFile(path + "/gpib.ini", "");  // as it always holds
        w.open(path);
        ASSERT_EQ(w.record.code, 0);
        c.lose(path);
        ASSERT_TRUE(w.monitor.waitForChange(5000, &w.record));
        // Events already queued (the removal of entries) may come first;
        // the check after the burst finds the folder gone.
        for (int i = 0; i < 10 && !w.monitor.watchLost(); ++i) {
            ErrorRecord poll = freshErrorRecord();
            w.monitor.waitForChange(200, &poll);
            releaseText(&poll);
        }
        ASSERT_TRUE(w.monitor.checkWatches());
        const char* folders[] = {path.c_str()};
        EXPECT_FALSE(w.monitor.rewatchLost(folders, 1));  // still missing
        std::filesystem::create_directories(path);
        EXPECT_TRUE(w.monitor.rewatchLost(folders, 1));
        EXPECT_FALSE(w.monitor.watchLost());
        ErrorRecord poll = freshErrorRecord();
        EXPECT_FALSE(w.monitor.waitForChange(0, &poll));
        releaseText(&poll);
        if (std::filesystem::exists(path + ".away")) {
            // The old folder, wherever it went, is no longer watched.
            writeFile(path + ".away/gpib.ini", "[GPIB1]\r\n");
            ErrorRecord quiet = freshErrorRecord();
            EXPECT_FALSE(w.monitor.waitForChange(300, &quiet));
            releaseText(&quiet);
            std::filesystem::remove_all(path + ".away");
        }
        writeFile(path + "/gpib.ini", "[GPIB0]\r\n");
        EXPECT_TRUE(w.monitor.waitForChange(5000, &w.record));
        EXPECT_FALSE(w.monitor.watchLost());
    }
}

TEST(DirectoryMonitor, Utf16ConversionPairsAndCutSequences) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"C:\\Qor", u"C:\\Qor"},
        {"caf\xc3\xa9", u"caf\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x98\x80", u"\xd83d\xde00"},  // four bytes: a surrogate pair
        {"", u""},
    };
    for (const Case& c : cases) {
        ErrorRecord record = freshErrorRecord();
        Utf16Text text = DirectoryMonitorImpl::toUtf16(c.utf8, &record);
        ASSERT_NE(text.units, nullptr);
        EXPECT_EQ(std::u16string(text.units, text.length), c.utf16) << c.utf8;
        EXPECT_EQ(text.units[text.length], 0);
        EXPECT_GE(text.capacity, 127u);
        freeUtf16(text);
    }
    // A lead byte cut short by the terminator: nothing is read past it
    // (ASan reports it otherwise); the buffer is exactly the path's size.
    for (const char* cut : {"a\xf0\x9f", "\xe2", "\xc3"}) {
        std::string exact(cut);
        char* heap = new char[exact.size() + 1];
        std::memcpy(heap, exact.c_str(), exact.size() + 1);
        ErrorRecord record = freshErrorRecord();
        Utf16Text text = DirectoryMonitorImpl::toUtf16(heap, &record);
        EXPECT_NE(text.units, nullptr);
        freeUtf16(text);
        delete[] heap;
    }
}

}  // namespace
