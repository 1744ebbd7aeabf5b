// apply's documents from any bytes: read or refused, never a crash; a
// document that is read holds only records that read back as written.
#include "core/lab_document.h"
#include "core/record_readback.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size), error;
    LabDocument document;
    if (!readLabDocument(text, document, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const LabBoard& board : document.boards)
        if (!boardReadBackProblem(board.working).empty() ||
            (board.hasBackup && !boardReadBackProblem(board.backup).empty()))
            std::abort();
    for (const LabDevice& device : document.devices)
        if (!deviceReadBackProblem(device.device, device.record).empty()) std::abort();
    return 0;
}
