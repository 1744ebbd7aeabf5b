/*
 * Runs this program as a child and turns its exit code and two output streams into one answer for
 * the page. runTool keeps standard output as it came and takes the message from standard error;
 * answerJson then derives the page's flags from the exit code, the message and the error's status.
 */
#include "ui/tool_calls.h"

#include "cli/exit_codes.h"
#include "core/expected_values.h"
#include "os/ui_os.h"
#include "qor488config.h"

ToolAnswer runTool(uint32_t timeoutMs, const std::vector<std::string>& arguments, const std::string& input) {
    std::vector<std::string> all = {"--json", "--timeout", std::to_string(timeoutMs)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProgramRun run;
    ToolAnswer answer;
    // When the run fails, exitCode keeps its -1 and error stays null.
    if (!osRunThisProgram(all, input, run)) {
        answer.message = run.errors;
        return answer;
    }
    answer.exitCode = run.exitCode;
    answer.output = run.output;
    // stderr holds one JSON object: the error, or the notes.
    std::string error;
    Json object;
    if (readJson(run.errors, object, error) && object.is_object()) {
        if (object.contains("message") && object["message"].is_string()) {
            answer.error = object;
            answer.message = object["message"].get<std::string>();
        } else if (object.contains("notes") && object["notes"].is_array()) {
            // Several notes become one message: "a" and "b" read "a; b". error stays null, since
            // notes are no error.
            for (const Json& note : object["notes"])
                if (note.is_string()) answer.message += (answer.message.empty() ? "" : "; ") + note.get<std::string>();
        }
    } else {
        answer.message = run.errors;
        while (!answer.message.empty() && (answer.message.back() == '\n' || answer.message.back() == '\r'))
            answer.message.pop_back();
    }
    return answer;
}

Json answerJson(const ToolAnswer& answer) {
    bool refused = answer.exitCode != kExitOk;
    const Json& error = answer.error;
    // error is null unless the tool sent a JSON error, so its type is asked before its status is
    // read.
    bool lock = error.is_object() && error.contains("status") && error["status"].is_number() &&
                error["status"].get<int>() == QOR488CONFIG_PLATFORM_ERROR_TIMEOUT;
    return {{"ok", !refused},
            {"exit", answer.exitCode},
            {"message", answer.message},
            {"output", answer.output},
            {"conflict", refused && answer.message.find(kChangedSinceRead) != std::string::npos},
            {"force", refused && answer.message.find("--force") != std::string::npos},
            {"lock", lock}};
}
