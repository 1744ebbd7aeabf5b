// The qor488cfg tool run as a real process against the real library, in
// the configuration folder of the test.
#ifndef QOR488CONFIG_TESTS_TOOL_FIXTURE_H
#define QOR488CONFIG_TESTS_TOOL_FIXTURE_H

#include "helpers/library_fixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

    std::unique_ptr<ChildProcess> startTool(const std::vector<std::string>& arguments, const std::string& outFile) {
        std::vector<std::string> all = {helperPath("qor488cfg")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(all, outFile);
    }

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
