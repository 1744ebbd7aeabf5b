// The page's files, built into the program so that it serves nothing from
// anywhere else.
#ifndef QOR488CFG_UI_PAGE_ASSETS_H
#define QOR488CFG_UI_PAGE_ASSETS_H

#include <cstddef>

struct PageAsset {
    const char* path;  // "/app.js"
    const char* type;  // its Content-Type
    const unsigned char* bytes;
    size_t size;
};

extern const PageAsset kPageAssets[];
extern const size_t kPageAssetCount;

#endif
