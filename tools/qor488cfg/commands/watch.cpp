// watch: a line (or a JSON object) for every change of the boards until
// interrupted, saying which boards changed and how. The library calls back
// for changes of the boards only; the device templates are read again at
// each call, so that a template changed along with them is reported too.
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/output.h"
#include "core/station_snapshot.h"
#include "core/status_text.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> interruptedBy{0};

void onInterrupt(int signal) { interruptedBy = signal; }

struct Watch {
    Library* library = nullptr;
    const GlobalOptions* global = nullptr;
    std::mutex mutex;  // the callback's thread and the start share `last`
    StationSnapshot last;
    bool known = false;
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

std::string configuredList(const StationSnapshot& station, const char* separator) {
    std::string list;
    for (const auto& board : station.boards) list += (list.empty() ? "" : separator) + std::to_string(board.first);
    return list;
}

std::string jsonChange(const StationChange& change) {
    std::string keys;
    for (const std::string& key : change.keys) keys += (keys.empty() ? "" : ", ") + jsonString(key);
    return "{\"" + change.kind + "\": " + std::to_string(change.number) + ", \"change\": " + jsonString(change.what) +
           ", \"keys\": [" + keys + "]}";
}

void printChanges(bool json, const StationSnapshot& now, const std::vector<StationChange>& changes) {
    if (json) {
        std::string list;
        for (const StationChange& change : changes) list += (list.empty() ? "" : ", ") + jsonChange(change);
        std::printf("{\"schema\": %d, \"time\": %s, \"event\": \"boards-changed\", \"configured\": [%s], "
                    "\"changes\": [%s]}\n",
                    kJsonSchema, jsonString(timestamp()).c_str(), configuredList(now, ", ").c_str(), list.c_str());
        return;
    }
    std::string configured = configuredList(now, " ");
    std::printf("%s  boards changed; configured: %s\n", timestamp().c_str(),
                configured.empty() ? "none" : configured.c_str());
    for (const StationChange& change : changes) std::printf("  %s\n", change.text().c_str());
}

// The callback runs with no lock of the library held, so it may take the
// lock itself. A reading that failed is reported as such: it says nothing
// about which boards are configured.
void onChange(void* context) {
    Watch& watch = *static_cast<Watch*>(context);
    bool json = watch.global->json;
    StationSnapshot now;
    int32_t status = 0;
    bool read = readStation(*watch.library, watch.global->timeoutMs, now, status);
    std::lock_guard<std::mutex> guard(watch.mutex);
    if (!read) {
        std::string why = std::string(statusText(status)) + " (status " + std::to_string(status) + ")";
        if (json)
            std::printf("{\"schema\": %d, \"time\": %s, \"event\": \"error\", \"status\": %d, \"message\": %s}\n",
                        kJsonSchema, jsonString(timestamp()).c_str(), status,
                        jsonString("the boards changed, but could not be read: " + why).c_str());
        else
            std::printf("%s  boards changed, but could not be read: %s\n", timestamp().c_str(), why.c_str());
    } else {
        printChanges(json, now, watch.known ? stationChanges(watch.last, now) : std::vector<StationChange>{});
        watch.last = now;
        watch.known = true;
    }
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
        Watch watch;
        watch.library = &context.library;
        watch.global = &context.global;
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
        int32_t status = 0;
        // What is there now, to compare the first change with.
        watch.known = readStation(context.library, context.global.timeoutMs, watch.last, status);
        status = 0;
        context.library.registerForChanges(onChange, &watch, &status);
        if (status != 0) return reportStatus("register for change notification", status);
        if (context.global.json)
            std::printf("{\"schema\": %d, \"time\": %s, \"event\": \"watching\"}\n", kJsonSchema,
                        jsonString(timestamp()).c_str());
        else
            std::printf("watching for board changes (Ctrl+C ends)\n");
        std::fflush(stdout);
        while (!interruptedBy && (count_ == 0 || watch.changes < count_))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        context.library.registerForChanges(nullptr, nullptr, &status);
        // As the shell reports a program ended by a signal: 128 + its number.
        return interruptedBy ? 128 + interruptedBy : kExitOk;
    }

private:
    long count_ = 0;
};

}  // namespace

void setupWatch(CommandRegistry& registry) {
    registry.add<WatchCommand>(registry.app(), "watch",
                               "a line per board change, with what changed, until Ctrl+C (device templates are "
                               "read again at each board change; the library reports no other)");
}
