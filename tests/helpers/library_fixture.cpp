/*
 * Gives each test an emptied configuration folder, runs the client program against it and reads
 * back the lines the client wrote. SetUp() must finish before a client starts, because a child
 * takes its environment, such as QOR_CLIENT_STDERR, when it is launched. run() goes through
 * start() and wait() to readLines(); tests that need a client running beside them call start()
 * themselves and poll its output with waitForLine().
 */
#include "helpers/library_fixture.h"

#include "platform/app_data.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

void LibraryTest::SetUp() {
#ifdef _WIN32
    char base[300];
    ASSERT_TRUE(platCommonAppDataFolder(base, sizeof base));
    fs::path folder = fs::path(base) / "Varnholt" / "Qor-488.2";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
#else
    programData_ = std::make_unique<TempFolder>();
    setEnvironment("PROGRAMDATA", programData_->path());
    fs::path folder = fs::path(programData_->path()) / "Varnholt" / "Qor-488.2";
#endif
    fs::create_directories(folder);
    configFolder = folder.string();
    setEnvironment("QOR_CLIENT_STDERR", scratch.file("stderr.txt"));
}

void LibraryTest::TearDown() {
    std::error_code ignored;
    // Puts the owner's rights back in case a test took them away, since the folder could not be
    // emptied without them. The error code keeps a failure from throwing.
    fs::permissions(configFolder, fs::perms::owner_all, fs::perm_options::add, ignored);
#ifdef _WIN32
    fs::remove_all(configFolder, ignored);
#endif
}

std::string LibraryTest::iniPath() const { return (fs::path(configFolder) / "gpib.ini").string(); }

std::unique_ptr<ChildProcess> LibraryTest::start(const std::vector<std::string>& commands,
                                                 const std::string& outFile) {
    std::vector<std::string> arguments = {helperPath("qor_client"), outFile};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    return std::make_unique<ChildProcess>(arguments);
}

std::vector<std::string> LibraryTest::run(const std::vector<std::string>& commands) {
    // A new number for each call keeps outputs apart: the client appends, so a reused name would
    // mix two runs.
    std::string outFile = scratch.file("run" + std::to_string(runs_++) + ".txt");
    auto child = start(commands, outFile);
    int code = child->wait();
    if (code != 4) {  // 4: the library refused to load, which tests check by its line
        EXPECT_EQ(code, 0);
    }
    std::vector<std::string> lines = readLines(outFile);
    // Drop the load and unload lines: tests look at the commands' results.
    if (!lines.empty() && lines.front() == "loaded") lines.erase(lines.begin());
    // A client that was killed or left early has no such line, so the last line goes only if it
    // matches.
    if (!lines.empty() && lines.back() == "unloaded") lines.pop_back();
    return lines;
}

bool LibraryTest::waitForLine(const std::string& outFile, const std::string& prefix, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Reads the whole file again each round; a file that is not there yet simply gives no
        // lines.
        for (const auto& line : readLines(outFile))
            if (line.rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves a carriage return in place, and it would spoil comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
