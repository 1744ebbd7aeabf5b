// The record text-form readers on any text: no crash, and a value whose
// text the writer gives reads back as that value.
#include "records/text_forms.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char text[kReadLimit + 1];
    size_t length = size < kReadLimit ? size : kReadLimit;
    std::memcpy(text, data, length);
    text[length] = 0;
    for (int form = 0; form <= static_cast<int>(TextForm::Connect); ++form) {
        TextForm f = static_cast<TextForm>(form);
        uint32_t value = readTextForm(f, text);
        char written[kTextFormSize];
        writeTextForm(f, value, written);
        if (written[0] && readTextForm(f, written) != value) std::abort();
    }
    return 0;
}
