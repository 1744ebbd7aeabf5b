// The browser page's server (qor488cfg ui) as a real process in a private
// PROGRAMDATA folder:
// - the page's first load (the page, its script and style, the overview);
// - a save's round trip against `qor488cfg set` of the same change;
// - the idle server: its threads' wake-ups a second with no page open and
//   with one page's live feed open, and its resident memory.
#include <httplib.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Gives back the raw status from waitpid, not an exit code: 0 means the tool ran and exited with
// 0, and -1 stays when it could not be spawned. Both output streams go to /dev/null, so callers
// have only this number to go by.
int runTool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv = {const_cast<char*>(QOR_TOOL_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, QOR_TOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The server, its port and the cookie its token was traded for.
struct UiServer {
    pid_t pid = 0;
    int port = 0;
    std::string cookie;

    // Reads the first line the server prints, takes the port and path from the address in it, and
    // requests that path once to get the session cookie. True only when that request was answered
    // with a 303.
    bool start() {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {QOR_TOOL_PATH, "ui", "--no-browser", nullptr};
        bool started = posix_spawn(&pid, QOR_TOOL_PATH, &actions, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go before the loop below: while it is open, a
        // server that exits without printing a newline would never give end of file, and the read
        // would block.
        close(out[1]);
        std::string line;
        char c;
        while (started && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        size_t colon = line.rfind(':'), slash = line.find('/', colon);
        if (!started || colon == std::string::npos || slash == std::string::npos) return false;
        port = std::atoi(line.substr(colon + 1, slash - colon - 1).c_str());
        httplib::Client client("127.0.0.1", port);
        // The client does not follow redirects unless told to, so the 303 itself arrives here with
        // its Set-Cookie header.
        auto traded = client.Get(line.substr(slash).c_str());
        if (!traded || traded->status != 303) return false;
        std::string set = traded->get_header_value("Set-Cookie");
        // Keeps the name and value and drops the attributes: "a=b; Path=/" becomes "a=b". Without
        // a semicolon the whole header is kept.
        cookie = set.substr(0, set.find(';'));
        return true;
    }

    httplib::Headers headers(bool change) const {
        httplib::Headers all = {{"Cookie", cookie}};
        if (change) {
            all.emplace("Origin", "http://127.0.0.1:" + std::to_string(port));
            all.emplace("X-Qor488cfg-Request", "1");
        }
        return all;
    }

    // The guard matters: kill with pid 0 would signal this program's whole process group. The wait
    // makes sure that the server is gone before main removes its folder.
    ~UiServer() {
        if (pid <= 0) return;
        kill(pid, SIGINT);
        waitpid(pid, nullptr, 0);
    }
};

std::unique_ptr<fs::path> programData;
std::unique_ptr<UiServer> server;

// Starts the server on the first call and shares it afterwards. Benchmarks call it ahead of their
// timed loop, so the start-up is not in their figures.
UiServer& theServer(benchmark::State& state) {
    if (!server) {
        // Not under the temporary folder: the library watches the folder's
        // ancestors, and every other program's files there would wake it.
        programData = std::make_unique<fs::path>(fs::path(QOR_BENCH_DATA) / ("ui-" + std::to_string(getpid())));
        fs::create_directories(*programData);
        // Set before anything is spawned, since the tool and the server get the folder through the
        // inherited environment.
        setenv("PROGRAMDATA", programData->c_str(), 1);
        runTool({"init"});
        // PAD starts at 1, a value that neither the saves (2 and 3) nor the sets (4 and 5) write.
        runTool({"set", "board", "0", "BoardType=0x5B", "PAD=1"});
        server = std::make_unique<UiServer>();
        if (!server->start()) state.SkipWithError("the page's server did not start");
    }
    return *server;
}

void BM_Ui_FirstLoad(benchmark::State& state) {
    UiServer& ui = theServer(state);
    for (auto _ : state) {
        // A new client each round, so that no connection is carried over from the load before.
        httplib::Client client("127.0.0.1", ui.port);
        for (const char* path : {"/", "/app.js", "/style.css", "/api/overview"}) {
            auto response = client.Get(path, ui.headers(false));
            if (!response || response->status != 200) state.SkipWithError(path);
            benchmark::DoNotOptimize(response->body.size());
        }
    }
}
BENCHMARK(BM_Ui_FirstLoad)->Unit(benchmark::kMillisecond);

// Each save changes PAD, so that every round commits.
void BM_Ui_SaveRoundTrip(benchmark::State& state) {
    UiServer& ui = theServer(state);
    httplib::Client client("127.0.0.1", ui.port);
    int pad = 2;
    for (auto _ : state) {
        std::string body = "{\"edits\": {\"PAD\": \"" + std::to_string(pad) + "\"}}";
        pad = pad == 2 ? 3 : 2;
        auto response = client.Post("/api/boards/0", ui.headers(true), body, "application/json");
        if (!response || response->body.find("\"ok\":true") == std::string::npos) state.SkipWithError("refused");
    }
}
BENCHMARK(BM_Ui_SaveRoundTrip)->Unit(benchmark::kMillisecond);

void BM_Tool_SetSameChange(benchmark::State& state) {
    theServer(state);  // the same station, the server listening meanwhile
    int pad = 4;
    for (auto _ : state) {
        std::string edit = "PAD=" + std::to_string(pad);
        // Alternates 4, 5, 4, apart from the 2 and 3 of the save benchmark, so the first set
        // differs from what that one left.
        pad = pad == 4 ? 5 : 4;
        if (runTool({"set", "board", "0", edit}) != 0) state.SkipWithError("set failed");
    }
}
BENCHMARK(BM_Tool_SetSameChange)->Unit(benchmark::kMillisecond);

// Context switches of every thread of the process: each is a wake-up.
long switchesOf(pid_t pid) {
    // The kernel's counts run from each thread's start, so one total means little alone;
    // wakeUpsPerSecond subtracts two.
    long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    return total;
}

// VmRSS is given in kB; -1 when the status file cannot be read or has no such line.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.substr(6).c_str());
    return -1;
}

// Blocks for the whole span. With 1200 switches before and 1250 after 5 seconds, the result is 10.
double wakeUpsPerSecond(pid_t pid, std::chrono::seconds span) {
    long before = switchesOf(pid);
    std::this_thread::sleep_for(span);
    return static_cast<double>(switchesOf(pid) - before) / static_cast<double>(span.count());
}

void BM_Ui_Idle(benchmark::State& state) {
    UiServer& ui = theServer(state);
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // what the last request left settles
        state.counters["wakeups_per_s_no_page"] = wakeUpsPerSecond(ui.pid, std::chrono::seconds(5));
        // One page open: its live feed, held by a client thread.
        std::thread page([&ui] {
            httplib::Client client("127.0.0.1", ui.port);
            // Longer than the 6 seconds or so that the feed is held, so a quiet feed does not time
            // out during the count.
            client.set_read_timeout(std::chrono::seconds(20));
            // Returning true keeps the stream open, so this call blocks until the connection ends;
            // hence the separate thread.
            client.Get("/api/events", ui.headers(false), [](const char*, size_t) { return true; });
        });
        // Leaves the feed time to connect, so that its set-up stays out of the count.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["wakeups_per_s_one_page"] = wakeUpsPerSecond(ui.pid, std::chrono::seconds(5));
        state.counters["rss_MiB"] = static_cast<double>(residentKiB(ui.pid)) / 1024.0;
        // Stopping the server is what ends the feed, so it comes before the join, which would
        // otherwise wait on an open stream. Clearing pid keeps the destructor from signalling a
        // process already reaped.
        kill(ui.pid, SIGINT);
        waitpid(ui.pid, nullptr, 0);
        ui.pid = 0;
        page.join();
    }
}
// One iteration, registered last: the body stops the shared server, and theServer would not start
// another because the pointer is still set.
BENCHMARK(BM_Ui_Idle)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server stops before its folder is removed. programData is null when no benchmark asked
    // for the server.
    server.reset();
    if (programData) fs::remove_all(*programData);
    return 0;
}
