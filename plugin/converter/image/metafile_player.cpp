#include "metafile_player.h"

#include "bitmap_codec.h"
#include "metafile_records.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <new>

namespace qvimage {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kWmfHeaderSize = 18;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kEmfHeaderMinimum = 88;
constexpr double kScreenDpi = 96;

constexpr uint32_t kEmfComment = 70;
constexpr uint32_t kPublicComment = 0x43494447;       // "GDIC"
constexpr uint32_t kWindowsMetafileComment = 0x80000001;
constexpr size_t kWindowsMetafileCommentHeader = 36;  // up to the metafile's bytes

// A Windows metafile's records, and its placeable box when it has one.
struct Placeable {
    bool hasBox = true;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t unitsPerInch = 0;
    uint16_t objectCount = 0;
    size_t recordsStart = 0, recordsEnd = 0;
};

// The 18-byte metafile header at `at`: its type, its size and the object
// count; false when it does not fit in the data.
bool readWmfHeader(std::span<const uint8_t> b, size_t at, Placeable &p) {
    if (b.size() < at + kWmfHeaderSize) return false;
    const uint8_t *h = b.data() + at;
    uint16_t type = qv::loadLE16(h), headerWords = qv::loadLE16(h + 2);
    uint64_t totalWords = qv::loadLE32(h + 6);
    if ((type != 1 && type != 2) || headerWords != kWmfHeaderSize / 2) return false;
    if (at + 2 * totalWords > b.size() || 2 * totalWords < kWmfHeaderSize) return false;
    p.objectCount = qv::loadLE16(h + 10);
    p.recordsStart = at + kWmfHeaderSize;
    p.recordsEnd = at + size_t(2 * totalWords);
    return true;
}

// The placeable header with its checksum, and the metafile header after it.
std::optional<Placeable> readPlaceable(std::span<const uint8_t> b) {
    if (b.size() < kPlaceableSize + kWmfHeaderSize || qv::loadLE32(b.data()) != kPlaceableKey) return std::nullopt;
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i) sum ^= qv::loadLE16(b.data() + 2 * i);
    if (sum != qv::loadLE16(b.data() + 20)) return std::nullopt;
    Placeable p;
    if (!readWmfHeader(b, kPlaceableSize, p)) return std::nullopt;
    p.left = int16_t(qv::loadLE16(b.data() + 6));
    p.top = int16_t(qv::loadLE16(b.data() + 8));
    p.right = int16_t(qv::loadLE16(b.data() + 10));
    p.bottom = int16_t(qv::loadLE16(b.data() + 12));
    p.unitsPerInch = qv::loadLE16(b.data() + 14);
    return p;
}

// A placeable metafile, or one that starts with the metafile header.
std::optional<Placeable> readAnyWmf(std::span<const uint8_t> b) {
    if (auto p = readPlaceable(b)) return p;
    Placeable p;
    p.hasBox = false;
    if (!readWmfHeader(b, 0, p)) return std::nullopt;
    return p;
}

// Draws a Windows metafile over the whole picture: its placeable box, or
// the window its records set, fills it.
bool playWmfPicture(std::span<const uint8_t> bytes, const Placeable &p, QImage &picture, uint64_t memoryLimit) {
    const double mm = kScreenDpi / 25.4;
    GdiCanvas canvas(picture, QRectF(0, 0, picture.width(), picture.height()), mm, mm);
    DcState &s = canvas.state();
    s.mapMode = kMapAnisotropic;
    s.viewportExt = QPointF(picture.width(), picture.height());
    s.windowExt = s.viewportExt;
    if (p.hasBox) {
        s.windowOrg = QPointF(p.left, p.top);
        s.windowExt = QPointF(double(p.right) - p.left, double(p.bottom) - p.top);
    }
    return playWmf(bytes.subspan(p.recordsStart, p.recordsEnd - p.recordsStart), p.objectCount, canvas, memoryLimit);
}

// The Windows metafile an enhanced metafile carries in its public comments
// (the picture it was made from), its pieces joined in file order; empty
// when it carries none.
std::vector<uint8_t> embeddedWmf(std::span<const uint8_t> file) {
    std::vector<uint8_t> wmf;
    size_t pos = qv::loadLE32(file.data() + 4);
    while (pos + 8 <= file.size()) {
        uint32_t type = qv::loadLE32(file.data() + pos), size = qv::loadLE32(file.data() + pos + 4);
        if (size < 8 || size > file.size() - pos) break;
        const uint8_t *r = file.data() + pos;
        if (type == kEmfComment && size >= kWindowsMetafileCommentHeader &&
            qv::loadLE32(r + 12) == kPublicComment && qv::loadLE32(r + 16) == kWindowsMetafileComment) {
            uint32_t length = qv::loadLE32(r + 32);
            if (length <= size - kWindowsMetafileCommentHeader)
                wmf.insert(wmf.end(), r + kWindowsMetafileCommentHeader, r + kWindowsMetafileCommentHeader + length);
        }
        pos += size;
    }
    return wmf;
}

bool isEmf(std::span<const uint8_t> b) {
    if (b.size() < kEmfHeaderMinimum || qv::loadLE32(b.data()) != 1) return false;
    uint32_t headerSize = qv::loadLE32(b.data() + 4);
    return qv::loadLE32(b.data() + 40) == kEmfSignature && headerSize >= kEmfHeaderMinimum && headerSize <= b.size();
}

MetafileSize capped(int64_t width, int64_t height) {
    int64_t larger = std::max(width, height);
    if (larger > kMetafileMaxSide) {
        width = std::max<int64_t>(1, width * kMetafileMaxSide / larger);
        height = std::max<int64_t>(1, height * kMetafileMaxSide / larger);
    }
    return {int32_t(width), int32_t(height)};
}

struct EmfPlace {
    QRectF device;  // reference device units drawn onto the whole picture
    double pixelsPerMmX, pixelsPerMmY;
};

// Where an enhanced metafile's picture lies on its reference device: the
// header's frame (hundredths of a millimetre) through the device's pixels
// per millimetre, as other programs place it; the bounds (the box of what
// was drawn) when the frame is empty. The metric mapping modes use the same
// pixels per millimetre.
EmfPlace emfPlace(std::span<const uint8_t> b) {
    RecordReader r(b, 8);
    int32_t left = r.i32(), top = r.i32(), right = r.i32(), bottom = r.i32();
    int32_t frameLeft = r.i32(), frameTop = r.i32(), frameRight = r.i32(), frameBottom = r.i32();
    r.seek(72);
    int32_t deviceX = r.i32(), deviceY = r.i32(), mmX = r.i32(), mmY = r.i32();
    EmfPlace place{QRectF(left, top, double(right) - left, double(bottom) - top), kScreenDpi / 25.4,
                   kScreenDpi / 25.4};
    if (deviceX > 0 && deviceY > 0 && mmX > 0 && mmY > 0) {
        place.pixelsPerMmX = double(deviceX) / mmX;
        place.pixelsPerMmY = double(deviceY) / mmY;
    }
    // In whole device units, so that a picture of the frame's size draws
    // them one to a pixel, as sharp as the device did.
    auto units = [](int32_t hundredthsMm, double pixelsPerMm) { return std::round(hundredthsMm * pixelsPerMm / 100); };
    QRectF frame(QPointF(units(frameLeft, place.pixelsPerMmX), units(frameTop, place.pixelsPerMmY)),
                 QPointF(units(frameRight, place.pixelsPerMmX), units(frameBottom, place.pixelsPerMmY)));
    constexpr double kLargest = 2147483647.0;  // keeps the size arithmetic in range
    if (frame.width() > 0 && frame.height() > 0 && frame.width() < kLargest &&
        frame.height() < kLargest)
        place.device = frame;
    return place;
}

void copyToImage(const QImage &picture, Image &image) {
    for (int32_t y = 0; y < image.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        uint8_t *dest = image.row(y);
        for (int32_t x = 0; x < image.width(); ++x) {
            dest[3 * x] = uint8_t(qBlue(src[x]));
            dest[3 * x + 1] = uint8_t(qGreen(src[x]));
            dest[3 * x + 2] = uint8_t(qRed(src[x]));
        }
    }
}

}  // namespace

QColor colorRef(uint32_t value) { return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF)); }

QImage dibImage(std::span<const uint8_t> dib, size_t bitsOffset, uint64_t memoryLimit, bool alpha) {
    Image decoded;
    decoded.setMemoryLimit(memoryLimit);
    std::vector<uint8_t> alphaBytes;
    if (!decodeDib(dib, bitsOffset, decoded, alpha ? &alphaBytes : nullptr)) return QImage();
    // A 32-bit bitmap whose alpha bytes are all zero is opaque.
    bool useAlpha = !alphaBytes.empty() && std::any_of(alphaBytes.begin(), alphaBytes.end(), [](uint8_t a) { return a != 0; });
    QImage out(decoded.width(), decoded.height(), useAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull()) return out;
    for (int32_t y = 0; y < decoded.height(); ++y) {
        auto *dest = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int32_t x = 0; x < decoded.width(); ++x) {
            PaletteEntry c = decoded.color(x, y);
            if (useAlpha) {
                int a = alphaBytes[size_t(y) * size_t(decoded.width()) + size_t(x)];
                dest[x] = qRgba(std::min<int>(c.red, a), std::min<int>(c.green, a), std::min<int>(c.blue, a), a);
            } else {
                dest[x] = qRgb(c.red, c.green, c.blue);
            }
        }
    }
    return out;
}

std::optional<MetafileSize> metafileSize(std::span<const uint8_t> bytes, std::string &error) {
    int64_t width = 0, height = 0;
    if (auto p = readPlaceable(bytes)) {
        if (p->unitsPerInch == 0) {
            error = text::kCorruptedWmf;
            return std::nullopt;
        }
        width = (int64_t(p->right) - p->left) * int64_t(kScreenDpi) / p->unitsPerInch;
        height = (int64_t(p->bottom) - p->top) * int64_t(kScreenDpi) / p->unitsPerInch;
    } else if (isEmf(bytes)) {
        QRectF device = emfPlace(bytes).device;
        width = std::llround(device.width());
        height = std::llround(device.height());
    } else {
        error = text::kCorruptedWmf;
        return std::nullopt;
    }
    if (width <= 0 || height <= 0) {
        error = text::kEmptyWmf;
        return std::nullopt;
    }
    return capped(width, height);
}

bool loadMetafile(std::span<const uint8_t> bytes, Image &image) {
    std::string error;
    auto size = metafileSize(bytes, error);
    if (!size) return image.fail(error);
    // Text needs the font database, which lives in the GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) return image.fail(text::kCancelled);
    if (!image.create(size->width, size->height, 24)) return false;

    QImage picture;
    try {
        picture = QImage(size->width, size->height, QImage::Format_RGB32);
    } catch (const std::bad_alloc &) {
    }
    if (picture.isNull()) return image.fail(text::kNoMemory);
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);

    bool played = false;
    if (auto p = readPlaceable(bytes)) {
        played = playWmfPicture(bytes, *p, picture, image.memoryLimit());
    } else {
        // A metafile converted from a Windows metafile may carry the
        // original: other programs draw that, as it is what its maker drew.
        std::vector<uint8_t> nested = embeddedWmf(bytes);
        if (auto p = readAnyWmf(nested)) played = playWmfPicture(nested, *p, picture, image.memoryLimit());
        if (!played) {
            EmfPlace place = emfPlace(bytes);
            GdiCanvas canvas(picture, place.device, place.pixelsPerMmX, place.pixelsPerMmY);
            played = playEmf(bytes, canvas, image.memoryLimit());
        }
    }
    if (!played) return image.fail(text::kCorruptedWmf);
    copyToImage(picture, image);
    image.setFileType(kTypeMetafile);
    return true;
}

}  // namespace qvimage
