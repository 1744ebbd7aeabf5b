// Loads an INI file with the library's engine and prints its sections and
// keys, one "[section]" line and one "key = value" line each.
#include "ini/ini.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    IniDocument* doc = iniCreate();
    int32_t result = doc ? iniLoadStream(doc, file) : -12;
    std::fclose(file);
    if (result != 0) {
        std::fprintf(stderr, "%s: load failed with %d\n", argv[1], result);
        iniFree(doc);
        return 1;
    }
    for (size_t s = 0; s < doc->sectionCount; ++s) {
        const IniSection* section = doc->sections[s];
        std::printf("[%s]\n", section->name);
        for (size_t e = 0; e < section->entryCount; ++e) {
            const char* text = nullptr;
            iniGetString(doc, section->name, section->entries[e].key, &text);
            std::printf("  %s = %s\n", section->entries[e].key, text ? text : "");
        }
    }
    iniFree(doc);
    return 0;
}
