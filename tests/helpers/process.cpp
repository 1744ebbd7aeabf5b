/*
 * Starts child programs, optionally with their output sent to files, and collects their exit
 * codes. The constructor launches the child and stores its process handle or id; wait() turns that
 * into an exit code once and keeps it, and kill() ends the child by force and then goes through
 * wait(). Destroying an object whose child was never waited for kills that child. The free
 * functions locate programs beside the running test and set environment variables, which children
 * started afterwards inherit.
 */
#include "helpers/process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& outputFile,
                           const std::string& errorFile) {
#ifdef _WIN32
    // _spawnv joins the arguments into one command line, so quotes keep an argument with blanks in
    // one piece.
    std::vector<std::string> quoted;
    for (const auto& a : arguments) quoted.push_back("\"" + a + "\"");
    std::vector<const char*> argv;
    for (const auto& a : quoted) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // The child inherits descriptors 1 and 2: point them at the file while
    // it starts.
    int saved[2] = {-1, -1};
    if (!outputFile.empty()) {
        // Text still buffered here would otherwise land in the child's file once the descriptors
        // are switched.
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd = 1; fd <= 2; ++fd) {
            const std::string& name = fd == 2 && !errorFile.empty() ? errorFile : outputFile;
            // Both streams share one open file and so one position; opening it twice would let
            // them overwrite each other.
            if (fd == 2 && name == outputFile) {
                saved[1] = _dup(2);
                _dup2(1, 2);
                continue;
            }
            int file = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
            if (file == -1) throw std::runtime_error("cannot create " + name);
            saved[fd - 1] = _dup(fd);
            _dup2(file, fd);
            _close(file);
        }
    }
    handle_ = _spawnv(_P_NOWAIT, arguments[0].c_str(), argv.data());
    for (int fd = 1; fd <= 2; ++fd)
        if (saved[fd - 1] != -1) {
            _dup2(saved[fd - 1], fd);
            _close(saved[fd - 1]);
        }
#else
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in the order added, so descriptor 1 already points at the file when 2 is
        // copied from it.
        if (errorFile.empty())
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid;
    // On failure handle_ keeps its initial -1, which the check below turns into an exception.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) handle_ = pid;
    posix_spawn_file_actions_destroy(&actions);
#endif
    if (handle_ == -1) throw std::runtime_error("cannot start " + arguments[0]);
}

ChildProcess::~ChildProcess() {
    if (!done_) kill();
}

int ChildProcess::wait() {
    // The handle is closed, or the process reaped, after the first wait, so later calls use the
    // stored code.
    if (done_) return exitCode_;
#ifdef _WIN32
    HANDLE process = reinterpret_cast<HANDLE>(handle_);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    exitCode_ = static_cast<int>(code);
#else
    int status = 0;
    waitpid(static_cast<pid_t>(handle_), &status, 0);
    // A child ended by a signal has no exit code of its own: SIGKILL (9) gives 128 + 9 = 137, the
    // code that kill() passes on Windows.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    done_ = true;
    return exitCode_;
}

void ChildProcess::kill() {
    if (done_) return;
#ifdef _WIN32
    TerminateProcess(reinterpret_cast<HANDLE>(handle_), 137);
#else
    ::kill(static_cast<pid_t>(handle_), SIGKILL);
#endif
    wait();
}

std::string programFolder() {
#ifdef _WIN32
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().string();
#else
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
#endif
}

std::string helperPath(const std::string& name) {
#ifdef _WIN32
    return (std::filesystem::path(programFolder()) / (name + ".exe")).string();
#else
    return (std::filesystem::path(programFolder()) / name).string();
#endif
}

void setEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}
