// The part of a loaded configuration file that outlives no load or save:
// its document and remembered bytes are freed here, apart from the loading
// and saving, so that the record code and the tools that use it need none
// of the store.
#include "store/gpib_ini_instance.h"

#include "platform/plat_memory.h"

GpibIniInstance::~GpibIniInstance() {
    iniFree(document);
    forgetBytes();
}

void GpibIniInstance::forgetBytes() {
    platFree(loadedBytes_);
    loadedBytes_ = nullptr;
    loadedSize_ = 0;
}
