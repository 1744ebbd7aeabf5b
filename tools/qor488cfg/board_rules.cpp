/*
 * Judges a board record by its two type fields and its texts, without storing it. One function
 * answers for a single text key, the other words the problem of a whole record. Both depend on the
 * order of the section's text keys: the name at index 0, the URL at 1, and network keys from 1 on.
 */
#include "board_rules.h"

#include "record_keys.h"
#include "records/board_record.h"

namespace {

const char* const kNetworkTypes = "BoardType or CompatibleType 0xD0 or 0xD9";

bool isNetworkBoard(const tBoardConfig& record) {
    return isNetworkBoardType(record.boardType) || isNetworkBoardType(record.compatibleType);
}

}  // namespace

// The first key is recognised by its address, so the caller must pass a reference into the
// section's own key table; a copy of that key would not match.
bool boardReadsTextKey(const tBoardConfig& record, const TextKey& key) {
    // The name is the first text key; the others are the network keys.
    return &key == &boardSectionKeys().texts[0] || isNetworkBoard(record);
}

std::string boardReadBackProblem(const tBoardConfig& record) {
    SectionKeys keys = boardSectionKeys();
    const TextKey& url = keys.texts[1];
    if (isNetworkBoard(record)) {
        if (keyText(url, &record).empty())
            return std::string("a network board (") + kNetworkTypes + ") is read only with its address: missing URL";
        return "";
    }
    std::string unread;
    // Starts at 1 because the name is read for non-network boards too.
    for (size_t i = 1; i < keys.textCount; ++i)
        if (!keyText(keys.texts[i], &record).empty()) unread += (unread.empty() ? "" : ", ") + std::string(keys.texts[i].key);
    if (unread.empty()) return "";
    return unread + " would be written but read back as empty: only network boards (" + kNetworkTypes +
           ") read it; clear it with KEY= or set a network BoardType";
}
