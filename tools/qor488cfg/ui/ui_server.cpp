/*
 * Serves the configuration page and its JSON interface on the loopback until a signal or the
 * page's Quit ends it. serveUi binds the ports, makes the keys and the gate, sets up the same
 * routes on the IPv4 and IPv6 servers, and then listens on its own thread. Requests that pass the
 * gate either read the station through the library or run a command of this program as a child. A
 * separate stopper thread sleeps until it is woken and then closes the change feed and both
 * servers. Threads are joined and the library callback is removed before the objects they use go
 * out of scope.
 */
#include "ui/ui_server.h"

#include "cli/errors.h"
#include "core/record_keys.h"
#include "core/output_writer.h"
#include "os/tool_os.h"
#include "os/ui_os.h"
#include "records/section_names.h"
#include "ui/change_feed.h"
#include "ui/page_assets.h"
#include "ui/security_gate.h"
#include "ui/session_keys.h"
#include "ui/station_view.h"
#include "ui/tool_calls.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// As much as apply takes from a file.
constexpr size_t kBodyLimit = 4 * 1024 * 1024;
// The page never waits long for the lock: it says who holds it and asks again.
constexpr uint32_t kPageLockMs = 1000;

using httplib::Request;
using httplib::Response;

void sendJson(Response& response, const Json& body, int status = 200) {
    response.status = status;
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; by
    // default dump would throw on them.
    response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void sendError(Response& response, int status, const std::string& message) {
    sendJson(response, {{"ok", false}, {"message", message}}, status);
}

void sendReading(Response& response, const Reading& reading, Json& view) {
    if (!reading.read) {
        sendJson(response,
                 {{"ok", false},
                  {"lock", reading.status == QOR488CONFIG_PLATFORM_ERROR_TIMEOUT},
                  {"status", reading.status},
                  {"message", reading.why}},
                 503);
        return;
    }
    // Asked anew for each successful reading, after the reader has let go of the lock, so a change
    // in the file's permissions shows at the next load. Null tells the page that it may write.
    std::string readOnly = readOnlyReason();
    view["readOnly"] = readOnly.empty() ? Json(nullptr) : Json(readOnly);
    sendJson(response, view);
}

// The section number in the path, or -1 when it is out of range.
int sectionNumber(const Request& request, int low, int high) {
    const std::string& text = request.matches[1].str();
    // The routes let only digits through, and three of them at most keep stoi from overflowing:
    // "007" gives 7, "1000" gives -1.
    if (text.empty() || text.size() > 3) return -1;
    int number = std::stoi(text);
    return number >= low && number <= high ? number : -1;
}

bool readBody(const Request& request, Response& response, Json& body) {
    std::string error;
    if (!readJson(request.body, body, error) || !body.is_object()) {
        sendError(response, 400, "the request is no JSON object" + (error.empty() ? "" : ": " + error));
        return false;
    }
    return true;
}

// {"KEY": "VALUE", ...} as the tool's KEY=VALUE words; only the section's
// own keys, so that nothing the page sends is read as an option.
bool keyWords(const SectionKeys& keys, const Json& object, std::vector<std::string>& words, std::string& error) {
    // saveSection passes null for a member the page did not send, which means no words rather than
    // an error.
    if (object.is_null()) return true;
    if (!object.is_object()) {
        error = "keys are sent as an object";
        return false;
    }
    for (const auto& [name, value] : object.items()) {
        const FieldKey* field = findField(keys, name);
        const TextKey* text = findText(keys, name);
        if (!field && !text) {
            error = "no key " + name + " in this kind of section";
            return false;
        }
        if (!value.is_string()) {
            error = name + ": the value is sent as a text";
            return false;
        }
        // The word takes the key's spelling from the table, not from the request. A NUL is refused
        // because a program argument ends at the first one, which would cut the value short
        // unseen.
        std::string word = std::string(field ? field->key : text->key) + "=" + value.get<std::string>();
        if (word.find('\0') != std::string::npos) {
            error = name + ": a value cannot hold a NUL";
            return false;
        }
        words.push_back(word);
    }
    return true;
}

// Only a JSON true counts; the text "true", the number 1 and a missing member all read as false.
bool flag(const Json& body, const char* name) { return body.contains(name) && body[name].is_boolean() && body[name].get<bool>(); }

// A section's save: set board|device N [--both] [--force] --expect ... -- KEY=VALUE...
void saveSection(const Request& request, Response& response, const char* kind, const SectionKeys& keys, int number,
                 uint32_t timeoutMs) {
    Json body;
    if (!readBody(request, response, body)) return;
    std::vector<std::string> edits, expected;
    std::string error;
    if (!keyWords(keys, body.value("edits", Json()), edits, error) ||
        !keyWords(keys, body.value("expect", Json()), expected, error))
        return sendError(response, 400, error);
    // For device 2 with an edit of PAD to 5 and an expected PAD of 3, the words are: set device 2
    // --expect PAD=3 -- PAD=5. Each expected value needs its own --expect, and the "--" parts the
    // options from the edits.
    std::vector<std::string> arguments = {"set", kind, std::to_string(number)};
    if (flag(body, "backup")) arguments.push_back("--both");
    if (flag(body, "force")) arguments.push_back("--force");
    for (const std::string& word : expected) arguments.insert(arguments.end(), {"--expect", word});
    arguments.push_back("--");
    arguments.insert(arguments.end(), edits.begin(), edits.end());
    sendJson(response, answerJson(runTool(timeoutMs, arguments)));
}

// What differs between boards and device templates, so that one pair of handlers serves both. kind
// is used twice: as the command's word and, with an "s" added, in the address, so "board" gives
// /api/boards/N.
struct SectionRoute {
    const char* kind;  // as the tool's set names it
    int low, high;
    const char* missing;
    Reading (*read)(Library&, uint32_t, uint8_t, Json&);
    SectionKeys (*keys)();
};

const SectionRoute kSectionRoutes[] = {
    {"board", 0, kLastBoard, "no such board", boardPageJson, boardSectionKeys},
    {"device", 1, kLastDeviceTemplate, "no such device template", devicePageJson, deviceSectionKeys},
};

void boardCommand(const Request& request, Response& response, const char* command, uint32_t timeoutMs) {
    // Row 0 has to stay the board's: its range and its message are used here.
    const SectionRoute& route = kSectionRoutes[0];
    int board = sectionNumber(request, route.low, route.high);
    if (board < 0) return sendError(response, 404, route.missing);
    Json body;
    if (!readBody(request, response, body)) return;
    std::vector<std::string> arguments = {command, "board", std::to_string(board)};
    if (flag(body, "force")) arguments.push_back("--force");
    sendJson(response, answerJson(runTool(timeoutMs, arguments)));
}

std::atomic<int> stopSignal{0};

void onStopSignal(int signal) {
    // Kept for the exit code. Quit wakes the stopper without setting it, so 0 means that no signal
    // came.
    stopSignal = signal;
    osWake();
}

// What the handlers, the stopper and the library callback share during one run. The handlers keep
// a pointer to it and the callback a pointer to its feed, so it must stay in place until listening
// has ended and the callback is removed.
struct Server {
    Library& library;
    ChangeFeed feed;
    httplib::Server v4, v6;
    bool v6Bound = false;
    // Set once the IPv4 server has stopped listening, so that stop does not wait for it to start
    // running.
    std::atomic<bool> ended{false};

    // From the stopper thread, never a server's own: a stop asked for
    // before the servers listen waits until they do.
    void stop() {
        // The feed goes first: an open stream occupies a worker thread, and a server's listen call
        // returns only when its workers have finished.
        feed.close();
        // Stopping a server that is not running yet has no effect, and it would then go on to
        // listen for good; hence the wait before the two stops.
        while (!ended && (!v4.is_running() || (v6Bound && !v6.is_running())))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        v4.stop();
        v6.stop();
    }

    void routes(httplib::Server& http, SecurityGate& gate);
};

void Server::routes(httplib::Server& http, SecurityGate& gate) {
    http.set_default_headers(SecurityGate::responseHeaders());
    http.set_payload_max_length(kBodyLimit);
    // No keep-alive: a connection left open would be polled by the
    // server; on the loopback a new one costs nothing.
    http.set_keep_alive_max_count(1);
    http.set_pre_routing_handler([&gate](const Request& request, Response& response) {
        return gate.answered(request, response) ? httplib::Server::HandlerResponse::Handled
                                                : httplib::Server::HandlerResponse::Unhandled;
    });
    // The tool's commands wait for the lock as briefly as the page's reads.
    uint32_t toolMs = kPageLockMs;
    const PageAsset* index = nullptr;
    // The handlers keep references to elements of a global array, which outlives the servers. The
    // entry for /index.html is remembered as well, because the view addresses below all answer
    // with it.
    for (size_t i = 0; i < kPageAssetCount; ++i) {
        const PageAsset& asset = kPageAssets[i];
        if (std::string(asset.path) == "/index.html") index = &asset;
        http.Get(asset.path, [&asset](const Request&, Response& response) {
            response.set_content(reinterpret_cast<const char*>(asset.bytes), asset.size, asset.type);
        });
    }
    // Every view has its own address; the page's script draws it.
    auto page = [index](const Request&, Response& response) {
        response.set_content(reinterpret_cast<const char*>(index->bytes), index->size, index->type);
    };
    for (const char* view : {"/", "/boards/[0-9]+", "/devices/[0-9]+", "/check", "/apply"}) http.Get(view, page);

    http.Get("/api/overview", [this](const Request&, Response& response) {
        Json view;
        Reading reading = overviewJson(library, kPageLockMs, view);
        sendReading(response, reading, view);
    });
    // A board's page and a device template's: read, and saved through set.
    for (const SectionRoute& route : kSectionRoutes) {
        // route refers to an element of the constant table, so the handlers may keep the
        // reference. In both, the number's range is checked before it is used; for the read this
        // comes before the cast to uint8_t, which would turn 300 into 44.
        std::string path = std::string("/api/") + route.kind + "s/([0-9]+)";
        http.Get(path, [this, &route](const Request& request, Response& response) {
            int number = sectionNumber(request, route.low, route.high);
            if (number < 0) return sendError(response, 404, route.missing);
            Json view;
            Reading reading = route.read(library, kPageLockMs, static_cast<uint8_t>(number), view);
            sendReading(response, reading, view);
        });
        http.Post(path, [toolMs, &route](const Request& request, Response& response) {
            int number = sectionNumber(request, route.low, route.high);
            if (number < 0) return sendError(response, 404, route.missing);
            saveSection(request, response, route.kind, route.keys(), number, toolMs);
        });
    }
    http.Post("/api/boards/([0-9]+)/remove", [toolMs](const Request& request, Response& response) {
        boardCommand(request, response, "remove", toolMs);
    });
    http.Post("/api/boards/([0-9]+)/restore", [toolMs](const Request& request, Response& response) {
        boardCommand(request, response, "restore", toolMs);
    });
    http.Get("/api/check", [toolMs](const Request&, Response& response) {
        ToolAnswer answer = runTool(toolMs, {"check"});
        Json result = answerJson(answer);
        std::string error;
        Json report;
        // "report" is added only when the output parses as JSON; otherwise the page has just the
        // message and the exit code.
        if (readJson(answer.output, report, error)) result["report"] = report;
        sendJson(response, result);
    });
    http.Get("/api/export", [toolMs](const Request&, Response& response) {
        ToolAnswer answer = runTool(toolMs, {"export"});
        // A failed export is answered as JSON with status 503, so that an error is not saved as if
        // it were the exported file.
        if (answer.exitCode != kExitOk) return sendJson(response, answerJson(answer), 503);
        response.set_header("Content-Disposition", "attachment; filename=\"gpib-lab.json\"");
        response.set_content(answer.output, "application/json");
    });
    http.Post("/api/apply", [toolMs](const Request& request, Response& response) {
        Json body;
        if (!readBody(request, response, body)) return;
        if (!body.contains("document") || !body["document"].is_string())
            return sendError(response, 400, "no document was sent");
        std::vector<std::string> arguments = {"apply"};
        if (flag(body, "dryRun")) arguments.push_back("--dry-run");
        if (flag(body, "force")) arguments.push_back("--force");
        // The document goes to the child on its standard input, which the "-" stands for, and not
        // on the command line.
        arguments.push_back("-");
        sendJson(response, answerJson(runTool(toolMs, arguments, body["document"].get<std::string>())));
    });
    http.Get("/api/events", [this](const Request&, Response& response) { feed.serve(response); });
    http.Post("/api/quit", [](const Request&, Response& response) {
        sendJson(response, {{"ok", true}});
        osWake();  // the stopper ends the servers once this answer has gone out
    });
}

// context is the feed's address as serveUi registered it.
void onLibraryChange(void* context) { static_cast<ChangeFeed*>(context)->changed(); }

}  // namespace

int serveUi(Library& library, const UiOptions& options) {
    Server server{library, {}, {}, {}};
    std::string error;
    // Comes before the signal handlers, the routes and the stopper, all of which rely on the wake.
    if (!osPrepareWake(error)) return fail(kExitLibraryError, "ui cannot wait for Ctrl+C: " + error);
    int port = options.port;
    // From here on port is the one really bound, also when 0 was asked for: the IPv6 server, the
    // cookie's name, the accepted hosts and the printed address all use it.
    if (port == 0)
        port = server.v4.bind_to_any_port("127.0.0.1");
    else if (!server.v4.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0)
        return fail(kExitUsage, options.port ? "cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                                                    " (another program may use it; --port 0 takes a free one)"
                                              : "cannot listen on the loopback interface");
    // ::1 only where the system has it; 127.0.0.1 is enough everywhere.
    server.v6Bound = server.v6.bind_to_port("::1", port);
    std::string token = randomKey(), session = randomKey();
    if (token.empty() || session.empty())
        return fail(kExitLibraryError, "the system's random source gave no bytes for the page's token");
    SecurityGate gate(port, token, session);
    // Both servers share one gate, so a token traded over IPv4 is spent for IPv6 too.
    server.routes(server.v4, gate);
    server.routes(server.v6, gate);
    int32_t status = 0;
    library.registerForChanges(onLibraryChange, &server.feed, &status);
    // The last early return: no thread runs yet and no browser has been opened, so there is
    // nothing to undo.
    if (status != 0) return reportStatus("register for change notification", status);

    // Ctrl+C is taken before the address is out: whoever reads it may stop
    // the server at once.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // The address is the first line: scripts and tests read it from there.
    printLine(gate.firstAddress());
    printLine(std::string("serving the page until Ctrl+C or its Quit") +
                  (server.v6Bound ? "" : " (on 127.0.0.1 only: this system has no ::1)"),
              Stream::Err);
    flushOutput();
    // Ctrl+C and the page's Quit wake this thread; nothing else does.
    std::thread stopper([&server] {
        osSleepUntilWoken();
        server.stop();
    });
    std::string launcher;
    if (options.openBrowser) launcher = osOpenInBrowser(gate.firstAddress());
    // Set before either server listens, so no request can trade the token while the callback is
    // missing. The launcher page is of no use after the trade, as its address holds the spent
    // token.
    gate.onTokenTraded([launcher] { osForgetBrowserLauncher(launcher); });

    std::thread v6Thread;
    // listen_after_bind blocks until its server stops, so the IPv6 server needs a thread of its
    // own beside this one.
    if (server.v6Bound) v6Thread = std::thread([&server] { server.v6.listen_after_bind(); });
    server.v4.listen_after_bind();
    // Set before the wake: if listening ended by itself, the stopper is still asleep, and once
    // woken it must not wait for the IPv4 server to run.
    server.ended = true;
    osWake();
    stopper.join();
    // A std::thread destroyed while still joinable ends the program, and the IPv6 handlers use
    // gate and server until their thread is done.
    if (v6Thread.joinable()) v6Thread.join();
    // Without this the library could still call onLibraryChange with the address of a feed that is
    // gone once this function returns.
    library.registerForChanges(nullptr, nullptr, &status);
    // Covers the case where the token was never traded; after a trade it is a second call for the
    // same launcher.
    osForgetBrowserLauncher(launcher);
    // As the shell reports a program ended by a signal: 128 + its number.
    int signal = stopSignal.load();
    // Ctrl+C is SIGINT, number 2, and gives 130; SIGTERM, number 15, gives 143.
    return signal > 0 ? 128 + signal : kExitOk;
}
