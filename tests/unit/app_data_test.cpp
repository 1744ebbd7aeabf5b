/*
 * Checks the lookup of the common application data folder: on Windows the answer has to equal the
 * one from the shell, and on each platform the buffer needs room for the whole path.
 */
#include "platform/app_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

namespace {

#ifdef _WIN32
// The folder read without the shell is the one the shell gives.
TEST(AppData, TheFolderIsTheShells) {
    char shell[MAX_PATH];
    ASSERT_EQ(::SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, shell), S_OK);
    char ours[MAX_PATH];
    ASSERT_TRUE(platCommonAppDataFolder(ours, sizeof ours));
    EXPECT_STREQ(ours, shell);
}
#endif

TEST(AppData, ABufferTooSmallForTheFolderGetsNothing) {
    char folder[512];
    ASSERT_TRUE(platCommonAppDataFolder(folder, sizeof folder));
    size_t length = std::strlen(folder);
    // strlen leaves out the terminator, so this buffer is one byte short.
    EXPECT_FALSE(platCommonAppDataFolder(folder, length));
    EXPECT_TRUE(platCommonAppDataFolder(folder, length + 1));
}

}  // namespace
