// Freeing a loaded file's document and remembered bytes, apart from its
// loading and saving: the record code and the tools built on it then link
// none of the store, its locks or its notify threads.
#include "store/gpib_ini_instance.h"

#include "ini/ini_memory.h"

GpibIniInstance::~GpibIniInstance() {
    iniFree(document);
    forgetBytes();
}

void GpibIniInstance::forgetBytes() {
    iniFreeBytes(loadedBytes_);
    loadedBytes_ = nullptr;
    loadedSize_ = 0;
}
