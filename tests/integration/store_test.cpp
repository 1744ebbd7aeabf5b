// The shared library as driver components see it: loaded in fresh
// processes, with gpib.ini checked on disk.
#include "helpers/library_fixture.h"
#include "store/default_contents.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

std::string defaults() { return std::string(defaultGpibIni().bytes, defaultGpibIni().length); }

TEST_F(LibraryTest, LoadingCreatesTheDefaultFile) {
    EXPECT_EQ(run({"lock", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
    EXPECT_EQ(readFile(iniPath()), defaults());
    EXPECT_EQ(readFile(iniPath()).size(), 7161u);
}

TEST_F(LibraryTest, Utf16FileIsReplacedByTheDefaults) {
    writeFile(iniPath(), std::string("\xFF\xFE[\0G\0", 6));
    run({"lock"});
    EXPECT_EQ(readFile(iniPath()), defaults());
}

TEST_F(LibraryTest, JunkLinesAreLoadedAndLeftAlone) {
    const std::string text = "garbage line\r\n[GPIB0]\r\n#junk\r\n" + defaults().substr(defaults().find("AUTOPOLL"));
    writeFile(iniPath(), text);
    EXPECT_EQ(run({"lock", ";", "load", "0", "0"})[1].substr(0, 6), "load 0");
    EXPECT_EQ(readFile(iniPath()), text);
}

TEST_F(LibraryTest, UnreadableFileIsNeverRewritten) {
    fs::create_directory(iniPath());  // a folder where the file should be
    Lines lines = run({"lock", ";", "load", "0", "0", ";", "lock", "0"});
#ifdef _WIN32
    EXPECT_EQ(lines, (Lines{"loadlibrary failed"}));  // the DLL refuses to load
#else
    EXPECT_EQ(lines,
              (Lines{"lock -50150", "load -50102 idx=0 type=0x00 tmo=0 pad=0 sad=0 vendor=0 name=", "lock -50150"}));
#endif
    EXPECT_TRUE(fs::is_directory(iniPath()));
}

#ifdef _WIN32
// A driver or service that never used the shell gets none of it (shell32
// and the DLLs it loads) by loading the DLL, starting the change worker or
// committing.
TEST_F(LibraryTest, TheDllBringsNoShellIntoTheProcess) {
    Lines lines = run({"register", ";", "lock", ";", "commit", ";", "unlock", ";", "shell32"});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "shell32 absent");
}
#endif

TEST_F(LibraryTest, MissingFolderFailsCleanly) {
    fs::remove_all(configFolder);
    Lines lines = run({"lock", ";", "load", "0", "0"});
    EXPECT_FALSE(fs::exists(configFolder));  // never created by the library
#ifdef _WIN32
    EXPECT_TRUE(lines.empty() || lines[0] == "loadlibrary failed");
#else
    // The lock's file lives in the folder; without it the lock reports the
    // failed load, as it always has.
    EXPECT_EQ(lines, (Lines{"lock -50150", "load -50102 idx=0 type=0x00 tmo=0 pad=0 sad=0 vendor=0 name="}));
    std::string log = readFile(scratch.file("stderr.txt"));
    const std::string attach = "[epUser] .\\source\\package\\windows\\tmplW32:84 - DllMain(DLL_PROCESS_ATTACH) of ";
    size_t line = log.find(attach);
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_EQ(line, log.rfind(attach));
    size_t end = log.find('\n', line);
    EXPECT_EQ(log.substr(end - 26, 26), " failed with status -50150") << log.substr(line, end - line);
    EXPECT_NE(log.find("cannot be created: the configuration folder is missing"), std::string::npos) << log;
    EXPECT_NE(log.find("the default contents were not written: the configuration folder is missing"),
              std::string::npos)
        << log;
#endif
}

TEST_F(LibraryTest, LocksNestAndTheStoreClosesAfterTheLast) {
    EXPECT_EQ(run({"load", "0", "0", ";", "lock", ";", "lock", ";", "unlock", ";", "remove", "0", "0", ";", "unlock",
                   ";", "remove", "0", "0", ";", "unlock", ";", "commit"}),
              (Lines{"load -50102 idx=0 type=0x00 tmo=0 pad=0 sad=0 vendor=0 name=", "lock 0", "lock 0", "unlock",
                     "remove 0", "unlock", "remove -50102", "unlock", "commit -50102"}));
}

TEST_F(LibraryTest, AnotherProcessHoldingTheLock) {
    std::string holderOut = scratch.file("holder.txt");
    auto holder = start({"hold", "1500"}, holderOut);
    ASSERT_TRUE(waitForLine(holderOut, "held 0"));
    Lines waiting = run({"lock", "0", ";", "load", "0", "0", ";", "lock", "20000", ";", "unlock"});
    ASSERT_EQ(waiting.size(), 4u);
    EXPECT_EQ(waiting[0], "lock -50560");
    EXPECT_EQ(waiting[1].substr(0, 12), "load -50102 ");
    EXPECT_EQ(waiting[2], "lock 0");
    EXPECT_EQ(holder->wait(), 0);
}

// An outermost lock sees a change made behind the process's back even when
// it keeps the file's size and last-write time: what is compared is the
// file's contents.
TEST_F(LibraryTest, AnOutermostLockSeesAnOutsideChangeOfTheSameSizeAndTime) {
    run({"lock", ";", "unlock"});  // the default file
    std::string out = scratch.file("reader.txt");
    std::string go = scratch.file("go");
    auto reader = start({"lock", ";", "load", "0", "0", ";", "unlock", ";", "waitfile", go, ";", "lock", ";", "load",
                         "0", "0", ";", "unlock"},
                        out);
    ASSERT_TRUE(waitForLine(out, "unlock"));
    std::string text = readFile(iniPath());
    size_t pad = text.find("PAD=0", text.find("[GPIB0]"));
    ASSERT_NE(pad, std::string::npos);
    auto stamp = fs::last_write_time(iniPath());
    text[pad + 4] = '7';
    writeFile(iniPath(), text);
    fs::last_write_time(iniPath(), stamp);
    writeFile(go, "");
    EXPECT_EQ(reader->wait(), 0);
    Lines lines = readLines(out);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_NE(lines[2].find(" pad=0 "), std::string::npos) << lines[2];
    EXPECT_NE(lines[6].find(" pad=7 "), std::string::npos) << lines[6];
}

TEST_F(LibraryTest, AKilledHolderReleasesTheLock) {
    std::string holderOut = scratch.file("holder.txt");
    auto holder = start({"hold", "600000"}, holderOut);
    ASSERT_TRUE(waitForLine(holderOut, "held 0"));
    holder->kill();
    EXPECT_EQ(run({"lock", "20000", ";", "unlock"}), (Lines{"lock 0", "unlock"}));
}

TEST_F(LibraryTest, PackageStagesRunInOrder) {
    setEnvironment("QOR488_PLATFORM_TRACE", "1");
    run({"lock", ";", "unlock"});
    setEnvironment("QOR488_PLATFORM_TRACE", "0");
    std::string log = readFile(scratch.file("stderr.txt"));
    size_t s0 = log.find("stage 0 "), s2 = log.find("stage 2 "), s3 = log.find("stage 3 "), s1 = log.find("stage 1 ");
    ASSERT_NE(s1, std::string::npos) << log;
    EXPECT_TRUE(s0 < s2 && s2 < s3 && s3 < s1) << log;
}

}  // namespace
