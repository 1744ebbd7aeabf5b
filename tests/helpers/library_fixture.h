// Integration fixture: a configuration folder of the test's own (Linux:
// PROGRAMDATA pointed at a temporary folder; Windows: the real common
// application-data folder, emptied, with the tests run one at a time) and
// clients that load the real shared library in fresh processes.
#ifndef QOR488CONFIG_TESTS_LIBRARY_FIXTURE_H
#define QOR488CONFIG_TESTS_LIBRARY_FIXTURE_H

#include "helpers/process.h"
#include "helpers/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one client to its end; returns its output lines.
    std::vector<std::string> run(const std::vector<std::string>& commands);
    // Starts a client; its output goes to `outFile`.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& commands, const std::string& outFile);
    // Waits until `outFile` holds a line starting with `prefix`.
    bool waitForLine(const std::string& outFile, const std::string& prefix, int timeoutMs = 20000);

    std::string iniPath() const;
    std::string configFolder;  // ...Varnholt/Qor-488.2
    TempFolder scratch;        // client outputs, templates

private:
    std::unique_ptr<TempFolder> programData_;
    int runs_ = 0;
};

std::vector<std::string> readLines(const std::string& path);

// The configuration lock's file, kept in the configuration folder (POSIX).
inline constexpr char kLockFileName[] = ".QOR488CONFIG_ConfigurationLock.lock";

#endif
