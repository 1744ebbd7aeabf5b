#include "status_text.h"

#include "qor488config_status.h"

const char* statusText(int32_t status) { return qor488config_StatusText(status); }
