// Loading gpib.ini and template files from a folder that others may write
// to: only a regular file of a sane size is read; anything else at the name
// is refused with a log line and left exactly as it was.
#include "helpers/process.h"
#include "helpers/temp_folder.h"
#include "platform/file_system.h"
#include "platform/plat_log.h"
#include "store/default_contents.h"
#include "store/gpib_ini_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string logged;
void keepLine(const char* line) { logged += line; }

std::string defaults() { return std::string(defaultGpibIni().bytes, defaultGpibIni().length); }

// The load's status; the log it wrote goes to `logged`.
int32_t load(const char* path) {
    logged.clear();
    platSetLogSink(keepLine);
    int32_t status = 0;
    GpibIniInstance* instance = loadGpibIniInstance(&status, path);
    platSetLogSink(nullptr);
    freeGpibIniInstance(instance);
    return status;
}

TEST(TemplateLoad, AMissingFileGetsTheDefaultsAndNoTemporaryIsLeft) {
    TempFolder folder;
    std::string path = folder.file("board.ini");
    EXPECT_EQ(load(path.c_str()), 0);
    EXPECT_EQ(readFile(path), defaults());
    EXPECT_EQ(listFolder(folder.path()), "board.ini");
}

TEST(TemplateLoad, AFolderAtTheNameIsRefusedAndKept) {
    TempFolder folder;
    std::string path = folder.file("board.ini");
    fs::create_directory(path);
    EXPECT_NE(load(path.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_NE(logged.find(path + ": not a regular file"), std::string::npos) << logged;
}

// A loaded file is known unchanged only while it holds exactly the bytes
// loaded or saved, at any size a load accepts: a change in any piece the
// comparison reads, at its very end or past it is seen, and so is one
// byte fewer.
TEST(TemplateLoad, AFileIsUnchangedOnlyWhileEveryByteIsAsLoadedOrSaved) {
    TempFolder folder;
    std::string path = folder.file("large.ini");
    std::string text;
    for (int n = 0; text.size() < 3 * kComparePiece + 100; ++n)
        text += "[DEV" + std::to_string(n) + "]\r\nDeviceName=DEV" + std::to_string(n) + "\r\nPAD=1\r\n\r\n";
    const struct {
        const char* what;
        std::function<std::string(std::string)> change;
    } cases[] = {
        {"a byte in the first piece", [](std::string t) { return t.replace(t.find("PAD"), 1, "Q"); }},
        {"a byte in a middle piece",
         [](std::string t) { return t.replace(t.find("PAD", kComparePiece + 10), 1, "Q"); }},
        {"the last byte", [](std::string t) { return t.replace(t.size() - 1, 1, " "); }},
        {"a byte more", [](std::string t) { return t + " "; }},
        {"a byte fewer", [](std::string t) { return t.substr(0, t.size() - 1); }},
    };
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "as saved" : "as loaded");
        writeFile(path, text);
        int32_t status = 0;
        GpibIniInstance* instance = loadGpibIniInstance(&status, path.c_str());
        ASSERT_EQ(status, 0);
        if (saved) {
            ASSERT_EQ(instance->save(), 0);
        }
        std::string stored = readFile(path);
        EXPECT_TRUE(instance->matchesFile(false));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            writeFile(path, c.change(stored));
            EXPECT_FALSE(instance->matchesFile(false));
        }
        writeFile(path, stored);
        EXPECT_TRUE(instance->matchesFile(false));
        freeGpibIniInstance(instance);
    }
}

#ifndef _WIN32
// gpib.ini at its default location, in a folder of the test's own.
class ConfigurationLoad : public ::testing::Test {
protected:
    void SetUp() override {
        setEnvironment("PROGRAMDATA", base.path());
        fs::create_directories(folderPath());
        elsewhere = base.file("elsewhere.ini");
        writeFile(elsewhere, "[GPIB0]\r\nsecret=1\r\n");
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
    }
    std::string folderPath() const { return base.path() + "/Varnholt/Qor-488.2"; }
    std::string iniPath() const { return folderPath() + "/gpib.ini"; }

    TempFolder base;
    std::string elsewhere;  // a file outside the folder that a link may name
};

TEST_F(ConfigurationLoad, WhatIsNoRegularFileIsRefusedLoggedAndKept) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> plant;
        const char* reason;
    };
    const std::string dangling = base.file("created-through-a-link");
    const Case cases[] = {
        {"link to a file", [&](const std::string& at) { fs::create_symlink(elsewhere, at); return true; },
         "a link stands in place of the file"},
        {"dangling link", [&](const std::string& at) { fs::create_symlink(dangling, at); return true; },
         "a link stands in place of the file"},
        {"link to /dev/zero", [](const std::string& at) { fs::create_symlink("/dev/zero", at); return true; },
         "a link stands in place of the file"},
        {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666) == 0; }, "not a regular file"},
        {"folder", [](const std::string& at) { return fs::create_directory(at); }, "not a regular file"},
        {"device node", [](const std::string& at) { return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; },
         "not a regular file"},
        {"sparse file over 64 MiB",
         [](const std::string& at) {
             writeFile(at, "[GPIB0]\r\n");
             return ::truncate(at.c_str(), (64LL << 20) + 1) == 0;
         },
         "larger than the 64 MiB a configuration file may have"},
    };
    for (const Case& c : cases) {
        if (!c.plant(iniPath())) {
            std::printf("skipped %s: cannot be made here\n", c.what);
            continue;
        }
        struct stat before;
        ASSERT_EQ(::lstat(iniPath().c_str(), &before), 0);
        EXPECT_NE(load(nullptr), 0) << c.what;
        EXPECT_NE(logged.find(iniPath() + ": " + c.reason), std::string::npos) << c.what << ": " << logged;
        struct stat after;
        ASSERT_EQ(::lstat(iniPath().c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
        EXPECT_EQ(after.st_mtime, before.st_mtime) << c.what;
        EXPECT_EQ(readFile(elsewhere), "[GPIB0]\r\nsecret=1\r\n") << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dangling))) << c.what;
        EXPECT_EQ(listFolder(folderPath()), "gpib.ini") << c.what;
        fs::remove_all(iniPath());
    }
}

// What a power cut leaves behind a writer that skipped fsync loads as it
// always has (a document without sections, status 0, the file kept), and
// the log names it; a file that merely holds no section is no such file.
TEST_F(ConfigurationLoad, ABlankFileLoadsAsItIsAndTheLogNamesIt) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;  // null: no line
    };
    const Case cases[] = {
        {"empty", "", "the file is empty (0 bytes), which is what a power cut leaves"},
        {"one NUL", std::string(1, '\0'), "the file is 1 byte, a NUL, which"},
        {"NUL blocks", std::string(3 * 4096, '\0'), "the file is 12288 bytes, every one of them NUL, which is"},
        {"NUL bytes past a chunk", std::string(70000, '\0'), "the file is 70000 bytes, every one of them NUL"},
        {"a comment only", "; nothing here\r\n", nullptr},
        {"NULs, then a byte", std::string(20000, '\0') + "x", nullptr},
    };
    for (const Case& c : cases) {
        writeFile(iniPath(), c.bytes);
        EXPECT_EQ(load(nullptr), 0) << c.what;
        EXPECT_EQ(readFile(iniPath()), c.bytes) << c.what;
        if (c.logged)
            EXPECT_NE(logged.find(iniPath() + ": " + c.logged), std::string::npos) << c.what << ": " << logged;
        else
            EXPECT_EQ(logged, "") << c.what;
    }
}

// The default contents go in as a commit does: never through the name, and
// with a mode from the folder, whatever the umask.
TEST_F(ConfigurationLoad, DefaultsAreWrittenWholeWithTheFoldersMode) {
    ASSERT_EQ(::chmod(folderPath().c_str(), 02775), 0);
    mode_t old = ::umask(077);
    int32_t status = load(nullptr);
    ::umask(old);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readFile(iniPath()), defaults());
    EXPECT_EQ(listFolder(folderPath()), "gpib.ini");
    struct stat info;
    ASSERT_EQ(::stat(iniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

TEST_F(ConfigurationLoad, ARefusedEncodingIsReplacedNotOverwritten) {
    writeFile(iniPath(), std::string("\xFF\xFE\0\0[GPIB0]", 11));
    ASSERT_EQ(::chmod(iniPath().c_str(), 0640), 0);
    // A second name for the old file shows it was replaced, not rewritten.
    std::string second = base.file("second-name");
    fs::create_hard_link(iniPath(), second);
    ASSERT_EQ(load(nullptr), 0);
    EXPECT_EQ(readFile(iniPath()), defaults());
    EXPECT_EQ(readFile(second), std::string("\xFF\xFE\0\0[GPIB0]", 11));
    struct stat info;
    ASSERT_EQ(::stat(iniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A template file is the caller's path: a link there is followed, but what
// it leads to must still be a regular file.
TEST(TemplateLoad, ALinkIsFollowedToARegularFileOnly) {
    TempFolder folder;
    std::string real = folder.file("real.ini");
    writeFile(real, defaults());
    std::string link = folder.file("board.ini");
    fs::create_symlink(real, link);
    EXPECT_EQ(load(link.c_str()), 0);
    std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::string toFifo = folder.file("to-fifo.ini");
    fs::create_symlink(fifo, toFifo);
    EXPECT_NE(load(toFifo.c_str()), 0);
    EXPECT_NE(logged.find(toFifo + ": not a regular file"), std::string::npos) << logged;
}
#endif

}  // namespace
