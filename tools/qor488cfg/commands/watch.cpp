// watch: a line (or a JSON object) for every board change until interrupted.
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/board_state.h"
#include "core/output.h"

#include "records/section_names.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

std::atomic<bool> interrupted{false};

void onInterrupt(int) { interrupted = true; }

struct Watch {
    Library* library;
    const GlobalOptions* global;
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
    ConfigurationLock lock(library, timeoutMs);
    for (int n = 0; lock.held() && n <= kLastBoard; ++n) {
        tBoardConfig record;
        int32_t loaded = 0;
        if (loadBoardState(library, static_cast<uint8_t>(n), QOR488CONFIG_SELECT_WORKING, record, loaded) ==
                BoardState::Configured &&
            loaded == 0)
            boards.push_back(n);
    }
    return boards;
}

void onChange(void* context) {
    Watch& watch = *static_cast<Watch*>(context);
    bool json = watch.global->json;
    std::vector<int> boards = configuredBoards(*watch.library, watch.global->timeoutMs);
    std::string list;
    for (int board : boards) list += (list.empty() ? "" : json ? ", " : " ") + std::to_string(board);
    if (json)
        std::printf("{\"schema\": %d, \"time\": %s, \"event\": \"boards-changed\", \"configured\": [%s]}\n",
                    kJsonSchema, jsonString(timestamp()).c_str(), list.c_str());
    else
        std::printf("%s  boards changed; configured: %s\n", timestamp().c_str(), list.empty() ? "none" : list.c_str());
    std::fflush(stdout);
    ++watch.changes;
}

class WatchCommand final : public Command {
public:
    explicit WatchCommand(CLI::App& node) {
        node.add_option("--count", count_, "end after N changes")->type_name("N")->transform(decimalIn(1, 1000000000));
    }

    Needs needs() const override { return Needs::Library; }

    int run(CommandContext& context) override {
        Watch watch{&context.library, &context.global};
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
        int32_t status = 0;
        context.library.registerForChanges(onChange, &watch, &status);
        if (status != 0) return reportStatus("register for change notification", status);
        if (context.global.json)
            std::printf("{\"schema\": %d, \"time\": %s, \"event\": \"watching\"}\n", kJsonSchema,
                        jsonString(timestamp()).c_str());
        else
            std::printf("watching for board changes (Ctrl+C ends)\n");
        std::fflush(stdout);
        while (!interrupted && (count_ == 0 || watch.changes < count_))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        context.library.registerForChanges(nullptr, nullptr, &status);
        return kExitOk;
    }

private:
    long count_ = 0;
};

}  // namespace

void setupWatch(CommandRegistry& registry) {
    registry.add<WatchCommand>(registry.app(), "watch", "a line per board change until Ctrl+C");
}
