// A whole process as a script runs it, beside its floors: starting the
// interpreter alone (python3 -c pass), importing the package, one
// transaction (lock, load, save, commit, unlock) from Python, and the same
// transaction from the C example program. Each iteration starts one process
// and waits for it; the package's bytecode is compiled once beforehand, as
// an installed package's is. Run with repetitions and random interleaving
// (the defaults below) so that the figures alternate on a loaded machine.
// The time is the wall clock's: this process only waits.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string scratch;  // PROGRAMDATA and the bytecode cache of this run

const char* kTransaction =
    "import qor488config\n"
    "with qor488config.transaction() as cfg:\n"
    "    board = cfg.load_board(0)\n"
    "    board.tmo = 11\n"
    "    cfg.save_board(0, board)\n";

bool run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void process(benchmark::State& state, std::vector<std::string> arguments) {
    if (!run(arguments)) {  // also warms the caches the timed runs find
        state.SkipWithError("the program failed");
        return;
    }
    for (auto _ : state)
        if (!run(arguments)) state.SkipWithError("the program failed");
}

void setUp() {
    char pattern[] = "/tmp/qor488-python-bench.XXXXXX";
    scratch = mkdtemp(pattern);
    std::filesystem::create_directories(scratch + "/Varnholt/Qor-488.2");
    setenv("PROGRAMDATA", scratch.c_str(), 1);
    setenv("PYTHONPATH", QOR_PYTHON_PACKAGE_DIR, 1);
    setenv("QOR488CONFIG_LIBRARY", QOR_LIBRARY_PATH, 1);
    setenv("PYTHONPYCACHEPREFIX", (scratch + "/pycache").c_str(), 1);
    unsetenv("PYTHONDONTWRITEBYTECODE");
    // Board 0 for the transactions to change.
    run({QOR_PYTHON, "-c",
         "import qor488config\n"
         "with qor488config.transaction() as cfg:\n"
         "    cfg.save_board(0, cfg.new_board())\n"});
}

}  // namespace

BENCHMARK_CAPTURE(process, python_pass_floor, {QOR_PYTHON, "-c", "pass"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(process, python_import, {QOR_PYTHON, "-c", "import qor488config"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(process, python_transaction, {QOR_PYTHON, "-c", kTransaction})->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef QOR_C_CLIENT
BENCHMARK_CAPTURE(process, c_transaction, {QOR_C_CLIENT, "0", "11"})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9", interleave = "--benchmark_enable_random_interleaving=true",
                minimum = "--benchmark_min_time=0.3";
    for (std::string* option : {&repetitions, &interleave, &minimum})
        arguments.insert(arguments.begin() + 1, &(*option)[0]);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch);
    return 0;
}
