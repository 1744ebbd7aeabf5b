// watch: a line (or a JSON object) for every change of the boards until
// interrupted, saying which boards changed and how. The library calls back
// for changes of the boards only; the device templates are read again at
// each call, so that a template changed along with them is reported too.
#include "cli/errors.h"
#include "cli/operands.h"
#include "commands/command_setups.h"
#include "core/output.h"
#include "core/output_writer.h"
#include "core/station_snapshot.h"
#include "core/status_text.h"
#include "os/tool_os.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::atomic<int> interruptedBy{0};

void onInterrupt(int signal) {
    interruptedBy = signal;
    osWake();
}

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
    const SectionKeys section = change.sectionKeys();
    std::string keys;
    for (const KeyChange& key : change.keys)
        keys += (keys.empty() ? "" : ", ") + std::string("{\"key\": ") + jsonString(key.key) +
                ", \"before\": " + keyTextJson(section, key.key, key.before) +
                ", \"after\": " + keyTextJson(section, key.key, key.after) + "}";
    return "{\"" + change.kind + "\": " + std::to_string(change.number) + ", \"change\": " + jsonString(change.what) +
           ", \"keys\": [" + keys + "]}";
}

void printChanges(bool json, const StationSnapshot& now, const std::vector<StationChange>& changes) {
    if (json) {
        std::string list;
        for (const StationChange& change : changes) list += (list.empty() ? "" : ", ") + jsonChange(change);
        printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"time\": " + jsonString(timestamp()) +
                  ", \"event\": \"boards-changed\", \"configured\": [" + configuredList(now, ", ") +
                  "], \"changes\": [" + list + "]}");
        return;
    }
    std::string configured = configuredList(now, " ");
    printLine(timestamp() + "  boards changed; configured: " + (configured.empty() ? "none" : configured));
    for (const StationChange& change : changes) printLine("  " + change.text());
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
            printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"time\": " + jsonString(timestamp()) +
                      ", \"event\": \"error\", \"status\": " + std::to_string(status) + ", \"message\": " +
                      jsonString("the boards changed, but could not be read: " + why) + "}");
        else
            printLine(timestamp() + "  boards changed, but could not be read: " + why);
    } else {
        printChanges(json, now, watch.known ? stationChanges(watch.last, now) : std::vector<StationChange>{});
        watch.last = now;
        watch.known = true;
    }
    flushOutput();
    ++watch.changes;
    osWake();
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
        std::string error;
        if (!osPrepareWake(error)) return fail(kExitLibraryError, "watch cannot wait for changes: " + error);
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
        int32_t status = 0;
        // What is there now, to compare the first change with.
        watch.known = readStation(context.library, context.global.timeoutMs, watch.last, status);
        status = 0;
        context.library.registerForChanges(onChange, &watch, &status);
        if (status != 0) return reportStatus("register for change notification", status);
        if (context.global.json)
            printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"time\": " + jsonString(timestamp()) +
                      ", \"event\": \"watching\"}");
        else
            printLine("watching for board changes (Ctrl+C ends)");
        flushOutput();
        // Each change and each signal wakes this thread; nothing else does.
        while (!interruptedBy && (count_ == 0 || watch.changes < count_)) osSleepUntilWoken();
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
