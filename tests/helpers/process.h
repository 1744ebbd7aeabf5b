// Starting, waiting for and killing real child processes.
#ifndef QOR488CONFIG_TESTS_PROCESS_H
#define QOR488CONFIG_TESTS_PROCESS_H

#include <cstdint>
#include <string>
#include <vector>

class ChildProcess {
public:
    // With `outputFile`, the child's standard output and error go there;
    // with `errorFile` too, its standard error goes there instead.
    explicit ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile = "",
                          const std::string& errorFile = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int wait();  // exit code
    void kill();  // SIGKILL / TerminateProcess, then wait

private:
    intptr_t handle_ = -1;
    bool done_ = false;
    int exitCode_ = -1;
};

// The folder of the running test program (helpers live beside it).
std::string programFolder();
std::string helperPath(const std::string& name);
void setEnvironment(const std::string& name, const std::string& value);

#endif
