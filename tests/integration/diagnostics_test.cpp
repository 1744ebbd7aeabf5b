// The header's example programs, built as C99 and as C++, against the real
// library: the worked example and the change callback do what they say,
// and after a failed call the program's own log holds the library's lines
// and the cause, for each cause a caller can meet.
#include "helpers/library_fixture.h"
#include "platform/lock_file_name.h"
#include "helpers/temp_folder.h"
#include "helpers/test_accounts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const char* const kExampleBuilds[] = {"_c", "_cxx"};

bool contains(const Lines& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string joined(const Lines& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

class DiagnosticsTest : public LibraryTest {
protected:
    void TearDown() override {
        setEnvironment("QOR488CONFIG_LOG", "");
        LibraryTest::TearDown();
    }

    struct Outcome {
        int exitCode;
        Lines output;  // standard output and error
    };

    Outcome example(const std::string& program, const Lines& arguments) {
        std::string outFile = scratch.file(program + std::to_string(runs_++) + ".txt");
        Lines command = {helperPath(program)};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess child(command, outFile);
        int code = child.wait();
        return {code, readLines(outFile)};
    }

    // The default gpib.ini, written by a first load.
    void writeDefaultFile() { ASSERT_EQ(example("change_board_c", {"0", "11"}).exitCode, 0); }

    int runs_ = 0;
};

TEST_F(DiagnosticsTest, TheWorkedExampleChangesABoardAsCAndAsCxx) {
    for (const char* build : kExampleBuilds) {
        SCOPED_TRACE(build);
        for (const char* tmo : {"11", "13"}) {
            Outcome outcome = example(std::string("change_board") + build, {"0", tmo});
            EXPECT_EQ(outcome.exitCode, 0) << joined(outcome.output);
            EXPECT_EQ(outcome.output, (Lines{std::string("GPIB0: TMO code ") + tmo}));
            // Both sections, committed: what another process reads.
            Lines read = run({"lock", ";", "load", "0", "0", ";", "load", "0", "1", ";", "unlock"});
            ASSERT_EQ(read.size(), 4u);
            EXPECT_NE(read[1].find(std::string("tmo=") + tmo + " "), std::string::npos) << read[1];
            EXPECT_NE(read[2].find(std::string("tmo=") + tmo + " "), std::string::npos) << read[2];
        }
    }
}

TEST_F(DiagnosticsTest, TheCallbackExampleSeesACommitAsCAndAsCxx) {
    writeDefaultFile();
    std::vector<std::unique_ptr<ChildProcess>> watchers;
    std::vector<std::string> outFiles;
    for (const char* build : kExampleBuilds) {
        outFiles.push_back(scratch.file(std::string("watch") + build + ".txt"));
        watchers.push_back(
            std::make_unique<ChildProcess>(Lines{helperPath(std::string("watch_boards") + build), "4"}, outFiles.back()));
    }
    for (const auto& outFile : outFiles) ASSERT_TRUE(waitForLine(outFile, "watching")) << outFile;
    ASSERT_EQ(example("change_board_c", {"2", "12"}).exitCode, 0);
    for (size_t i = 0; i < watchers.size(); ++i) {
        EXPECT_EQ(watchers[i]->wait(), 0);
        Lines lines = readLines(outFiles[i]);
        EXPECT_TRUE(contains(lines, "boards changed; configured:")) << joined(lines);
        EXPECT_TRUE(contains(lines, "1 change(s)")) << joined(lines);
    }
}

// A library that cannot start says why on standard error, unless the
// program asked for silence before loading it: then only the program's own
// lines appear, the library's through its handler.
TEST_F(DiagnosticsTest, LogNoneKeepsAFailedStartSilent) {
    fs::remove_all(configFolder);
    Outcome loud = example("change_board_c", {"0", "11"});
    EXPECT_NE(loud.exitCode, 0);
    setEnvironment("QOR488CONFIG_LOG", "none");
    Outcome quiet = example("change_board_c", {"0", "11"});
    EXPECT_NE(quiet.exitCode, 0);
#ifdef _WIN32
    // The loader refuses the DLL: the program never runs, and nothing is said.
    EXPECT_TRUE(contains(loud.output, "DllMain(DLL_PROCESS_ATTACH)")) << joined(loud.output);
    EXPECT_EQ(quiet.output, Lines{}) << joined(quiet.output);
#else
    // The start's lines come before main: raw, or not at all.
    EXPECT_TRUE(contains(loud.output, "[epUser]")) << joined(loud.output);
    for (const auto& line : quiet.output) EXPECT_EQ(line.rfind("change_board: ", 0), 0u) << line;
    EXPECT_TRUE(contains(quiet.output, "change_board: setting the time-out failed with status -50150: "))
        << joined(quiet.output);
    EXPECT_TRUE(contains(quiet.output, "configuration folder is missing")) << joined(quiet.output);
#endif
}

TEST_F(DiagnosticsTest, AnUnknownLogSettingIsNamedAndLogsToStandardError) {
    writeDefaultFile();
    fs::resize_file(iniPath(), (64u << 20) + 1);
    setEnvironment("QOR488CONFIG_LOG", "syslog");
    Outcome outcome = example("change_board_c", {"0", "11"});
    EXPECT_TRUE(contains(outcome.output, "QOR488CONFIG_LOG=syslog is neither stderr nor none")) << joined(outcome.output);
    EXPECT_TRUE(contains(outcome.output, "[store]")) << joined(outcome.output);
}

// Each cause after start, as the program's log shows it: the library's own
// line through the handler, then the failed call's status and its cause.
struct FailureCase {
    const char* name;
    bool posixOnly;
    bool asOutsider;  // a cause that root would not meet
    const char* status;
    const char* cause;  // in the detail and the library's line
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class FailureDetailTest : public DiagnosticsTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void arrange(const std::string& name) {
        std::string lockFile = configFolder + "/" + kLockFileName;
        if (name == "link") {
            std::string elsewhere = scratch.file("elsewhere.ini");
            writeFile(elsewhere, readFile(iniPath()));
            fs::remove(iniPath());
            fs::create_symlink(elsewhere, iniPath());
        } else if (name == "too-large") {
            fs::resize_file(iniPath(), (64u << 20) + 1);
        } else if (name == "unreadable") {
            fs::permissions(iniPath(), fs::perms::owner_read | fs::perms::owner_write);
        } else if (name == "lock-file") {
#ifndef _WIN32
            fs::remove(lockFile);
            ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0);
#endif
        } else if (name == "commit") {
            // The outsider may read and lock, not create the commit's temporary.
            fs::permissions(iniPath(), fs::perms::all, fs::perm_options::add);
            fs::permissions(configFolder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
        }
    }

    Outcome exampleAs(const TestAccount& account, const std::string& outFile) {
#ifdef _WIN32
        (void)account;
        return {-1, {outFile}};
#else
        std::string program = helperPath("change_board_c");
        // Made here, for the account to write into.
        writeFile(outFile, "");
        fs::permissions(outFile, fs::perms::all, fs::perm_options::add);
        int code = runAs(account, [&] {
            int out = ::open(outFile.c_str(), O_WRONLY | O_TRUNC);
            if (out < 0) return 125;
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(program.c_str(), program.c_str(), "0", "11", static_cast<char*>(nullptr));
            return 126;
        });
        return {code, readLines(outFile)};
#endif
    }
};

TEST_P(FailureDetailTest, TheProgramsLogNamesTheCause) {
    const FailureCase& failure = GetParam();
#ifdef _WIN32
    // Wine follows links and runs everything as one user; any cause present
    // when the program starts makes Windows refuse the DLL (next test).
    if (failure.posixOnly) GTEST_SKIP() << "each cause fails the start there";
#endif
    const TestAccounts* accounts = nullptr;
    if (failure.asOutsider) {
        std::string reason;
        accounts = testAccounts(&reason);
        if (!accounts) GTEST_SKIP() << reason;
        ASSERT_TRUE(openPathToOthers(configFolder));
        ASSERT_TRUE(openPathToOthers(scratch.path()));
    }
    writeDefaultFile();
    arrange(failure.name);
    // The start's own lines stay off, so that what follows comes through the handler.
    setEnvironment("QOR488CONFIG_LOG", "none");
    Outcome outcome = accounts ? exampleAs(accounts->outsider, scratch.file("outsider.txt"))
                               : example("change_board_c", {"0", "11"});
    std::string all = joined(outcome.output);
    EXPECT_EQ(outcome.exitCode, 1) << all;
    std::string failed = std::string("change_board: setting the time-out failed with status ") + failure.status + ": ";
    bool found = false;
    for (const auto& line : outcome.output) {
        if (line.rfind(failed, 0) != 0) continue;
        found = true;
        EXPECT_NE(line.find(failure.cause), std::string::npos) << line;
        EXPECT_NE(line.find(configFolder), std::string::npos) << "the detail names the path: " << line;
    }
    EXPECT_TRUE(found) << all;
    bool logged = false;
    for (const auto& line : outcome.output)
        if (line.rfind("change_board: library: ", 0) == 0 && line.find(failure.cause) != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged) << "the handler receives the library's line\n" << all;
    for (const auto& line : outcome.output) EXPECT_EQ(line.rfind("change_board: ", 0), 0u) << line;
}

// A cause that appears once the library runs, on both targets: a client
// that started well, then the file grows past the limit.
TEST_F(DiagnosticsTest, ACauseAfterAGoodStartReachesTheHandlerAndTheDetail) {
    writeDefaultFile();
    std::string go = scratch.file("go");
    std::string outFile = scratch.file("client.txt");
    auto client = start({"diagnostics", ";", "lock", ";", "unlock", ";", "waitfile", go, ";", "lock", ";", "detail", ";",
                         "unlock", ";", "detail"},
                        outFile);
    ASSERT_TRUE(waitForLine(outFile, "unlock"));
    fs::resize_file(iniPath(), (64u << 20) + 1);
    writeFile(go, "");
    EXPECT_EQ(client->wait(), 0);
    Lines lines = readLines(outFile);
    const std::string cause = "larger than the 64 MiB a configuration file may have";
    std::string all = joined(lines);
    ASSERT_TRUE(contains(lines, "lock -50150")) << all;
    bool logged = false;
    Lines details;
    for (const auto& line : lines) {
        if (line.rfind("library [store] ", 0) == 0 && line.find(cause) != std::string::npos) logged = true;
        if (line.rfind("detail ", 0) == 0) details.push_back(line);
    }
    EXPECT_TRUE(logged) << all;
    ASSERT_EQ(details.size(), 2u) << all;
    EXPECT_NE(details[0].find(cause), std::string::npos) << details[0];
    EXPECT_NE(details[0].find(configFolder), std::string::npos) << details[0];
    EXPECT_EQ(details[1], details[0]) << "the unlock reports nothing and leaves the detail";
}

#ifndef _WIN32
// Linux loads a library that could not start (Windows refuses it): a later
// failure that logs nothing still names why the start failed, until a call
// succeeds.
TEST_F(DiagnosticsTest, FailuresAfterAFailedStartNameItsCause) {
    writeDefaultFile();
    fs::resize_file(iniPath(), (64u << 20) + 1);
    setEnvironment("QOR488CONFIG_LOG", "none");
    Lines lines = run({"load", "0", "0", ";", "detail"});
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_EQ(lines[0].rfind("load -50102", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("detail qor488config_LoadBoard failed with status -50102: the configuration lock is not "
                             "held; the library did not start: " + iniPath() + ": larger than the 64 MiB",
                             0),
              0u)
        << lines[1];
}
#endif

// A failure the library does not log still has its cause: the section.
TEST_F(DiagnosticsTest, AnAbsentBoardIsNamedInTheDetail) {
    writeDefaultFile();
    Lines lines = run({"lock", ";", "load", "57", "1", ";", "detail", ";", "load", "0", "0", ";", "detail", ";",
                       "unlock"});
    ASSERT_EQ(lines.size(), 6u) << joined(lines);
    EXPECT_EQ(lines[1].rfind("load -50150", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "detail [BACKUPGPIB57] is absent or lacks a key");
    EXPECT_EQ(lines[4], "detail ") << "a call that succeeds clears it";
}

#ifndef _WIN32
// The library's look at why it did not start, which the tool and the
// Python package give their users: each cause names its path, a FIFO at
// gpib.ini does not hold the look, and a usable file gives no cause.
// (Windows refuses to load a library whose start failed: there the tool
// makes the same look in its own process.)
TEST_F(DiagnosticsTest, TheStartFailureCauseNamesWhatStandsInTheWay) {
    writeDefaultFile();
    const std::string defaults = readFile(iniPath());
    const struct {
        const char* name;
        std::function<void()> arrange;  // in an empty configuration folder
        std::string cause;
    } cases[] = {
        {"usable", [&] { writeFile(iniPath(), defaults); }, ""},
        {"too large",
         [&] {
             writeFile(iniPath(), defaults);
             fs::resize_file(iniPath(), (64u << 20) + 1);
         },
         iniPath() + " holds 67108865 bytes, more than the 64 MiB it loads; it was left as it is"},
        {"a folder", [&] { fs::create_directory(iniPath()); }, iniPath() + " is not a regular file"},
        {"a link", [&] { fs::create_symlink(scratch.file("elsewhere.ini"), iniPath()); },
         iniPath() + " is not a regular file"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(iniPath().c_str(), 0600), 0); }, iniPath() + " is not a regular file"},
        {"no folder", [&] { fs::remove(configFolder); },
         "the configuration folder " + configFolder + " is missing; 'qor488cfg init' creates it"},
        {"a file as folder",
         [&] {
             fs::remove(configFolder);
             writeFile(configFolder, "");
         },
         "the configuration folder " + configFolder + " is not a folder"},
    };
    for (const auto& c : cases) {
        fs::remove_all(configFolder);
        fs::create_directories(configFolder);
        c.arrange();
        Lines lines = run({"startcause"});
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << joined(lines);
        EXPECT_EQ(lines[0], "startcause " + std::to_string(c.cause.size()) + " " + c.cause) << c.name;
    }
    // Copied as snprintf copies: cut to the size given, the whole length told.
    const std::string whole = "the configuration folder " + configFolder + " is not a folder";
    EXPECT_EQ(run({"startcause", "11"}).at(0), "startcause " + std::to_string(whole.size()) + " the config");
    EXPECT_EQ(run({"startcause", "0"}).at(0), "startcause " + std::to_string(whole.size()) + " ");
    fs::remove(configFolder);
    fs::create_directories(configFolder);
    writeFile(iniPath(), defaults);
}
#endif

// A refused save names the section, the key, the value and what the key
// takes, in the detail and to the handler: boards, device templates and
// board templates alike.
TEST_F(DiagnosticsTest, ARefusedValueIsNamedWithItsSectionKeyAndRange) {
    writeDefaultFile();
    const std::string lab = scratch.file("lab.ini");
    const struct {
        Lines save;
        const char* result;
        const char* named;
    } cases[] = {
        {{"set", "0", "0", "pad", "31"}, "set -1", "[GPIB0] PAD: 31 is out of range (0 to 30)"},
        {{"set", "3", "2", "sad", "80"}, "set -1", "[GPIB3] SAD: 80 is out of range (0 or 96 to 126)"},
        {{"set", "1", "2", "tmo", "18"}, "set -1", "[GPIB1] TMO: 18 is out of range (0 to 17)"},
        {{"setdev", "4", "40", "SCOPE"}, "setdev -1", "[DEV4] PAD: 40 is out of range (0 to 30)"},
        {{"settemplate", "lab", lab, "31"}, "settemplate -1", "[LAB] PAD: 31 is out of range (0 to 30)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        Lines commands = {"diagnostics", ";", "lock", ";"};
        commands.insert(commands.end(), c.save.begin(), c.save.end());
        commands.insert(commands.end(), {";", "detail", ";", "unlock"});
        Lines lines = run(commands);
        EXPECT_EQ(lines, (Lines{"diagnostics", "lock 0", std::string("library [records] ") + c.named, c.result,
                                std::string("detail ") + c.named, "unlock"}));
    }
}

// The list loaders keep status 0 without the lock, but say why no board came.
TEST_F(DiagnosticsTest, ListingWithoutTheLockSaysSo) {
    writeDefaultFile();
    Lines lines = run({"diagnostics", ";", "loadall", "0", "4", ";", "loadarray", "1", "4", "2", ";", "lock", ";",
                       "loadall", "0", "4", ";", "unlock"});
    EXPECT_EQ(lines,
              (Lines{"diagnostics",
                     "library [api] qor488config_LoadAllBoards: no board was loaded: the configuration lock is not "
                     "held (take it with qor488config_LockQor488Config first)",
                     "loadall 0 count=0",
                     "library [api] qor488config_LoadAllBoardsForArrayType: no board was loaded: the configuration "
                     "lock is not held (take it with qor488config_LockQor488Config first)",
                     "loadarray 0 count=0", "lock 0", "loadall 0 count=0", "unlock"}));
}

#ifndef _WIN32
// A program started with standard descriptors closed: the library's own
// files never take those numbers, so no diagnostic line lands in the
// shared lock file (nor what the program prints in a commit's temporary).
TEST_F(DiagnosticsTest, ClosedStandardDescriptorsNeverBecomeTheLibrarysFiles) {
    writeDefaultFile();
    ::unsetenv("QOR_CLIENT_STDERR");
    const struct {
        const char* closing;
        const char* expected;
    } cases[] = {{"2>&-", " 2=null"}, {"<&- >&- 2>&-", "stdfds 0=null 1=null 2=null"}};
    std::string lockFile = configFolder + "/" + kLockFileName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing);
        std::string outFile = scratch.file("closed" + std::to_string(runs_++) + ".txt");
        // A refused save and a failed version check each write a line.
        std::string commands = "lock ';' set 0 0 pad 31 ';' compare 0x01000000 0x01000000 0 probe ';' stdfds ';' "
                               "set 0 2 tmo 13 ';' commit ';' unlock";
        ChildProcess child({"/bin/sh", "-c",
                            "exec '" + helperPath("qor_client") + "' '" + outFile + "' " + commands + " " + c.closing});
        EXPECT_EQ(child.wait(), 0);
        Lines out = readLines(outFile);
        EXPECT_TRUE(contains(out, c.expected)) << joined(out);
        EXPECT_TRUE(contains(out, "commit 0")) << joined(out);
        // Its marker and its queue word, and no line of text.
        std::string held = readFile(lockFile);
        EXPECT_LE(held.size(), static_cast<size_t>(kLockFileSize)) << held;
        EXPECT_EQ(held.find('\n'), std::string::npos) << held;
        EXPECT_EQ(readFile(iniPath()).find("probe"), std::string::npos);
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureDetailTest,
    ::testing::Values(
        FailureCase{"link", true, false, "-50150", "a link stands in place of the file"},
        FailureCase{"too-large", true, false, "-50150", "larger than the 64 MiB a configuration file may have"},
        FailureCase{"unreadable", true, true, "-50150", "no permission to read it"},
        FailureCase{"lock-file", true, false, "-50561", "is not a regular file"},
        FailureCase{"commit", true, true, "-1",
                    "not replaced, the file is left as it was: its temporary file could not be created in its folder: "
                    "Permission denied"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

}  // namespace
