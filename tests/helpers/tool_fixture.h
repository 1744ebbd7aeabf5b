// The qor488cfg tool run as a real process against the real library, in
// the configuration folder of the test.
#ifndef QOR488CONFIG_TESTS_TOOL_FIXTURE_H
#define QOR488CONFIG_TESTS_TOOL_FIXTURE_H

#include "helpers/library_fixture.h"
#include "helpers/test_accounts.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

struct ToolRun {
    int exitCode;
    std::string output;  // standard output and error
};

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ToolTest : public LibraryTest {
protected:
    ToolRun tool(const std::vector<std::string>& arguments) {
        std::string outFile = scratch.file("tool" + std::to_string(runs_++) + ".txt");
        std::unique_ptr<ChildProcess> child = startTool(arguments, outFile);
        int code = child->wait();
        return {code, textOf(outFile)};
    }

    // The run's standard output and error apart, for what scripts parse.
    struct SplitRun {
        int exitCode;
        std::string out, err;
    };
    SplitRun toolSplit(const std::vector<std::string>& arguments) {
        std::string outFile = scratch.file("tool" + std::to_string(runs_) + ".out");
        std::string errFile = scratch.file("tool" + std::to_string(runs_++) + ".err");
        std::vector<std::string> all = {helperPath("qor488cfg")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        int code = ChildProcess(all, outFile, errFile).wait();
        return {code, textOf(outFile), textOf(errFile)};
    }

    std::unique_ptr<ChildProcess> startTool(const std::vector<std::string>& arguments, const std::string& outFile) {
        std::vector<std::string> all = {helperPath("qor488cfg")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(all, outFile);
    }

#ifndef _WIN32
    // The tool run by another account, its standard output and error in
    // one file that account may write.
    ToolRun toolAs(const TestAccount& account, const std::vector<std::string>& arguments) {
        const std::string out = scratch.file("as-" + account.name + std::to_string(runs_++) + ".txt");
        const std::string program = helperPath("qor488cfg");
        writeFile(out, "");
        ::chmod(out.c_str(), 0666);
        std::vector<const char*> argv = {program.c_str()};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        int code = runAs(account, [&] {
            int fd = ::open(out.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) return 126;
            ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
            return 126;
        });
        return {code, textOf(out)};
    }
#endif

    // Without the carriage returns of Windows text output.
    static std::string textOf(const std::string& path) {
        std::string text = readFile(path);
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }

private:
    int runs_ = 0;
};

#endif
