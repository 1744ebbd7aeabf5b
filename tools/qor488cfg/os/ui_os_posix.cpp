/*
 * Gives the page's server its random bytes, its way to run this same program as a child, and the
 * temporary page that leads the browser to it, using Linux and POSIX calls. A run makes three
 * pipes, spawns the child on them, closes the child's ends here, moves the data until both outputs
 * end, and only then collects the exit status. The launcher page stays on disk after the browser
 * is started, so the caller keeps the returned name and passes it back to have the page removed.
 */
#include "os/ui_os.h"
#include "ui/launcher_page.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace {

// End 0 is read from and end 1 written to. A closed end is -1, so closing twice is harmless and
// the destructor releases whatever an early return left open.
struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void close(int end) {
        if (fd[end] >= 0) ::close(fd[end]);
        fd[end] = -1;
    }
    ~Pipe() {
        close(0);
        close(1);
    }
};

// Feeds the input and drains both outputs together, so that a child that
// writes much before it reads never blocks either side.
void exchange(Pipe& in, Pipe& out, Pipe& err, const std::string& input, ProgramRun& run) {
    size_t written = 0;
    if (input.empty()) in.close(1);
    char buffer[65536];
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        // poll skips negative descriptors and reports nothing for them, so ends already closed can
        // stay in the array.
        pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[2].revents) {
            ssize_t n = ::write(in.fd[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // Closing the write end is what lets the child see the end of its input.
            if (n < 0 || written == input.size()) in.close(1);
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up sets revents as well, so the read that returns 0 gets its turn and closes
            // the pipe, which ends the outer loop.
            if (!fds[i].revents) continue;
            Pipe& pipe = i == 0 ? out : err;
            ssize_t n = ::read(pipe.fd[0], buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? run.output : run.errors).append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                pipe.close(0);
        }
    }
}

}  // namespace

bool osRandomBytes(unsigned char* bytes, size_t count) {
    size_t got = 0;
    while (got < count) {
        ssize_t n = ::getrandom(bytes + got, count - got, 0);
        // getrandom may be interrupted or give fewer bytes than asked for, hence the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool osRunThisProgram(const std::vector<std::string>& arguments, const std::string& input, ProgramRun& run) {
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        run.errors = "cannot tell where this program is";
        return false;
    }
    self[length] = '\0';
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        run.errors = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but dup2 clears that on the copies, so the child keeps just 0,
    // 1 and 2 of them.
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    std::vector<char*> argv = {self};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int started = ::posix_spawn(&child, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While a write end of an output stayed open here, its read would never report the end and
    // exchange would not return.
    in.close(0);
    out.close(1);
    err.close(1);
    if (started != 0) {
        // posix_spawn returns the error number instead of setting errno.
        run.errors = std::string("cannot start ") + self + ": " + std::strerror(started);
        return false;
    }
    exchange(in, out, err, input, run);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3; a child killed by signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string osOpenInBrowser(const std::string& url) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string launcher = std::string(runtime && *runtime ? runtime : "/tmp") + "/qor488cfg-ui-XXXXXX.html";
    std::vector<char> name(launcher.begin(), launcher.end());
    name.push_back('\0');
    // The 5 is the length of ".html", which follows the X's; the call writes the chosen name into
    // the buffer, so it is copied back below.
    int fd = ::mkstemps(name.data(), 5);  // mode 0600
    if (fd < 0) return "";
    launcher = name.data();
    std::string page = launcherPage(url);
    bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    ::close(fd);
    if (!written) {
        ::unlink(launcher.c_str());
        return "";
    }
    const char* argv[] = {"xdg-open", launcher.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (::posix_spawnp(&child, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0)
        std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    posix_spawn_file_actions_destroy(&actions);
    return launcher;
}

void osForgetBrowserLauncher(const std::string& launcher) {
    if (!launcher.empty()) ::unlink(launcher.c_str());
}
