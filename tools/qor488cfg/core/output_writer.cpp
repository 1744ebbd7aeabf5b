/*
 * Sends text with a line end to stdout or stderr, after deciding by the kind of output whether it
 * passes through displayText first. The print functions share one private write, and flushOutput
 * pushes out what stdio still buffers.
 */
#include "core/output_writer.h"

#include "core/display_text.h"
#include "os/tool_os.h"

#include <cstdio>

namespace {

FILE* fileOf(Stream stream) { return stream == Stream::Out ? stdout : stderr; }

void write(const std::string& text, Stream stream) {
    FILE* file = fileOf(stream);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputc('\n', file);
}

}  // namespace

void printLine(const std::string& text, Stream stream) { write(displayText(text), stream); }

void printLines(const std::string& text, Stream stream) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        printLine(text.substr(at, end - at), stream);
        // Steps over the line end, so "a\n" prints one line and "a\n\nb" prints three, the middle
        // one empty.
        at = end + 1;
    }
}

void printValue(const std::string& text) { write(osIsTerminal(stdout) ? displayText(text) : text, Stream::Out); }

void printJson(const std::string& document, Stream stream) { write(document, stream); }

void flushOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
}
