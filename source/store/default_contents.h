// The built-in gpib.ini written when there is no usable file: 7161 bytes,
// CR LF line ends, 41 sections.
#ifndef QOR488CONFIG_STORE_DEFAULT_CONTENTS_H
#define QOR488CONFIG_STORE_DEFAULT_CONTENTS_H

#include <cstddef>

struct DefaultContents {
    const char* bytes;
    size_t length;
};

const DefaultContents& defaultGpibIni();

#endif
