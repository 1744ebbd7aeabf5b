/*
 * Reports failures on stderr together with the library's lines gathered since the last report.
 * noteLibraryLine() fills a buffer, fail() empties it into its report, and
 * reportLeftoverLibraryLines() prints what is left as notes, so a line appears at most once. The
 * other report functions only choose a code and a wording and end in fail().
 */
#include "cli/errors.h"

#include "core/output.h"
#include "core/status_text.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

bool asJson = false;

// A long watch may meet many lines that no failure follows: only the
// latest are kept.
constexpr size_t kKeptLibraryLines = 64;
// Guards libraryLines alone; the other variables here are used without it.
std::mutex linesMutex;
std::vector<std::string> libraryLines;
std::string (*failureTextSource)() = nullptr;
// Set by fail() and not cleared again: with --json it silences later notes.
bool failureReported = false;

// Swaps the buffer out under the lock, so the caller can print without holding it and a thread
// noting a line does not wait for stderr.
std::vector<std::string> takeLines() {
    std::lock_guard<std::mutex> hold(linesMutex);
    std::vector<std::string> lines;
    lines.swap(libraryLines);
    return lines;
}

// The lines, and for a failed start the library's detail of the failure
// when no line says it: a start writes its lines before the handler is
// set, while a later cause reaches the handler as a line.
std::vector<std::string> detailsOf(ExitCode code) {
    std::vector<std::string> details = takeLines();
    if (code != kExitNoLibrary || !failureTextSource) return details;
    std::string text = failureTextSource();
    // An empty text is found in any line but not in an empty list, so the next line still has to
    // test for it.
    bool said = std::any_of(details.begin(), details.end(),
                            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    if (!text.empty() && !said) details.push_back(text);
    return details;
}

std::string jsonList(const std::vector<std::string>& texts) {
    std::string list;
    for (const std::string& text : texts) list += (list.empty() ? "" : ", ") + jsonString(text);
    return "[" + list + "]";
}

const char* wordOf(ExitCode code) {
    for (unsigned i = 0; i < kExitCodeCount; ++i)
        if (kExitCodeTable[i].code == code) return kExitCodeTable[i].word;
    // Reached only for a code that has no row in kExitCodeTable.
    return "error";
}

}  // namespace

void reportErrorsAsJson(bool json) { asJson = json; }

void noteLibraryLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(linesMutex);
    // With 64 lines kept, the oldest goes before the new one is added, so the buffer does not grow
    // past that.
    if (libraryLines.size() == kKeptLibraryLines) libraryLines.erase(libraryLines.begin());
    libraryLines.push_back(line);
}

void takeLibraryFailureText(std::string (*source)()) { failureTextSource = source; }

// Gives `code` back, so a caller can report and return in one statement.
int fail(ExitCode code, const std::string& message, int32_t status) {
    std::vector<std::string> details = detailsOf(code);
    failureReported = true;
    if (asJson) {
        // Status 0 means the library gave none, and is written as null rather than as a number.
        std::string statusJson = status == 0 ? "null" : std::to_string(status);
        std::fprintf(stderr,
                     "{\"schema\": %d, \"error\": %s, \"exit\": %d, \"status\": %s, \"message\": %s, \"details\": %s}\n",
                     kJsonSchema, jsonString(wordOf(code)).c_str(), code, statusJson.c_str(),
                     jsonString(message).c_str(), jsonList(details).c_str());
    } else {
        std::fprintf(stderr, "qor488cfg: %s\n", message.c_str());
        for (const std::string& line : details) std::fprintf(stderr, "  the library: %s\n", line.c_str());
        if (code == kExitUsage) std::fprintf(stderr, "(qor488cfg --help lists the commands)\n");
    }
    return code;
}

void reportLeftoverLibraryLines() {
    std::vector<std::string> lines = takeLines();
    if (lines.empty()) return;
    if (asJson) {
        if (failureReported) return;  // stderr holds the failure's object alone
        std::fprintf(stderr, "{\"schema\": %d, \"notes\": %s}\n", kJsonSchema, jsonList(lines).c_str());
        return;
    }
    for (const std::string& line : lines) std::fprintf(stderr, "qor488cfg: note: the library: %s\n", line.c_str());
}

// With "board 3", status 7 and the reason "x", the message reads "board 3: TEXT (status 7); x".
int reportStatus(const std::string& what, int32_t status, const std::string& why) {
    return fail(kExitLibraryError,
                what + ": " + statusText(status) + " (status " + std::to_string(status) + ")" +
                    (why.empty() ? "" : "; " + why),
                status);
}

int usageError(const std::string& message) { return fail(kExitUsage, message); }

// The message promises that nothing was written, so call this before the first write of an edit.
int refuseEdit(const std::string& error) { return fail(kExitBadValue, error + "; nothing was written"); }
