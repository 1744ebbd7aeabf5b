// Registration, reloads and exports from several threads at once, in one
// process with the library's stages run by hand. Meant for the
// ThreadSanitizer build; in the others it checks that nothing deadlocks.
#include "helpers/temp_folder.h"
#include "package/module_entry.h"
#include "qor488config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Linux only: the test gives the library a PROGRAMDATA of its own, which
// the Windows build (the shell's folder) cannot have.
#ifndef _WIN32
#include <sys/stat.h>

namespace {

std::atomic<int> calls{0};
void onChange(void*) { ++calls; }

void makeFolder(const std::string& path) { mkdir(path.c_str(), 0755); }

TEST(NotifyThreads, RegistrationsReloadsAndExportsAtOnce) {
    TempFolder programData;
    setenv("PROGRAMDATA", programData.path().c_str(), 1);
    makeFolder(programData.file("Varnholt"));
    makeFolder(programData.file("Varnholt/Qor-488.2"));
    ASSERT_GE(moduleStageDispatcher(0), 0);
    ASSERT_EQ(moduleStageDispatcher(2), 0);

    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 6; ++i) {
                int32_t status = 0;
                qor488config_RegisterForChangeNotification(i % 3 == 2 ? nullptr : onChange, nullptr, &status);
                if (status != 0) failed = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50 * (t + 1)));
            }
        });
    }
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                int32_t status = 0;
                qor488config_LockQor488Config(&status);
                tBoardConfig board;
                qor488config_LoadBoard(static_cast<uint8_t>(t), 0, &board, &status);
                board.tmo = static_cast<uint8_t>(10 + i % 3);
                qor488config_SaveBoard(&board, 0, &status);
                qor488config_CommitChanges(&status);
                qor488config_UnlockQor488Config();
                if (status != 0) failed = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    int32_t status = 0;
    qor488config_RegisterForChangeNotification(onChange, nullptr, &status);
    qor488config_LockQor488Config(&status);
    tBoardConfig board;
    qor488config_LoadBoard(0, 0, &board, &status);
    board.pad = 9;
    qor488config_SaveBoard(&board, 0, &status);
    qor488config_CommitChanges(&status);
    qor488config_UnlockQor488Config();
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));  // settle, reload, callback
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(failed);
    EXPECT_GE(calls.load(), 1);
    moduleStageDispatcher(3);  // stops the worker
    moduleStageDispatcher(1);
    unsetenv("PROGRAMDATA");
}

}  // namespace
#endif
