// The quick transparency test against the plain one, on pictures where a
// single pixel decides: first, last, at the end of a row that is not a
// multiple of any vector width, with the alpha barely set or the bit above
// it set alone; and palettes whose clear entries are used or not.
#include "image/image.h"
#include "image/transparency_quick.h"

#include <gtest/gtest.h>
#include <gd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace velmar::image;

struct Case {
    std::string name;
    int w, h;
    bool palette;
    std::function<void(gdImagePtr)> draw;
    bool transparent;  // what the picture is
};

// Opaque true-colour noise, so that the gathered bits of a row are not all zero.
void noise(gdImagePtr im)
{
    unsigned seed = 12345;
    for (int y = 0; y < gdImageSY(im); ++y)
        for (int x = 0; x < gdImageSX(im); ++x) {
            seed = seed * 1103515245u + 12345u;
            im->tpixels[y][x] = static_cast<int>((seed >> 8) & 0xffffff);
        }
}

std::function<void(gdImagePtr)> noise_and_pixel(int x, int y, int value)
{
    return [x, y, value](gdImagePtr im) {
        noise(im);
        im->tpixels[y][x] = value;
    };
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Widths around the vector widths a compiler may pick (4, 8, 16 lanes).
    for (int w : {1, 3, 7, 8, 15, 16, 17, 33, 257}) {
        const std::string at = std::to_string(w) + "x3";
        all.push_back({"opaque " + at, w, 3, false, noise, false});
        all.push_back(
            {"first pixel alpha 1 " + at, w, 3, false, noise_and_pixel(0, 0, gdTrueColorAlpha(9, 9, 9, 1)), true});
        all.push_back(
            {"last pixel alpha 1 " + at, w, 3, false, noise_and_pixel(w - 1, 2, gdTrueColorAlpha(0, 0, 0, 1)), true});
        all.push_back({"first row's end clear " + at, w, 3, false,
                       noise_and_pixel(w - 1, 0, gdTrueColorAlpha(1, 2, 3, 127)), true});
        // Bit 31 is outside the alpha: opaque still.
        all.push_back(
            {"top bit alone " + at, w, 3, false, noise_and_pixel(w / 2, 1, static_cast<int>(0x80ffffffu)), false});
    }
    all.push_back({"blank true colour", 40, 30, false, [](gdImagePtr) {}, false});

    // Palettes: entries 0 and 1 opaque, 2 transparent by index, 3 half clear.
    auto palette = [](int transparent_at_x, int use_entry) {
        return [transparent_at_x, use_entry](gdImagePtr im) {
            gdImageColorAllocate(im, 1, 2, 3);
            gdImageColorAllocate(im, 4, 5, 6);
            const int t = gdImageColorAllocate(im, 7, 8, 9);
            gdImageColorAllocateAlpha(im, 10, 11, 12, 64);
            gdImageColorTransparent(im, t);
            for (int y = 0; y < gdImageSY(im); ++y)
                for (int x = 0; x < gdImageSX(im); ++x) im->pixels[y][x] = static_cast<unsigned char>((x + y) & 1);
            if (transparent_at_x >= 0)
                im->pixels[gdImageSY(im) - 1][transparent_at_x] = static_cast<unsigned char>(use_entry);
        };
    };
    all.push_back({"palette, clear entries unused", 19, 4, true, palette(-1, 0), false});
    all.push_back({"palette, transparent index last", 19, 4, true, palette(18, 2), true});
    all.push_back({"palette, half-clear entry first of last row", 19, 4, true, palette(0, 3), true});
    all.push_back({"palette with no clear entry", 19, 4, true,
                   [](gdImagePtr im) {
                       gdImageColorAllocate(im, 1, 2, 3);
                       gdImageColorAllocate(im, 4, 5, 6);
                       im->pixels[3][18] = 1;
                   },
                   false});
    // A pixel naming an entry past the allocated ones: its alpha is what
    // counts, as for any other.
    all.push_back({"palette, entry past the allocated ones", 5, 2, true,
                   [](gdImagePtr im) {
                       gdImageColorAllocate(im, 1, 2, 3);
                       im->pixels[1][4] = 200;
                   },
                   false});
    all.push_back({"palette, transparent entry past the allocated ones", 5, 2, true,
                   [](gdImagePtr im) {
                       gdImageColorAllocate(im, 1, 2, 3);
                       im->transparent = 200;
                       im->pixels[1][4] = 200;
                   },
                   true});
    return all;
}

TEST(ImageTransparency, QuickFormAnswersAsThePlainOne)
{
    for (const Case& c : cases()) {
        gdImagePtr im = c.palette ? gdImageCreate(c.w, c.h) : gdImageCreateTrueColor(c.w, c.h);
        ASSERT_NE(im, nullptr) << c.name;
        c.draw(im);
        EXPECT_EQ(has_transparency(im), c.transparent) << c.name;
        EXPECT_EQ(has_transparency_quick(im), c.transparent) << c.name;
        gdImageDestroy(im);
    }
}

}  // namespace
