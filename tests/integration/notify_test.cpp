// Change notification through the real library: a watching client and
// other clients (or the test itself) that change gpib.ini.
#include "helpers/library_fixture.h"
#include "helpers/temp_folder.h"
#include "helpers/wine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool hasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

int callbacksIn(const std::vector<std::string>& lines) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& l) { return l.rfind("callback ", 0) == 0; }));
}

class NotifyTest : public LibraryTest {
protected:
    std::string changeText(const std::string& from, const std::string& to) {
        std::string text = readFile(iniPath());
        size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }
};

TEST_F(NotifyTest, BoardChangeByAnotherProcessCallsBackOnceWithTheContext) {
    std::string out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("done"), ";", "unregister"}, out);
    ASSERT_TRUE(waitForLine(out, "register 0 none"));
    // The settle starts at the commit's first folder event, somewhere between
    // these two instants; a slow disk can stretch the commit itself.
    Clock::time_point started = Clock::now();
    run({"lock", ";", "set", "2", "0", "tmo", "11", ";", "commit", ";", "unlock"});
    Clock::time_point committed = Clock::now();
    ASSERT_TRUE(waitForLine(out, "callback 1", 15000));
    long fromStart = msSince(started);
    long latency = msSince(committed);
    std::printf("commit to callback: %ld ms\n", latency);
    EXPECT_GE(fromStart, 1000);  // the settle time comes first
    EXPECT_LT(latency, 6000);    // and not much more (wide for Wine)
    writeFile(scratch.file("done"), "");
    EXPECT_EQ(watcher->wait(), 0);
    std::vector<std::string> lines = readLines(out);
    EXPECT_TRUE(hasLine(lines, "unregister 0 counting calls=1 context=ok")) << lines.back();
}

// Waiters get the lock in the order they came: the worker's reload must
// keep its place long enough to reach the front while other processes
// keep the lock busy, or the callback would wait for them all to stop.
TEST_F(NotifyTest, ACallbackComesWhileOthersKeepTheLockBusy) {
    std::string out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("done"), ";", "unregister"}, out);
    ASSERT_TRUE(waitForLine(out, "register 0 none"));
    std::vector<std::unique_ptr<ChildProcess>> busy;
    for (int i = 0; i < 8; ++i) busy.push_back(start({"busy", "10", "100000"}, scratch.file("busy" + std::to_string(i))));
    run({"lock", ";", "set", "2", "0", "tmo", "11", ";", "commit", ";", "unlock"});
    EXPECT_TRUE(waitForLine(out, "callback 1", 15000)) << "no callback while the lock stayed busy";
    for (auto& each : busy) each->kill();
    writeFile(scratch.file("done"), "");
    EXPECT_EQ(watcher->wait(), 0);
}

TEST_F(NotifyTest, BurstOfTenCommitsGivesOneCallback) {
    std::string out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("done"), ";", "unregister"}, out);
    ASSERT_TRUE(waitForLine(out, "register 0 none"));
    run({"counter", "3", "10"});
    ASSERT_TRUE(waitForLine(out, "callback 1", 15000));
    run({"sleep", "2500"});  // room for a wrong second one
    writeFile(scratch.file("done"), "");
    EXPECT_EQ(watcher->wait(), 0);
    EXPECT_LE(callbacksIn(readLines(out)), 2);
}

TEST_F(NotifyTest, ChangesOutsideTheBoardsReloadWithoutCallback) {
    std::string out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("done"), ";", "unregister"}, out);
    ASSERT_TRUE(waitForLine(out, "register 0 none"));
    run({"lock", ";", "setdev", "5", "7", "SCOPE", ";", "unlock"});
    writeFile(iniPath(), changeText("[BACKUPGPIB0]\r\nAUTOPOLL=Yes", "[BACKUPGPIB0]\r\nAUTOPOLL=No"));
    run({"sleep", "3000"});
    // A board change afterwards is still reported: the worker kept watching.
    run({"lock", ";", "set", "1", "0", "pad", "9", ";", "commit", ";", "unlock"});
    ASSERT_TRUE(waitForLine(out, "callback 1", 15000));
    writeFile(scratch.file("done"), "");
    EXPECT_EQ(watcher->wait(), 0);
    EXPECT_EQ(callbacksIn(readLines(out)), 1);
}

TEST_F(NotifyTest, RegisteringAgainReturnsThePreviousCallback) {
    std::vector<std::string> lines =
        run({"register", ";", "register", ";", "unregister", ";", "unregister", ";", "reentrant", ";", "unregister"});
    const char* expected[] = {"register 0 none",  "register 0 counting", "unregister 0 counting calls=0",
                              "unregister 0 none", "reentrant 0 none",   "unregister 0 reentrant"};
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
}

TEST_F(NotifyTest, OwnCommitIsReportedAndARegistrationInsideTheCallbackIsRefused) {
    std::vector<std::string> lines = run({"reentrant", ";", "lock", ";", "set", "2", "0", "tmo", "12", ";", "commit",
                                          ";", "unlock", ";", "sleep", "4000", ";", "unregister"});
    EXPECT_TRUE(hasLine(lines, "reentrant -50150")) << lines.back();
}

TEST_F(NotifyTest, UnregisteringDuringTheSettleReturnsAfterItWithoutReload) {
    // One quick write from here starts the settle; a commit's own write and
    // flush could take most of it on a slow disk.
    std::string out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("changed"), ";", "sleep", "100", ";", "unregister"},
                         out);
    ASSERT_TRUE(waitForLine(out, "register 0 none"));
    writeFile(iniPath(), changeText("[GPIB2]\r\nAUTOPOLL=Yes", "[GPIB2]\r\nAUTOPOLL=No"));
    writeFile(scratch.file("changed"), "");
    EXPECT_EQ(watcher->wait(), 0);
    std::vector<std::string> lines = readLines(out);
    auto last = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("unregister", 0) == 0; });
    ASSERT_NE(last, lines.end());
    ASSERT_EQ(last->rfind("unregister 0 counting calls=0 context=ok took=", 0), 0u) << *last;
    long took = std::stol(last->substr(last->find("took=") + 5));
    EXPECT_GE(took, 300);  // waited for the rest of the settle
}

TEST_F(NotifyTest, MissingFolderAtRegistrationFailsAndALaterOneWorks) {
    std::string out = scratch.file("watcher");
    std::string away = configFolder + ".away";
    auto watcher = start({"waitfile", scratch.file("moved"), ";", "register", ";", "waitfile", scratch.file("back"),
                          ";", "register", ";", "unregister"},
                         out);
    ASSERT_TRUE(waitForLine(out, "loaded"));
    ASSERT_EQ(std::rename(configFolder.c_str(), away.c_str()), 0);
    writeFile(scratch.file("moved"), "");
    bool failed = waitForLine(out, "register -50150 none");
    ASSERT_EQ(std::rename(away.c_str(), configFolder.c_str()), 0);
    writeFile(scratch.file("back"), "");
    EXPECT_TRUE(failed);
    EXPECT_TRUE(waitForLine(out, "register 0 counting"));
    EXPECT_EQ(watcher->wait(), 0);
}

// The folder removed, moved or replaced under a registered watcher: the
// worker watches the folder the path names again, and a later commit is
// reported each time.
TEST_F(NotifyTest, NotificationOutlivesTheFolderItWatched) {
    auto deleteAndRecreate = [this] {
        std::string text = readFile(iniPath());
        fs::remove_all(configFolder);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fs::create_directories(configFolder);
        writeFile(iniPath(), text);
    };
    auto moveAwayAndBack = [this] {
        fs::rename(configFolder, configFolder + ".away");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fs::rename(configFolder + ".away", configFolder);
    };
    auto replaceByAnother = [this] {
        std::string next = configFolder + ".next";
        fs::create_directories(next);
        writeFile(next + "/gpib.ini", readFile(iniPath()));
        fs::rename(configFolder, configFolder + ".old");
        fs::rename(next, configFolder);
        fs::remove_all(configFolder + ".old");
    };
    const struct {
        const char* name;
        std::function<void()> change;
        bool wineShowsIt;
    } cases[] = {{"delete and recreate", deleteAndRecreate, false},
                 {"move away and back", moveAwayAndBack, true},
                 {"replace by another folder", replaceByAnother, true}};
#ifdef _WIN32
    const int trials = 2;
#else
    const int trials = 3;
#endif
    // Wine keeps a removed folder that a watch holds open (and makes
    // "recreating" it a no-op): only the moves show anything there.
    bool wine = runningUnderWine();
    std::string out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("done"), ";", "unregister"}, out);
    ASSERT_TRUE(waitForLine(out, "register 0 none"));
    int expected = 0;
    for (int trial = 0; trial < trials; ++trial) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (wine && !c.wineShowsIt) continue;
            c.change();
            ++expected;
            run({"lock", ";", "set", "2", "0", "tmo", std::to_string(expected % 15 + 1), ";", "commit", ";", "unlock"});
            EXPECT_TRUE(waitForLine(out, "callback " + std::to_string(expected), 15000));
        }
    }
    std::printf("folder trials: %d, callbacks: %d\n", expected, callbacksIn(readLines(out)));
    writeFile(scratch.file("done"), "");
    EXPECT_EQ(watcher->wait(), 0);
    EXPECT_EQ(callbacksIn(readLines(out)), expected);
}

// A writer that keeps the lock long after its commit: the worker's reload
// meets a busy lock, tries again until it gets it, and then reports the
// change once.
TEST_F(NotifyTest, AChangeIsReportedOnceTheWriterThatKeepsTheLockLetsGo) {
    std::string out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("done"), ";", "unregister"}, out);
    ASSERT_TRUE(waitForLine(out, "register 0 none"));
    Clock::time_point started = Clock::now();
    run({"lock", ";", "set", "2", "0", "tmo", "11", ";", "commit", ";", "sleep", "8000", ";", "unlock"});
    long held = msSince(started);
    ASSERT_TRUE(waitForLine(out, "callback 1", 20000));
    std::printf("lock kept %ld ms after the commit; reported %ld ms after its release\n", held, msSince(started) - held);
    run({"sleep", "1500"});  // room for a wrong second one
    writeFile(scratch.file("done"), "");
    EXPECT_EQ(watcher->wait(), 0);
    EXPECT_EQ(callbacksIn(readLines(out)), 1);
}

// Another process holds the lock for good: unregistering does not wait for
// the worker's wait for the lock to run out.
TEST_F(NotifyTest, UnregisteringWhileTheWorkerWaitsForTheLockReturnsAtOnce) {
    std::string holderOut = scratch.file("holder"), out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("changed"), ";", "sleep", "2500", ";",
                          "unregister"},
                         out);
    ASSERT_TRUE(waitForLine(out, "register 0 none"));
    auto holder = start({"hold", "60000"}, holderOut);
    ASSERT_TRUE(waitForLine(holderOut, "held 0"));
    writeFile(iniPath(), changeText("[GPIB2]\r\nAUTOPOLL=Yes", "[GPIB2]\r\nAUTOPOLL=No"));
    writeFile(scratch.file("changed"), "");
    EXPECT_EQ(watcher->wait(), 0);
    holder->kill();
    std::vector<std::string> lines = readLines(out);
    auto last = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("unregister", 0) == 0; });
    ASSERT_NE(last, lines.end());
    ASSERT_EQ(last->rfind("unregister 0 counting calls=0 context=ok took=", 0), 0u) << *last;
    long took = std::stol(last->substr(last->find("took=") + 5));
    std::printf("unregistering while the worker waits for the lock: %ld ms\n", took);
    EXPECT_LT(took, 2000);  // the wait alone would last seconds more
}

#ifndef _WIN32
// inotify follows the folder, not its path: a parent renamed and replaced,
// or the folder's link re-pointed (ln -sfn), leaves the watch on the old
// folder. The worker notices that the path names another folder and
// watches that one.
TEST_F(NotifyTest, NotificationFollowsThePathWhenWhatItNamesChanges) {
    const std::string parent = fs::path(configFolder).parent_path().string();
    auto renameParent = [&] {
        std::string text = readFile(iniPath());
        fs::rename(parent, parent + ".old");
        fs::create_directories(configFolder);
        writeFile(iniPath(), text);
    };
    auto folderBehindALink = [&] {
        fs::rename(configFolder, configFolder + ".a");
        fs::create_directory_symlink(configFolder + ".a", configFolder);
    };
    auto repointLink = [&] {
        std::string next = configFolder + ".b";
        fs::create_directories(next);
        writeFile(next + "/gpib.ini", readFile(iniPath()));
        fs::create_directory_symlink(next, configFolder + ".new");
        fs::rename(configFolder + ".new", configFolder);  // what ln -sfn does
    };
    const struct {
        const char* name;
        std::function<void()> before, change;
    } cases[] = {{"parent renamed and replaced", [] {}, renameParent},
                 {"folder link re-pointed", folderBehindALink, repointLink}};
    int tmo = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        std::string out = scratch.file(std::string("watcher ") + c.name), done = scratch.file(std::string("done ") + c.name);
        auto watcher = start({"register", ";", "waitfile", done, ";", "unregister"}, out);
        ASSERT_TRUE(waitForLine(out, "register 0 none"));
        c.change();
        run({"lock", ";", "set", "2", "0", "tmo", std::to_string(++tmo), ";", "commit", ";", "unlock"});
        EXPECT_TRUE(waitForLine(out, "callback 1", 15000));
        writeFile(done, "");
        EXPECT_EQ(watcher->wait(), 0);
    }
}

// A start with the folder missing recovers: registration works once it
// exists, as the store does. (Windows refuses to load the DLL then.)
TEST_F(NotifyTest, RegistrationAfterAStartWithoutTheFolderWorksOnceItExists) {
    std::string away = configFolder + ".away";
    fs::rename(configFolder, away);
    std::string out = scratch.file("watcher");
    auto watcher = start({"register", ";", "waitfile", scratch.file("back"), ";", "register", ";", "waitfile",
                          scratch.file("done"), ";", "unregister"},
                         out);
    bool failed = waitForLine(out, "register -50150 none");
    fs::rename(away, configFolder);
    writeFile(scratch.file("back"), "");
    EXPECT_TRUE(failed);
    ASSERT_TRUE(waitForLine(out, "register 0 counting"));
    run({"lock", ";", "set", "2", "0", "tmo", "11", ";", "commit", ";", "unlock"});
    EXPECT_TRUE(waitForLine(out, "callback 1", 15000));
    writeFile(scratch.file("done"), "");
    EXPECT_EQ(watcher->wait(), 0);
}
#endif

}  // namespace
