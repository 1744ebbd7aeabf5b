// Export writes a byte of gpib.ini that is not UTF-8 as U+FFFD, which no
// document can turn back into that byte; a document's text that shows the
// station's bytes so is taken to mean those bytes.
#ifndef QOR488CFG_CORE_STATION_BYTES_H
#define QOR488CFG_CORE_STATION_BYTES_H

#include "records/section_fields.h"

// In `wanted`, each text that export would write as it writes the
// station's text becomes the station's bytes, so that applying a station's
// own export changes nothing and loses no byte.
void keepStationBytes(const SectionKeys& keys, const void* station, void* wanted);

#endif
