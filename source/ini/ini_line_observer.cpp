/*
 * Runs the parser's own line reader and classifier over a stream and reports each line read to a
 * callback, skipped ones included, without building a document. A refused encoding or failed read
 * ends the walk with its negative code.
 */
#include "ini/ini.h"
#include "ini/ini_internal.h"
#include "ini/ini_lines.h"
#include "ini/ini_memory.h"

#include <memory>

int32_t iniObserveLines(FILE* stream, uint32_t parseOptions, IniLineObserver observer, void* context) {
    // The reader holds a whole chunk: too large for some threads' stacks.
    auto reader = std::make_unique<IniLineReader>();
    reader->stream = stream;
    int32_t result = iniStartReading(*reader);
    char* line;
    size_t length;
    while (result == 0 && (result = iniReadLine(*reader, &line, &length)) == 1) {
        result = 0;
        IniObservedLine observed = {reader->lineNumber, IniObservedKind::Other, nullptr, 0, 0, 0, 0};
        for (size_t i = 0; i < length && !observed.lead; ++i)
            if (!iniIsSpace(static_cast<unsigned char>(line[i]))) observed.lead = line[i];
        IniClassifiedLine classified = iniClassifyLine(line, length, parseOptions);
        if (classified.kind != IniLineKind::Skip) {
            observed.kind = classified.kind == IniLineKind::Header ? IniObservedKind::Header : IniObservedKind::Key;
            // Points into the reader's chunk or buffer, so the observer must copy a name it wants
            // to keep past its call.
            observed.name = classified.name;
            observed.nameLength = classified.nameLength;
        }
        if (classified.kind == IniLineKind::Key) {
            observed.partNumber = iniPartNumber(classified.name, &observed.stemLength);
            // Trimmed as the parser's join does: "Name  Line0001" gives part 1 and stem length 5,
            // cut to 4 here.
            while (observed.stemLength > 0 && iniIsSpace(static_cast<unsigned char>(classified.name[observed.stemLength - 1])))
                --observed.stemLength;
        }
        observer(observed, context);
    }
    // The reader grows this buffer but never frees it.
    iniFreeBytes(reader->buffer);
    return result < 0 ? result : 0;
}
