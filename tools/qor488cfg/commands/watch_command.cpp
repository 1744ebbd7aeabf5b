// watch: a line (or a JSON object) for every board change until interrupted.
#include "commands/commands.h"
#include "core/output.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

// Prints a line or JSON object each time the library reports a board change, until a signal
// arrives or the wanted count is reached. The library calls onChange, which reads the boards
// again, prints them and adds to the counter. Meanwhile watchChanges polls that counter and this
// flag. Both are atomic because they are written outside the polling loop, by the callback and the
// signal handler.
std::atomic<bool> interrupted{false};

// The handler does no more than set the flag, as little else is allowed in a signal handler; the
// loop in watchChanges does the unregistering.
void onInterrupt(int) { interrupted = true; }

struct Watch {
    Library* library;
    const Options* options;
    std::atomic<long> changes{0};
};

// UTC, to the millisecond: lines from several machines sort together.
std::string timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::gmtime(&seconds));
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03ldZ", text, millis);
    return withMillis;
}

// The configured boards as they are now; the callback runs with no lock
// of the library held, so it may take the lock itself.
std::vector<int> configuredBoards(Library& library, uint32_t timeoutMs) {
    std::vector<int> boards;
    // One lock covers the whole loop, so the boards listed belong to a single state of the
    // configuration.
    ConfigurationLock lock(library, timeoutMs);
    for (int n = 0; lock.held() && n < QOR488CONFIG_BOARD_COUNT; ++n) {
        tBoardConfig record;
        int32_t loaded = 0;
        library.loadBoard(static_cast<uint8_t>(n), QOR488CONFIG_SELECT_WORKING, &record, &loaded);
        // A section can load well and still mean no board: type 0xFF marks that case and is left
        // out.
        if (loaded == 0 && record.boardType != 0xFF) boards.push_back(n);
    }
    return boards;
}

void onChange(void* context) {
    Watch& watch = *static_cast<Watch*>(context);
    std::vector<int> boards = configuredBoards(*watch.library, watch.options->timeoutMs);
    std::string list;
    // Boards 0 and 2 become "0, 2" for the JSON array and "0 2" for the plain line.
    for (int board : boards) list += (list.empty() ? "" : watch.options->json ? ", " : " ") + std::to_string(board);
    if (watch.options->json)
        std::printf("{\"schema\": %d, \"time\": %s, \"event\": \"boards-changed\", \"configured\": [%s]}\n", kJsonSchema,
                    jsonString(timestamp()).c_str(),
                    list.c_str());
    else
        std::printf("%s  boards changed; configured: %s\n", timestamp().c_str(), list.empty() ? "none" : list.c_str());
    // Output to a pipe or file is usually buffered in blocks; without the flush a reader would see
    // changes late.
    std::fflush(stdout);
    // Counted after printing, so the loop cannot reach its limit before the line is out.
    ++watch.changes;
}

}  // namespace

int watchChanges(Library& library, const Options& options) {
    Watch watch{&library, &options};
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    int32_t status = 0;
    library.registerForChanges(onChange, &watch, &status);
    if (status != 0) return reportStatus("register for change notification", status);
    if (options.json)
        std::printf("{\"schema\": %d, \"time\": %s, \"event\": \"watching\"}\n", kJsonSchema, jsonString(timestamp()).c_str());
    else
        std::printf("watching for board changes (Ctrl+C ends)\n");
    std::fflush(stdout);
    // A count of 0 means no limit. Several changes can arrive within one 50 ms sleep, so more
    // lines than the count may be printed.
    while (!interrupted && (options.count == 0 || watch.changes < options.count))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The library was given the address of the local watch, so the callback is withdrawn before
    // this function returns.
    library.registerForChanges(nullptr, nullptr, &status);
    return kExitOk;
}
