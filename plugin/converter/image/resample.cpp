// Image::resample: area average, bilinear, nearest pixel and bicubic.
#include "image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace qvimage {

namespace {

using Color = std::array<double, 3>;

// The source pixels one target pixel covers along one axis, with their
// share in thousandths of a pixel.
struct Coverage {
    // Index of the first covered source pixel; weights[i] belongs to source pixel first + i.
    int32_t first = 0;
    std::vector<uint32_t> weights;
    // Sum of the weights, the divisor that turns a weighted sum back into a mean.
    uint32_t total = 0;
};

// Splits each target pixel's span [d*scale, (d+1)*scale) over the source pixels it overlaps.
// Example: 10 to 4 gives scale 2.5, and target 0 covers source 0 and 1 fully and half of source 2,
// so its weights are 1000, 1000, 500 and its total is 2500.
std::vector<Coverage> coverages(int32_t from, int32_t to) {
    std::vector<Coverage> result(static_cast<size_t>(to));
    const double scale = double(from) / to;
    for (int32_t d = 0; d < to; ++d) {
        double start = d * scale, end = (d + 1) * scale;
        Coverage &c = result[size_t(d)];
        c.first = int32_t(std::floor(start));
        for (int32_t s = c.first; s < from && s < end; ++s) {
            double share = std::min(end, double(s + 1)) - std::max(start, double(s));
            auto w = uint32_t(std::lround(share * 1000));
            c.weights.push_back(w);
            c.total += w;
        }
        // When every share rounds to zero, the pixel falls back to the first source pixel alone
        // with weight 1, so the division in areaAverage never sees a zero total.
        if (c.total == 0) c.weights.assign(1, 1), c.total = 1;
    }
    return result;
}

// Shrinking a 24-bit image: every target pixel is the weighted mean of the
// source pixels it covers, in exact integer sums.
void areaAverage(const Image &source, Image &target) {
    const auto columns = coverages(source.width(), target.width());
    const auto rows = coverages(source.height(), target.height());
    // Running blue, green, red sums for one target row, cleared at the start of each row.
    std::vector<uint64_t> sums(size_t(target.width()) * 3);
    for (int32_t ty = 0; ty < target.height(); ++ty) {
        std::fill(sums.begin(), sums.end(), 0);
        const Coverage &rc = rows[size_t(ty)];
        // Each covered source row adds its horizontally weighted sums, scaled by that row's own
        // vertical weight.
        for (size_t i = 0; i < rc.weights.size(); ++i) {
            const uint8_t *src = source.row(rc.first + int32_t(i));
            const uint64_t wy = rc.weights[i];
            for (int32_t tx = 0; tx < target.width(); ++tx) {
                const Coverage &cc = columns[size_t(tx)];
                uint64_t b = 0, g = 0, r = 0;
                const uint8_t *p = src + 3 * size_t(cc.first);
                for (uint32_t w : cc.weights) {
                    b += w * p[0], g += w * p[1], r += w * p[2];
                    p += 3;
                }
                uint64_t *s = &sums[3 * size_t(tx)];
                s[0] += wy * b, s[1] += wy * g, s[2] += wy * r;
            }
        }
        uint8_t *dest = target.row(ty);
        for (int32_t tx = 0; tx < target.width(); ++tx) {
            // The full weight of a target pixel is its row total times its column total. Adding
            // half before dividing rounds to nearest: a sum of 637500 over a total of 2500 gives
            // 255.
            uint64_t total = uint64_t(rc.total) * columns[size_t(tx)].total;
            for (int c = 0; c < 3; ++c) dest[3 * tx + c] = uint8_t((sums[3 * size_t(tx) + c] + total / 2) / total);
        }
    }
}

// Reads outside the image are clamped to the nearest edge pixel, so filters at the border repeat
// the edge colour. The result is red, green, blue, the order interpolate expects.
Color colorAt(const Image &image, int32_t x, int32_t y) {
    PaletteEntry e = image.color(std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1));
    return {double(e.red), double(e.green), double(e.blue)};
}

// Cubic convolution kernel with a = -0.5: it is 1 at t = 0, 0 at the other integers and 0 from |t|
// >= 2. It goes negative, so bicubic results can fall outside 0..255.
double cubic(double t) {
    t = std::abs(t);
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

Color sample(const Image &image, double sx, double sy, int32_t mode) {
    // Nearest pixel: rounds to the closest source pixel centre.
    if (mode == 1) return colorAt(image, int32_t(std::floor(sx + 0.5)), int32_t(std::floor(sy + 0.5)));
    const auto x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
    const double fx = sx - x0, fy = sy - y0;
    Color out{0, 0, 0};
    // Bicubic: the 4x4 block from x0-1..x0+2 and y0-1..y0+2, each pixel weighted by its horizontal
    // kernel value times its vertical one.
    if (mode == 2) {
        for (int j = -1; j <= 2; ++j) {
            double wy = cubic(fy - j);
            for (int i = -1; i <= 2; ++i) {
                double w = wy * cubic(fx - i);
                Color c = colorAt(image, x0 + i, y0 + j);
                for (int k = 0; k < 3; ++k) out[k] += w * c[k];
            }
        }
        return out;
    }
    // Bilinear over the four neighbours of (sx, sy): fx = 0.25 takes 3/4 of the left column and
    // 1/4 of the right.
    const Color c00 = colorAt(image, x0, y0), c10 = colorAt(image, x0 + 1, y0);
    const Color c01 = colorAt(image, x0, y0 + 1), c11 = colorAt(image, x0 + 1, y0 + 1);
    for (int k = 0; k < 3; ++k)
        out[k] = (c00[k] * (1 - fx) + c10[k] * fx) * (1 - fy) + (c01[k] * (1 - fx) + c11[k] * fx) * fy;
    return out;
}

// Rounds and clamps to a byte, which the bicubic overshoot needs.
uint8_t channel(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The palette entry nearest to a colour, remembered per colour.
class NearestEntry {
public:
    explicit NearestEntry(const std::vector<PaletteEntry> &palette) : palette_(palette) {}
    // Caches results by a packed 24-bit RGB key, so a repeated colour costs one lookup. The search
    // uses squared RGB distance, and the strict comparison keeps the lowest index on ties.
    uint8_t operator()(PaletteEntry c) {
        uint32_t key = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        uint8_t best = 0;
        int bestDistance = INT32_MAX;
        for (size_t i = 0; i < palette_.size(); ++i) {
            const PaletteEntry &e = palette_[i];
            int dr = e.red - c.red, dg = e.green - c.green, db = e.blue - c.blue;
            int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) bestDistance = d, best = uint8_t(i);
        }
        return cache_[key] = best;
    }

private:
    // Held by reference, so the palette must outlive this object, as the target's palette does in
    // interpolate.
    const std::vector<PaletteEntry> &palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};

// Writes an index into a packed row with the leftmost pixel in the high bits, so at 4 bits an even
// x takes the high nibble. At 1 bit only a set bit is written, which relies on the row starting
// zeroed, as create leaves it.
void storeIndex(uint8_t *row, int32_t x, int32_t bits, uint8_t value) {
    if (bits == 8) {
        row[x] = value;
    } else if (bits == 4) {
        uint8_t &b = row[x / 2];
        b = (x & 1) ? uint8_t((b & 0xF0) | value) : uint8_t((b & 0x0F) | (value << 4));
    } else if (value & 1) {
        row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
    }
}

void interpolate(const Image &source, Image &target, int32_t mode) {
    const double scaleX = double(source.width()) / target.width();
    const double scaleY = double(source.height()) / target.height();
    NearestEntry nearest(target.palette());
    for (int32_t y = 0; y < target.height(); ++y) {
        uint8_t *dest = target.row(y);
        // Maps pixel centres: with 4 source and 2 target pixels the scale is 2, so target x 0
        // samples at 0.5, halfway between source 0 and 1.
        double sy = (y + 0.5) * scaleY - 0.5;
        for (int32_t x = 0; x < target.width(); ++x) {
            Color c = sample(source, (x + 0.5) * scaleX - 0.5, sy, mode);
            PaletteEntry e{channel(c[0]), channel(c[1]), channel(c[2])};
            // 24-bit rows store blue, green, red. Palette depths store the nearest entry of the
            // palette copied from the source.
            if (target.bitsPerPixel() == 24) {
                dest[3 * x] = e.blue, dest[3 * x + 1] = e.green, dest[3 * x + 2] = e.red;
            } else {
                storeIndex(dest, x, target.bitsPerPixel(), nearest(e));
            }
        }
    }
}

}  // namespace

bool Image::resample(int32_t newWidth, int32_t newHeight, int32_t mode) {
    if (!isValid()) return fail(text::kNoImage);
    if (mode < 0 || mode > 2) return fail(text::kBadMode);
    // The same size answers true without touching the pixels or the error text.
    if (newWidth == width_ && newHeight == height_) return true;
    Image target(fileType_);
    target.setMemoryLimit(memoryLimit_);
    // On failure this image keeps its pixels and takes the target's error.
    if (!target.create(newWidth, newHeight, bitsPerPixel_)) return fail(target.error());
    // Replaces the blank palette create made, so existing index values keep their meaning.
    target.palette() = palette_;
    target.setResolution(dpiX_, dpiY_);
    // Area average runs only when both sides shrink a 24-bit image. Growing either way, or a
    // palette image, falls to bilinear in mode 0.
    if (mode == 0 && bitsPerPixel_ == 24 && newWidth < width_ && newHeight < height_)
        areaAverage(*this, target);
    else
        interpolate(*this, target, mode);
    *this = std::move(target);
    return true;
}

}  // namespace qvimage
