// What a commit tells its caller when the new text is in place but the
// folder that names it could not be synced: not success, and the changes
// stay for the next commit. In one process with the library's stages run
// by hand, the file system failing on purpose.
#include "helpers/faulty_file_system.h"
#include "helpers/temp_folder.h"
#include "package/module_entry.h"
#include "qor488config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Linux only: the library gets a PROGRAMDATA of its own, which the Windows
// build (the shell's folder) cannot have.
#ifndef _WIN32
#include <sys/stat.h>

namespace {

std::string failureText() {
    char text[1024];
    qor488config_GetLastFailureText(text, sizeof text);
    return text;
}

class UnsyncedCommit : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("PROGRAMDATA", programData.path().c_str(), 1);
        mkdir(programData.file("Varnholt").c_str(), 0755);
        mkdir(programData.file("Varnholt/Qor-488.2").c_str(), 0755);
        ASSERT_GE(moduleStageDispatcher(0), 0);
        ASSERT_EQ(moduleStageDispatcher(2), 0);
    }
    void TearDown() override {
        moduleStageDispatcher(3);
        moduleStageDispatcher(1);
        unsetenv("PROGRAMDATA");
    }
    std::string gpibIni() const { return readFile(programData.file("Varnholt/Qor-488.2/gpib.ini")); }

    TempFolder programData;
};

TEST_F(UnsyncedCommit, IsAnErrorAndTheNextCommitWritesTheChangesAgain) {
    int32_t status = 0;
    qor488config_LockQor488Config(&status);
    tBoardConfig board;
    qor488config_LoadBoard(0, QOR488CONFIG_SELECT_WORKING, &board, &status);
    board.tmo = 13;
    qor488config_SaveBoard(&board, QOR488CONFIG_SELECT_BOTH, &status);
    ASSERT_EQ(status, 0);
    {
        FaultyFileSystem faulty(FaultyFileSystem::Fault::SyncFolder);
        qor488config_CommitChanges(&status);
        EXPECT_EQ(status, QOR488CONFIG_ERROR_NOT_DURABLE);
        EXPECT_EQ(faulty.created.size(), 1u);
    }
    EXPECT_NE(gpibIni().find("TMO = \"10sec\""), std::string::npos) << "the new text is in place";
    EXPECT_NE(failureText().find("replaced, but its folder could not be synced"), std::string::npos)
        << failureText();
    // Still marked changed: a commit with a working disk writes (and syncs) again.
    status = 0;
    FaultyFileSystem spy(FaultyFileSystem::Fault::None);
    qor488config_CommitChanges(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(spy.created.size(), 1u);
    status = 0;
    qor488config_CommitChanges(&status);
    EXPECT_EQ(spy.created.size(), 1u) << "nothing left to write";
    qor488config_UnlockQor488Config();
}

TEST_F(UnsyncedCommit, ABoardTemplateSaysSoToo) {
    std::string path = programData.file("lab.ini");
    int32_t status = 0;
    tBoardConfig board;
    qor488config_GetBoardTemplate("GPIB0", &board, path.c_str(), &status);
    ASSERT_EQ(status, 0);
    board.pad = 7;
    FaultyFileSystem faulty(FaultyFileSystem::Fault::SyncFolder);
    qor488config_SetBoardTemplate("LAB", &board, path.c_str(), &status);
    EXPECT_EQ(status, QOR488CONFIG_ERROR_NOT_DURABLE);
    EXPECT_NE(readFile(path).find("[LAB]"), std::string::npos);
}

}  // namespace
#endif
