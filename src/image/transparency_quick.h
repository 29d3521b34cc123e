// The quick form of has_transparency (image.h), held to it by the image
// tests: the same answer for every image, in less time on the opaque ones,
// which must be read to their last pixel to know.
#pragma once

#include <gd.h>

#include <cstdint>

namespace velmar::image {

inline bool has_transparency_quick(const gdImageStruct* im)
{
    const int w = gdImageSX(im), h = gdImageSY(im);
    if (gdImageTrueColor(im)) {
        // A row's alpha bits gathered with no branch between its pixels, a
        // loop the compiler makes into vector ORs; a row that has one ends it.
        constexpr uint32_t kAlphaBits = 0x7f000000u;  // where gdTrueColorGetAlpha reads
        for (int y = 0; y < h; ++y) {
            const int* row = im->tpixels[y];
            uint32_t bits = 0;
            for (int x = 0; x < w; ++x) bits |= static_cast<uint32_t>(row[x]);
            if (bits & kAlphaBits) return true;
        }
        return false;
    }
    // Which of the palette's entries would count, decided once: a picture
    // whose palette has none is opaque without a look at its pixels.
    bool clear[gdMaxColors];
    bool any = false;
    for (int i = 0; i < gdMaxColors; ++i) {
        clear[i] = i == im->transparent || im->alpha[i] != gdAlphaOpaque;
        any = any || clear[i];
    }
    if (!any) return false;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = im->pixels[y];
        for (int x = 0; x < w; ++x)
            if (clear[row[x]]) return true;
    }
    return false;
}

}  // namespace velmar::image
