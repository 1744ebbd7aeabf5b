/*
 * Gathers diagnostics and writes them to stderr as text or JSON. Library lines and tool notes wait
 * in two lists under one mutex. fail takes the waiting lines into its own report, and
 * reportStatus, usageError and refuseEdit all end in it. reportLeftoverLibraryLines empties both
 * lists at the end. The output mode is read at each report, so reportErrorsAsJson has to come
 * before the first one.
 */
#include "cli/errors.h"

#include "core/output.h"
#include "core/output_writer.h"
#include "core/status_text.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

bool asJson = false;

// A long watch may meet many lines that no failure follows: only the
// latest are kept.
constexpr size_t kKeptLibraryLines = 64;
// Guards the two lists below, not the flags or the function pointer.
std::mutex linesMutex;
std::vector<std::string> libraryLines;
std::vector<std::string> toolNotes;  // with --json, written with the library's lines at the end
std::string (*failureTextSource)() = nullptr;
bool failureReported = false;

// Swaps the list out under the lock, so a line is handed out once and the caller formats and
// prints without holding the mutex.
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
    // A substring match is enough: the line "start: no folder" already says "no folder", so that
    // text is not added again.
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

// A code without a row in the table still gets a word, "error".
const char* wordOf(ExitCode code) {
    for (unsigned i = 0; i < kExitCodeCount; ++i)
        if (kExitCodeTable[i].code == code) return kExitCodeTable[i].word;
    return "error";
}

}  // namespace

void reportErrorsAsJson(bool json) { asJson = json; }

void noteLibraryLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(linesMutex);
    // Dropping the oldest line before adding one keeps the list at 64 or fewer.
    if (libraryLines.size() == kKeptLibraryLines) libraryLines.erase(libraryLines.begin());
    libraryLines.push_back(line);
}

void takeLibraryFailureText(std::string (*source)()) { failureTextSource = source; }

int fail(ExitCode code, const std::string& message, int32_t status) {
    std::vector<std::string> details = detailsOf(code);
    // Stays set from here on; with JSON output it makes reportLeftoverLibraryLines drop what it
    // collected.
    failureReported = true;
    if (asJson) {
        // Status 0 means the library gave none, so it is written as null; -1 is written as -1.
        std::string statusJson = status == 0 ? "null" : std::to_string(status);
        printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"error\": " + jsonString(wordOf(code)) +
                      ", \"exit\": " + std::to_string(code) + ", \"status\": " + statusJson +
                      ", \"message\": " + jsonString(message) + ", \"details\": " + jsonList(details) + "}",
                  Stream::Err);
    } else {
        printLine("qor488cfg: " + message, Stream::Err);
        for (const std::string& line : details) printLine("  the library: " + line, Stream::Err);
        if (code == kExitUsage) printLine("(qor488cfg --help lists the commands)", Stream::Err);
    }
    return code;
}

void reportNote(const std::string& text) {
    if (!asJson) {
        printLine(text, Stream::Err);
        return;
    }
    std::lock_guard<std::mutex> hold(linesMutex);
    toolNotes.push_back(text);
}

void reportLeftoverLibraryLines() {
    // This has to stay outside the block below: takeLines locks the same mutex, which is not
    // recursive.
    std::vector<std::string> lines = takeLines();
    std::vector<std::string> notes;
    {
        std::lock_guard<std::mutex> hold(linesMutex);
        notes.swap(toolNotes);
    }
    if (asJson) {
        notes.insert(notes.end(), lines.begin(), lines.end());
        // After a failure stderr holds its object alone.
        if (!notes.empty() && !failureReported)
            printJson("{\"schema\": " + std::to_string(kJsonSchema) + ", \"notes\": " + jsonList(notes) + "}",
                      Stream::Err);
        return;
    }
    // In text mode reportNote has already printed the notes, so only the library's lines remain.
    for (const std::string& line : lines) printLine("qor488cfg: note: the library: " + line, Stream::Err);
}

int reportStatus(const std::string& what, int32_t status, const std::string& why) {
    return fail(kExitLibraryError,
                what + ": " + statusText(status) + " (status " + std::to_string(status) + ")" +
                    (why.empty() ? "" : "; " + why),
                status);
}

int usageError(const std::string& message) { return fail(kExitUsage, message); }

// The message promises that nothing was written, so this may be called only before a commit.
int refuseEdit(const std::string& error) { return fail(kExitBadValue, error + "; nothing was written"); }
