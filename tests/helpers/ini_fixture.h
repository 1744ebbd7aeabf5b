// Loading documents from literal text, and a compact dump to compare them.
#ifndef QOR488CONFIG_TESTS_INI_FIXTURE_H
#define QOR488CONFIG_TESTS_INI_FIXTURE_H

#include "helpers/temp_folder.h"
#include "ini/ini.h"

#include <memory>
#include <string>

struct IniDocumentDeleter {
    void operator()(IniDocument* doc) const { iniFree(doc); }
};
using IniDocumentPtr = std::unique_ptr<IniDocument, IniDocumentDeleter>;

// Loads `text` through a real file stream into `doc`; returns the result.
int32_t loadText(IniDocument* doc, const std::string& text);
IniDocumentPtr parse(const std::string& text, uint32_t parseOptions = IniStripDoubleQuotes);
// "[name]key=value;key2="value";" with quotes shown as stored.
std::string dump(const IniDocument* doc);
// The exact bytes iniWriteStream produces.
std::string writeText(IniDocument* doc, int32_t* result = nullptr);

#endif
