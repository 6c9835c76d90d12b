/*
 * Reads and writes the records of a Docs stream over a ByteStream, in big-endian byte order. Text
 * is UTF-8 limited to one-, two- and three-byte sequences, and a 0 byte ends it because every
 * record type starts with a zero high byte. nextToken peeks two bytes to tell text from a record.
 * Short records carry a one-byte length that counts itself. Their body is read into the shared
 * buffer_ and parsed with a BodyCursor, either as sub-id entries for values that differ from the
 * defaults or against a fixed layout. A failed read returns to the record's start through fail(),
 * and DocsCharFormatWriter writes only the format changes between runs.
 */
#include "docs_stream.h"

#include "byte_order.h"
#include "docs_layouts.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace conv {

namespace {

// The reason decoding stopped: enough characters, the byte limit, a 0 or malformed byte, or the
// end of the bytes at hand. Only the last one lets readUtf8 refill and go on.
enum class Utf8Stop { kCount, kLimit, kInvalid, kEndOfBytes };

struct Utf8Decoded {
    size_t chars = 0;
    size_t bytes = 0;
    Utf8Stop stop = Utf8Stop::kEndOfBytes;
};

// Decodes whole characters from bytes[0, length). Stops when maxChars are
// complete, when the next character would pass byteLimit, at a 0 byte or an
// invalid sequence, or at a character that the end of the bytes cuts short.
Utf8Decoded decodeUtf8(const uint8_t *bytes, size_t length, char16_t *out, size_t maxChars, size_t byteLimit) {
    Utf8Decoded r;
    while (true) {
        if (r.chars >= maxChars) { r.stop = Utf8Stop::kCount; return r; }
        if (r.bytes >= length) { r.stop = Utf8Stop::kEndOfBytes; return r; }
        const uint8_t *p = bytes + r.bytes;
        uint8_t lead = p[0];
        size_t need;
        // A 0 byte starts a record token, so text always ends there.
        if (lead == 0) { r.stop = Utf8Stop::kInvalid; return r; }
        // Lead bytes 0x80 to 0xBF, and 0xF0 and above, are invalid, so four-byte sequences are
        // never decoded.
        if (lead < 0x80) need = 1;
        else if ((lead & 0xE0) == 0xC0) need = 2;
        else if ((lead & 0xF0) == 0xE0) need = 3;
        else { r.stop = Utf8Stop::kInvalid; return r; }
        // The limit is checked from the lead byte alone. A character that would cross byteLimit
        // stops with kLimit before its continuation bytes are examined.
        if (r.bytes + need > byteLimit) { r.stop = Utf8Stop::kLimit; return r; }
        size_t available = length - r.bytes;
        for (size_t i = 1; i < need; ++i) {
            // A character that the end of the bytes cuts short is not consumed, so readUtf8 can
            // keep its start and refill the buffer.
            if (i >= available) { r.stop = Utf8Stop::kEndOfBytes; return r; }
            if ((p[i] & 0xC0) != 0x80) { r.stop = Utf8Stop::kInvalid; return r; }
        }
        // Example: E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
        char16_t c;
        if (need == 1) c = lead;
        else if (need == 2) c = char16_t(((lead & 0x1F) << 6) | (p[1] & 0x3F));
        else c = char16_t(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        out[r.chars++] = c;
        r.bytes += need;
    }
}

// Example: U+00E9 becomes C3 A9. A UTF-16 surrogate is encoded on its own as three bytes. out must
// have room for up to three bytes per character.
size_t encodeUtf8(const char16_t *chars, size_t count, uint8_t *out) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        char16_t c = chars[i];
        if (c < 0x80) {
            out[n++] = uint8_t(c);
        } else if (c < 0x800) {
            out[n++] = uint8_t(0xC0 | (c >> 6));
            out[n++] = uint8_t(0x80 | (c & 0x3F));
        } else {
            out[n++] = uint8_t(0xE0 | (c >> 12));
            out[n++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            out[n++] = uint8_t(0x80 | (c & 0x3F));
        }
    }
    return n;
}

// Walks the bytes of a record body held in memory.
class BodyCursor {
public:
    // Every read checks left() first and leaves the position unchanged when it fails. advance()
    // does no check; its only caller passes a byte count that decodeUtf8 measured within left().
    BodyCursor(const uint8_t *bytes, size_t length) : p_(bytes), n_(length) {}
    size_t left() const { return n_ - pos_; }
    size_t position() const { return pos_; }
    const uint8_t *here() const { return p_ + pos_; }
    void advance(size_t count) { pos_ += count; }
    bool u8(uint8_t &v) {
        if (left() < 1) return false;
        v = p_[pos_++];
        return true;
    }
    bool u16(uint16_t &v) {
        if (left() < 2) return false;
        v = qv::loadBE16(p_ + pos_);
        pos_ += 2;
        return true;
    }
    bool i16(int16_t &v) {
        uint16_t u;
        if (!u16(u)) return false;
        v = int16_t(u);
        return true;
    }
    bool u32(uint32_t &v) {
        if (left() < 4) return false;
        v = qv::loadBE32(p_ + pos_);
        pos_ += 4;
        return true;
    }

private:
    const uint8_t *p_;
    size_t n_;
    size_t pos_ = 0;
};

// Builds a record in memory before it is written in one piece.
class RecordBuilder {
public:
    // Appends values in order, big-endian; size() is the byte count so far.
    void u8(uint8_t v) { bytes_[n_++] = v; }
    void u16(uint16_t v) {
        qv::storeBE16(bytes_ + n_, v);
        n_ += 2;
    }
    void u32(uint32_t v) {
        qv::storeBE32(bytes_ + n_, v);
        n_ += 4;
    }
    // A tagged entry is the sub-id byte followed by its value.
    void entryU8(uint8_t subId, uint8_t v) { u8(subId), u8(v); }
    void entryU16(uint8_t subId, uint16_t v) { u8(subId), u16(v); }
    const uint8_t *data() const { return bytes_; }
    size_t size() const { return n_; }

private:
    uint8_t bytes_[128];
    size_t n_ = 0;
};

// Records that are only their two type bytes, with no length and no body: format reset, section
// end, paragraph end, the page, line and column breaks, and end of document.
bool isBareType(uint16_t type) {
    return type == kDocsFormatReset || (type >= kDocsSectionEnd && type <= kDocsColumnBreak) ||
           type == kDocsEndOfDocument;
}

}  // namespace

DocsStream::DocsStream(ByteStream &stream) : stream_(stream) {}

// --- primitives -----------------------------------------------------------

int32_t DocsStream::writeBytes(const void *bytes, size_t count) {
    // A zero count succeeds without touching the stream.
    if (count == 0) return kDocsOk;
    return stream_.write(bytes, count) == count ? kDocsOk : kDocsWriteFailed;
}

int32_t DocsStream::writeU8(uint8_t v) { return writeBytes(&v, 1); }

int32_t DocsStream::writeU16(uint16_t v) {
    uint8_t b[2];
    qv::storeBE16(b, v);
    return writeBytes(b, 2);
}

int32_t DocsStream::writeU32(uint32_t v) {
    uint8_t b[4];
    qv::storeBE32(b, v);
    return writeBytes(b, 4);
}

size_t DocsStream::utf8Length(const char16_t *chars, size_t count) {
    size_t n = 0;
    // Gives the sizes that encodeUtf8 produces, so a record's length can be computed before its
    // text is written.
    for (size_t i = 0; i < count; ++i) n += chars[i] < 0x80 ? 1 : chars[i] < 0x800 ? 2 : 3;
    return n;
}

size_t DocsStream::writeUtf8(const char16_t *chars, size_t count, size_t *byteCount) {
    size_t done = 0, bytes = 0;
    while (done < count) {
        // Text is encoded one slice at a time into buffer_, so the buffer never has to hold the
        // whole text.
        size_t slice = std::min(kWriteSlice, count - done);
        size_t n = encodeUtf8(chars + done, slice, buffer_.data());
        size_t written = stream_.write(buffer_.data(), n);
        // On a short write the position moves back over the partial slice. The stream then ends
        // after the last whole slice, and the return value counts only characters fully written.
        if (written != n) {
            stream_.seek(-int64_t(written), ByteStream::kCurrent);
            break;
        }
        done += slice;
        bytes += n;
    }
    if (byteCount) *byteCount = bytes;
    return done;
}

int32_t DocsStream::readBytes(void *buffer, size_t count, size_t *bytesRead) {
    // Asking for zero bytes succeeds without a read.
    size_t n = count ? stream_.read(buffer, count) : 0;
    if (bytesRead) *bytesRead = n;
    return n == count ? kDocsOk : kDocsReadFailed;
}

int32_t DocsStream::readU8(uint8_t &v) {
    uint8_t b;
    size_t n = stream_.read(&b, 1);
    if (n != 1) return kDocsReadFailed;
    v = b;
    return kDocsOk;
}

int32_t DocsStream::readU16(uint16_t &v) {
    uint8_t b[2];
    size_t n = stream_.read(b, 2);
    // A short read moves back over what it got, so a failed readU16 or readU32 leaves the position
    // unchanged. readU8 can only fail having read nothing.
    if (n != 2) {
        stream_.seek(-int64_t(n), ByteStream::kCurrent);
        return kDocsReadFailed;
    }
    v = qv::loadBE16(b);
    return kDocsOk;
}

int32_t DocsStream::readU32(uint32_t &v) {
    uint8_t b[4];
    size_t n = stream_.read(b, 4);
    if (n != 4) {
        stream_.seek(-int64_t(n), ByteStream::kCurrent);
        return kDocsReadFailed;
    }
    v = qv::loadBE32(b);
    return kDocsOk;
}

size_t DocsStream::readUtf8(char16_t *out, size_t count, size_t byteLimit, size_t *bytesConsumed) {
    int64_t start = tell();
    // Text runs are mostly short: a small first read saves copying bytes
    // that belong to the records behind the text.
    size_t firstRead = std::min<size_t>({kFirstTextRead, kBufferSize, std::max<size_t>(byteLimit, 1)});
    size_t have = stream_.read(buffer_.data(), firstRead);
    size_t offset = 0, chars = 0, consumed = 0;
    while (true) {
        Utf8Decoded r = decodeUtf8(buffer_.data() + offset, have - offset, out + chars, count - chars,
                                   byteLimit - consumed);
        chars += r.chars;
        consumed += r.bytes;
        offset += r.bytes;
        // Only a stop at the end of the buffered bytes asks for more; every other stop is final.
        if (r.stop != Utf8Stop::kEndOfBytes) break;
        // Keep the start of a character the buffer cut short, then refill.
        size_t tail = have - offset;
        std::memmove(buffer_.data(), buffer_.data() + offset, tail);
        size_t more = stream_.read(buffer_.data() + tail, kBufferSize - tail);
        // When no more bytes come, the stream's end cuts the text, and a partial character at the
        // tail stays unconsumed.
        if (more == 0) break;
        have = tail + more;
        offset = 0;
    }
    // Bytes read ahead of the decoded text, usually the next record, are given back, so the stream
    // stands right after the last whole character.
    stream_.seek(start + int64_t(consumed), ByteStream::kBegin);
    // A 0 is stored after the characters only when out has room for it within count.
    if (chars < count) out[chars] = 0;
    if (bytesConsumed) *bytesConsumed = consumed;
    return chars;
}

int32_t DocsStream::seekTo(int64_t offset) {
    // Success means the position really is offset afterwards, whatever the seek itself did.
    stream_.seek(offset, ByteStream::kBegin);
    return stream_.tell() == offset ? kDocsOk : kDocsSeekFailed;
}

int32_t DocsStream::seekBy(int64_t distance) {
    // Success requires the ByteStream's seek to report exactly distance.
    return stream_.seek(distance, ByteStream::kCurrent) == distance ? kDocsOk : kDocsSeekFailed;
}

int32_t DocsStream::seekToEnd() {
    stream_.seek(0, ByteStream::kEnd);
    return stream_.tell() == stream_.size() ? kDocsOk : kDocsSeekFailed;
}

int32_t DocsStream::overwriteU8(int64_t offset, uint8_t v) {
    // Fills in a value at an earlier offset, such as one placeholderAt gives. The stream always
    // returns to its end so that appending can go on, and the first failure is the one returned.
    int32_t rc = seekTo(offset);
    if (rc == kDocsOk) rc = writeU8(v);
    int32_t end = seekToEnd();
    return rc != kDocsOk ? rc : end;
}

int32_t DocsStream::overwriteU16(int64_t offset, uint16_t v) {
    int32_t rc = seekTo(offset);
    if (rc == kDocsOk) rc = writeU16(v);
    int32_t end = seekToEnd();
    return rc != kDocsOk ? rc : end;
}

int64_t DocsStream::remaining() const {
    // Zero rather than negative when the position lies past the end.
    int64_t left = stream_.size() - stream_.tell();
    return left > 0 ? left : 0;
}

int32_t DocsStream::skipForward(int64_t count) {
    // Record skips go through here. A length that points beyond the stream fails as
    // kDocsReadFailed instead of leaving the position past the end.
    if (count < 0) return kDocsMalformedRecord;
    if (count > remaining()) return kDocsReadFailed;
    return seekBy(count);
}

int32_t DocsStream::fail(int64_t start, int32_t code) {
    // Rewinds to where the record began, so a failed read leaves the stream at the record's start
    // for the caller to skip or report.
    stream_.seek(start, ByteStream::kBegin);
    return code;
}

int32_t DocsStream::readUtf8Exact(size_t byteCount, std::u16string &out) {
    // Checked first, so a huge stored length fails before a string of that size is allocated.
    if (int64_t(byteCount) > remaining()) return kDocsReadFailed;
    std::u16string text(byteCount, u'\0');
    size_t consumed = 0;
    // byteCount characters is always enough room, since each takes at least one byte. The text
    // must use every byte, so a 0 or an invalid sequence inside it fails.
    size_t chars = readUtf8(text.data(), byteCount, byteCount, &consumed);
    if (consumed != byteCount) return kDocsMalformedRecord;
    text.resize(chars);
    out = std::move(text);
    return kDocsOk;
}

// --- tokens ---------------------------------------------------------------

int DocsStream::nextToken() {
    // Example: the bytes 00 0E give 14, a paragraph start, while 48 69 give kDocsText. The bytes
    // are only peeked; the position is restored.
    uint8_t b[2];
    size_t n = stream_.read(b, 2);
    if (n == 0) return kDocsEndOfDocument;
    stream_.seek(-int64_t(n), ByteStream::kCurrent);
    // A record type is a u16 below 256, so its first byte is 0; any other first byte starts text.
    if (b[0] != 0) return kDocsText;
    // A lone 0 byte at the end counts as the end of the document.
    if (n < 2) return kDocsEndOfDocument;
    return b[1];
}

int32_t DocsStream::skipRecord() {
    int64_t start = tell();
    int type = nextToken();
    int32_t rc = kDocsOk;
    // A short record is its type, a one-byte length that counts itself, then length - 1 bytes.
    auto skipShort = [this]() -> int32_t {
        uint8_t length;
        int32_t rc = skipForward(2);
        if (rc == kDocsOk) rc = readU8(length);
        if (rc == kDocsOk && length < 1) rc = kDocsMalformedRecord;
        if (rc == kDocsOk) rc = skipForward(int64_t(length) - 1);
        return rc;
    };
    if (type == kDocsText || isBareType(uint16_t(type))) {
        // A bare record is just its type. Text is stepped over two bytes per call.
        rc = skipForward(2);
    } else if (type == kDocsFieldStart || type == kDocsSpecialChar) {
        // These records carry a two-byte length that counts itself, so a length below 2 is
        // malformed.
        uint16_t length = 0;
        rc = skipForward(2);
        if (rc == kDocsOk) rc = readU16(length);
        if (rc == kDocsOk && length < 2) rc = kDocsMalformedRecord;
        if (rc == kDocsOk) rc = skipForward(int64_t(length) - 2);
    } else if (type == kDocsPicture) {
        uint8_t length = 0;
        uint32_t dataSize = 0;
        rc = skipForward(2);
        if (rc == kDocsOk) rc = readU8(length);
        if (rc == kDocsOk && length < 1) rc = kDocsMalformedRecord;
        if (rc == kDocsOk && length < 7) {
            // Too short to hold a data size: the record has no data.
            rc = skipForward(int64_t(length) - 1);
        } else {
            // From the length byte come two bytes, then the u32 data size, seven bytes in all. The
            // rest of the record and then dataSize bytes of data follow. Example: a length of 20
            // and a dataSize of 500 skip 2 + 20 + 500 = 522 bytes.
            if (rc == kDocsOk) rc = skipForward(2);
            if (rc == kDocsOk) rc = readU32(dataSize);
            if (rc == kDocsOk) rc = skipForward(int64_t(length) - 7);
            if (rc == kDocsOk) rc = skipForward(dataSize);
        }
    } else {
        // Any other type is skipped as a short record, and the continuation records (type 28)
        // directly after it are skipped with it.
        rc = skipShort();
        while (rc == kDocsOk && tell() < size() && nextToken() == kDocsContinuation) rc = skipShort();
    }
    return rc == kDocsOk ? kDocsOk : fail(start, rc);
}

// --- header ---------------------------------------------------------------

int32_t DocsStream::writeHeader(const DocsHeader &header) {
    uint8_t b[16];
    // With a protection block, the header length is the 16 fixed bytes, the two-byte block length
    // and the block; a 16-byte block gives 34. The check keeps that sum within a u16.
    size_t blockLength = header.hasProtectionBlock ? header.protectionBlock.size() : 0;
    if (header.hasProtectionBlock && blockLength > 0xFFFF - 18) return kDocsMalformedRecord;
    qv::storeBE32(b, header.magic);
    qv::storeBE16(b + 4, uint16_t(header.hasProtectionBlock ? 18 + blockLength : DocsHeader::kPlainLength));
    qv::storeBE16(b + 6, header.version);
    b[8] = header.byte8;
    b[9] = header.byte9;
    qv::storeBE32(b + 10, header.value10);
    b[14] = header.byte14;
    b[15] = header.byte15;
    int32_t rc = writeBytes(b, sizeof b);
    if (rc == kDocsOk && header.hasProtectionBlock) {
        rc = writeU16(uint16_t(blockLength));
        if (rc == kDocsOk) rc = writeBytes(header.protectionBlock.data(), blockLength);
    }
    return rc;
}

int32_t DocsStream::readHeader(DocsHeader &header) {
    int64_t start = tell();
    uint8_t b[16];
    if (readBytes(b, sizeof b) != kDocsOk) return fail(start, kDocsReadFailed);
    DocsHeader h;
    h.magic = qv::loadBE32(b);
    // A stream without the magic is rejected before any field is taken from it.
    if (h.magic != DocsHeader::kMagic) return fail(start, kDocsWrongRecordType);
    h.headerLength = qv::loadBE16(b + 4);
    h.version = qv::loadBE16(b + 6);
    h.byte8 = b[8];
    h.byte9 = b[9];
    h.value10 = qv::loadBE32(b + 10);
    h.byte14 = b[14];
    h.byte15 = b[15];
    // Any stored length above 16 means a block follows, led by its own u16 length. That length,
    // not headerLength, sets how many bytes are read.
    if (h.headerLength > DocsHeader::kPlainLength) {
        uint16_t blockLength;
        // The block length is checked against what the stream holds before any memory is allocated
        // for it.
        if (readU16(blockLength) != kDocsOk || blockLength > remaining()) return fail(start, kDocsReadFailed);
        try {
            h.protectionBlock.resize(blockLength);
        } catch (const std::bad_alloc &) {
            return fail(start, kDocsNoMemory);
        }
        if (readBytes(h.protectionBlock.data(), blockLength) != kDocsOk) return fail(start, kDocsReadFailed);
        h.hasProtectionBlock = true;
    }
    header = std::move(h);
    return kDocsOk;
}

// --- records: common parts ------------------------------------------------

int32_t DocsStream::writeRecordType(uint16_t type) { return writeU16(type); }

int32_t DocsStream::expectType(uint16_t type) {
    uint16_t found;
    return expectTypeIn(type, type, found);
}

// On a wrong type the position returns to the type's start; a failed readU16 has already left it
// there.
int32_t DocsStream::expectTypeIn(uint16_t first, uint16_t last, uint16_t &type) {
    int64_t start = tell();
    uint16_t t;
    if (readU16(t) != kDocsOk) return kDocsReadFailed;
    if (t < first || t > last) return fail(start, kDocsWrongRecordType);
    type = t;
    return kDocsOk;
}

// Example: a length byte of 5 gives a 4-byte body read into buffer_. The body stays there only
// until the next text read, text write or short record reuses the buffer.
int32_t DocsStream::readShortBody(size_t &length) {
    uint8_t l;
    if (readU8(l) != kDocsOk) return kDocsReadFailed;
    // A length of 0 cannot count its own byte.
    if (l < 1) return kDocsMalformedRecord;
    length = size_t(l) - 1;
    return readBytes(buffer_.data(), length);
}

int32_t DocsStream::readShortRecord(uint16_t type, size_t &length) {
    int64_t start = tell();
    int32_t rc = expectType(type);
    if (rc == kDocsOk && (rc = readShortBody(length)) != kDocsOk) return fail(start, rc);
    return rc;
}

int32_t DocsStream::writeBareRecord(uint16_t type) {
    // Only the types that isBareType names are accepted; any other is refused without touching the
    // stream.
    if (!isBareType(type)) return kDocsWrongRecordType;
    return writeRecordType(type);
}

int32_t DocsStream::readBareRecord(uint16_t type) {
    if (!isBareType(type)) return kDocsWrongRecordType;
    return expectType(type);
}

int32_t DocsStream::writeText(const char16_t *chars, size_t count) {
    size_t i = 0;
    while (i < count) {
        size_t end = i;
        while (end < count && chars[end] != 0) ++end;
        // Each stretch between U+0000 characters is written on its own, and an empty stretch
        // writes nothing.
        if (end > i && writeUtf8(chars + i, end - i) != end - i) return kDocsWriteFailed;
        i = end + 1;  // past the U+0000, which cannot be stored
    }
    return kDocsOk;
}

// --- page setup -----------------------------------------------------------

int32_t DocsStream::writePageSetup(const DocsPageSetup &setup) {
    RecordBuilder body;
    // Only values that differ from the defaults get an entry, made of the sub-id and a u16.
    // Example: a page width of 612 gives the entry 02 02 64 and the record 00 0F 04 02 02 64.
    for (int id = 1; id <= DocsPageSetup::kCount; ++id) {
        uint16_t v = setup.value(id);
        if (v == DocsPageSetup::kDefaults[size_t(id - 1)]) continue;
        // The value of sub-id kByteValue keeps only its low byte, here and when it is read.
        if (id == DocsPageSetup::kByteValue) v &= 0xFF;
        body.entryU16(uint8_t(id), v);
    }
    RecordBuilder r;
    r.u16(kDocsPageSetup);
    // There are at most eleven three-byte entries, so the length, counting its own byte, never
    // exceeds 34.
    r.u8(uint8_t(1 + body.size()));
    int32_t rc = writeBytes(r.data(), r.size());
    return rc == kDocsOk ? writeBytes(body.data(), body.size()) : rc;
}

int32_t DocsStream::readPageSetup(DocsPageSetup &setup) {
    int64_t start = tell();
    size_t length;
    int32_t rc = readShortRecord(kDocsPageSetup, length);
    if (rc != kDocsOk) return rc;
    DocsPageSetup result;
    // Entries start from the defaults, so an empty body gives the default setup, and a later entry
    // for a sub-id overrides an earlier one.
    BodyCursor c(buffer_.data(), length);
    while (c.left() > 0) {
        uint8_t id;
        uint16_t v;
        c.u8(id);
        // An unknown sub-id or a value cut short rejects the whole record and rewinds; setup is
        // left untouched.
        if (id < 1 || id > DocsPageSetup::kCount || !c.u16(v)) return fail(start, kDocsMalformedRecord);
        if (id == DocsPageSetup::kByteValue) v &= 0xFF;
        result.setValue(id, v);
    }
    setup = result;
    return kDocsOk;
}

// --- document information -------------------------------------------------

int32_t DocsStream::writeDocInfo(const DocsDocInfo &info) {
    // The length counts its own byte plus, for each non-empty string, its sub-id, its character
    // count and its UTF-8 bytes.
    size_t length = 1;
    for (const auto &s : info.strings)
        if (!s.empty()) length += 2 + utf8Length(s);
    // A record that would need 256 bytes or more is written with length 1 and no strings. Example:
    // the title "Hi" alone gives length 5, written as 00 14 05 01 02 48 69.
    bool fits = length < DocsDocInfo::kMaxRecordLength;
    uint8_t head[3] = {0, uint8_t(kDocsDocInfo), uint8_t(fits ? length : 1)};
    int32_t rc = writeBytes(head, sizeof head);
    if (!fits) return rc;
    for (int id = 1; rc == kDocsOk && id <= DocsDocInfo::kCount; ++id) {
        const std::u16string &s = info.string(id);
        if (s.empty()) continue;
        // The count is in characters, not bytes. Within a record under 256 bytes it always fits in
        // one byte.
        uint8_t entry[2] = {uint8_t(id), uint8_t(s.size())};
        rc = writeBytes(entry, 2);
        if (rc == kDocsOk && writeUtf8(s.data(), s.size()) != s.size()) rc = kDocsWriteFailed;
    }
    return rc;
}

int32_t DocsStream::readDocInfo(DocsDocInfo &info) {
    int64_t start = tell();
    size_t length;
    int32_t rc = readShortRecord(kDocsDocInfo, length);
    if (rc != kDocsOk) return rc;
    DocsDocInfo result;
    BodyCursor c(buffer_.data(), length);
    // An entry holds at most 255 characters, since its count is a single byte.
    char16_t chars[256];
    while (c.left() > 0) {
        uint8_t id, count;
        c.u8(id);
        if (id < 1 || id > DocsDocInfo::kCount || !c.u8(count)) return fail(start, kDocsMalformedRecord);
        // A string is decoded up to its character count from the rest of the body. It ends early
        // at a 0 or invalid byte, and the next entry is read from where decoding stopped.
        Utf8Decoded d = decodeUtf8(c.here(), c.left(), chars, count, c.left());
        c.advance(d.bytes);
        result.setString(id, std::u16string(chars, d.chars));
    }
    info = std::move(result);
    return kDocsOk;
}

// --- section --------------------------------------------------------------

namespace {

// The body of a tagged record from its layout.
template <class Record, size_t N>
void buildTagged(const std::array<DocsTaggedField<Record>, N> &layout, const Record &r, RecordBuilder &b) {
    // Each field is compared with a default record, so an entry is written only for a value that
    // differs.
    const Record d;
    for (const auto &f : layout) {
        if (!f.isWritten(r, d)) continue;
        long long value = f.valueIn(r);
        switch (f.kind) {
        case DocsTaggedField<Record>::kU8: b.entryU8(f.subId, uint8_t(value)); break;
        case DocsTaggedField<Record>::kU16:
        case DocsTaggedField<Record>::kI16: b.entryU16(f.subId, uint16_t(value)); break;
        // A flag is its sub-id alone; its presence means true.
        case DocsTaggedField<Record>::kFlag: b.u8(f.subId); break;
        case DocsTaggedField<Record>::kCode:
            // A value past the codes is written as the first.
            b.u8(uint8_t(f.subId + (value < f.codes ? value : 0)));
            break;
        }
    }
}

// Reads the entry of sub-id id into r; false for a sub-id the layout does
// not know or a value cut short.
template <class Record, size_t N>
bool readTaggedEntry(const std::array<DocsTaggedField<Record>, N> &layout, uint8_t id, BodyCursor &c, Record &r) {
    for (const auto &f : layout) {
        // A code field answers to the range subId to lastSubId; every other kind answers to its
        // one sub-id.
        if (id < f.subId || id > f.lastSubId()) continue;
        bool ok = true;
        switch (f.kind) {
        case DocsTaggedField<Record>::kU8: ok = c.u8(r.*(f.byteField)); break;
        case DocsTaggedField<Record>::kU16: ok = c.u16(r.*(f.wordField)); break;
        case DocsTaggedField<Record>::kI16: ok = c.i16(r.*(f.signedField)); break;
        case DocsTaggedField<Record>::kFlag: r.*(f.flagField) = true; break;
        // The value is how far the byte lies past the field's first sub-id.
        case DocsTaggedField<Record>::kCode: r.*(f.byteField) = uint8_t(id - f.subId); break;
        }
        // An entry for this field also clears the companion flag that the layout names for it.
        if (f.clearedByRead != nullptr) r.*(f.clearedByRead) = false;
        return ok;
    }
    return false;
}

}  // namespace

int32_t DocsStream::writeSection(const DocsSection &s) {
    RecordBuilder b;
    buildTagged(kDocsSectionLayout, s, b);
    uint8_t head[3] = {0, uint8_t(kDocsSectionStart), uint8_t(1 + b.size())};
    int32_t rc = writeBytes(head, sizeof head);
    return rc == kDocsOk ? writeBytes(b.data(), b.size()) : rc;
}

int32_t DocsStream::readSection(DocsSection &section) {
    int64_t start = tell();
    size_t length;
    int32_t rc = readShortRecord(kDocsSectionStart, length);
    if (rc != kDocsOk) return rc;
    DocsSection s;
    BodyCursor c(buffer_.data(), length);
    while (c.left() > 0) {
        uint8_t id;
        c.u8(id);
        // An entry the layout does not know rejects the whole record, because the width of its
        // value cannot be told.
        if (!readTaggedEntry(kDocsSectionLayout, id, c, s)) return fail(start, kDocsMalformedRecord);
    }
    // Page sizes are raised to at least 72 points, so a stored width of 10 reads as 72.
    s.pageWidth = std::max(s.pageWidth, DocsSection::kMinPageSize);
    s.pageHeight = std::max(s.pageHeight, DocsSection::kMinPageSize);
    section = s;
    return kDocsOk;
}

// --- paragraph ------------------------------------------------------------

int32_t DocsStream::writeParagraph(const DocsParagraph &p) {
    RecordBuilder b;
    buildTagged(kDocsParagraphLayout, p, b);
    uint8_t head[3] = {0, uint8_t(kDocsParagraphStart), uint8_t(1 + b.size())};
    int32_t rc = writeBytes(head, sizeof head);
    return rc == kDocsOk ? writeBytes(b.data(), b.size()) : rc;
}

int32_t DocsStream::readParagraph(DocsParagraph &paragraph) {
    int64_t start = tell();
    size_t length;
    int32_t rc = readShortRecord(kDocsParagraphStart, length);
    if (rc != kDocsOk) return rc;
    DocsParagraph p;
    BodyCursor c(buffer_.data(), length);
    while (c.left() > 0) {
        uint8_t id;
        c.u8(id);
        // Sub-id 1 carries no value; it resets every paragraph value read so far to its default.
        if (id == 1) {
            p = DocsParagraph();
            continue;
        }
        if (!readTaggedEntry(kDocsParagraphLayout, id, c, p)) return fail(start, kDocsMalformedRecord);
    }
    // A line spacing outside the ranges that isValidLineSpacing accepts reads as single spacing.
    if (!DocsParagraph::isValidLineSpacing(p.lineSpacing)) p.lineSpacing = DocsParagraph::kSingleSpacing;
    // The offset recorded is that of the record's type bytes.
    p.fileOffset = start;
    p.wasRead = true;
    paragraph = p;
    return kDocsOk;
}

// --- fixed records --------------------------------------------------------

namespace {

// The body bytes of the fields a writer writes, up to fieldLimit of them.
template <class Record, size_t N>
size_t fixedBodySize(const DocsFixedLayout<Record, N> &layout, const Record &r, size_t fieldLimit = N) {
    size_t n = 0, count = 0;
    for (const auto &f : layout.fields) {
        // Only fields that the layout writes and that r holds are counted, and fieldLimit cuts the
        // list after that many of them.
        if (!f.written || !f.isIn(r)) continue;
        if (count++ == fieldLimit) break;
        n += f.width();
    }
    return n;
}

template <class Record, size_t N>
void buildFixed(const DocsFixedLayout<Record, N> &layout, const Record &r, RecordBuilder &b, size_t fieldLimit) {
    using F = DocsFixedField<Record>;
    const Record d{};
    size_t count = 0;
    for (const F &f : layout.fields) {
        if (!f.written || !f.isIn(r)) continue;
        if (count++ == fieldLimit) break;
        // A field marked writtenAsDefault always carries the default record's value, whatever r
        // holds.
        const Record &from = f.writtenAsDefault ? d : r;
        switch (f.kind) {
        case F::kU8: b.u8(from.*(f.byteField)); break;
        case F::kU16: b.u16(from.*(f.wordField)); break;
        case F::kU32: b.u32(from.*(f.longField)); break;
        case F::kU8Levels:
            // Level arrays are written whole, one value per level.
            for (uint8_t v : from.*(f.byteLevels)) b.u8(v);
            break;
        case F::kU16Levels:
            for (uint16_t v : from.*(f.wordLevels)) b.u16(v);
            break;
        }
    }
}

// Writes a fixed record of the given type: the type, the length, the fields
// (up to fieldLimit of them), then text as UTF-8 when given.
template <class Record, size_t N>
int32_t writeFixedRecord(DocsStream &s, const DocsFixedLayout<Record, N> &layout, const Record &r, uint16_t type,
                         const std::u16string *text = nullptr, size_t fieldLimit = N) {
    size_t textBytes = text ? DocsStream::utf8Length(*text) : 0;
    // The length counts its own one or two bytes, the fields, and the text's UTF-8 bytes.
    size_t length = layout.lengthSize() + fixedBodySize(layout, r, fieldLimit) + textBytes;
    // The limit is 255 for a one-byte length and 0xFFFE for a two-byte one.
    if (length > (layout.longLength ? 0xFFFEu : 0xFFu)) return kDocsMalformedRecord;
    RecordBuilder b;
    b.u16(type);
    if (layout.longLength) b.u16(uint16_t(length));
    else b.u8(uint8_t(length));
    buildFixed(layout, r, b, fieldLimit);
    int32_t rc = s.writeBytes(b.data(), b.size());
    // Text is written after the fixed part, outside the builder, so only the length limit bounds
    // its size.
    if (rc == kDocsOk && text && s.writeUtf8(text->data(), text->size()) != text->size()) rc = kDocsWriteFailed;
    return rc;
}

// Reads the fields of a body into r as the layout's fit says; false when
// the body does not fit.
// GCC cannot see that a record without 32-bit members never takes the
// 32-bit case, and warns about a store it never makes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
template <class Record, size_t N>
bool readFixed(const DocsFixedLayout<Record, N> &layout, BodyCursor &c, Record &r) {
    using F = DocsFixedField<Record>;
    using Layout = DocsFixedLayout<Record, N>;
    // Fields with a setByRead flag start out marked absent. Each is tried whatever isIn says, and
    // is marked present only once its bytes are read.
    for (const F &f : layout.fields)
        if (f.setByRead != nullptr) r.*(f.setByRead) = false;
    for (const F &f : layout.fields) {
        if (f.setByRead == nullptr && !f.isIn(r)) continue;
        if (c.left() < f.width()) {
            // With kLeading, a body that runs out ends the read and later fields keep their
            // values; with any other fit, it fails the read.
            if (layout.fit == Layout::kLeading) break;
            return false;
        }
        switch (f.kind) {
        case F::kU8: c.u8(r.*(f.byteField)); break;
        case F::kU16: c.u16(r.*(f.wordField)); break;
        case F::kU32: c.u32(r.*(f.longField)); break;
        case F::kU8Levels:
            for (uint8_t &v : r.*(f.byteLevels)) c.u8(v);
            break;
        case F::kU16Levels:
            for (uint16_t &v : r.*(f.wordLevels)) c.u16(v);
            break;
        }
        if (f.setByRead != nullptr) r.*(f.setByRead) = true;
    }
    // kExact also rejects bytes left over after the last field.
    return layout.fit != Layout::kExact || c.left() == 0;
}
#pragma GCC diagnostic pop

}  // namespace

template <class Record, size_t N>
int32_t DocsStream::readShortFixed(const DocsFixedLayout<Record, N> &layout, Record &r) {
    int64_t start = tell();
    size_t length;
    int32_t rc = readShortRecord(layout.type, length);
    if (rc != kDocsOk) return rc;
    BodyCursor c(buffer_.data(), length);
    return readFixed(layout, c, r) ? int32_t(kDocsOk) : fail(start, kDocsMalformedRecord);
}

// --- character format -----------------------------------------------------

int32_t DocsStream::writeTextColor(const DocsColor &color) {
    return writeFixedRecord(*this, kDocsColorLayout, color, kDocsTextColor);
}

int32_t DocsStream::writeHighlightColor(const DocsColor &color) {
    return writeFixedRecord(*this, kDocsColorLayout, color, kDocsHighlightColor);
}

int32_t DocsStream::writeCharFormatRecord(const DocsCharFormat &format, bool withSize, bool withFont) {
    // One leading field is written, or two when the size or the font is wanted. The font name
    // follows as text only when withFont is set.
    return writeFixedRecord(*this, kDocsCharFormatLayout, format, kDocsCharFormat,
                            withFont ? &format.fontName : nullptr, withSize || withFont ? 2 : 1);
}

int32_t DocsStream::readCharFormat(DocsCharFormat &format) {
    int64_t start = tell();
    uint16_t type;
    int32_t rc = expectTypeIn(kDocsTextColor, kDocsCharFormat, type);
    if (rc != kDocsOk) return rc;
    // A format reset is bare: it has no body, and the whole state returns to the defaults.
    if (type == kDocsFormatReset) {
        format = DocsCharFormat();
        return kDocsOk;
    }
    size_t length;
    if ((rc = readShortBody(length)) != kDocsOk) return fail(start, rc);
    BodyCursor c(buffer_.data(), length);
    // A color record replaces just that one color and leaves the rest of the state alone.
    if (type == kDocsTextColor || type == kDocsHighlightColor) {
        DocsColor color;
        if (!readFixed(kDocsColorLayout, c, color)) return fail(start, kDocsMalformedRecord);
        (type == kDocsTextColor ? format.textColor : format.highlightColor) = color;
        return kDocsOk;
    }
    // Fields the record leaves out keep their values.
    DocsCharFormat f = format;
    // Whatever the body holds after the fixed fields is the font name, and it must decode to the
    // last byte.
    readFixed(kDocsCharFormatLayout, c, f);
    if (c.left() > 0) {
        // A body has at most 254 bytes, so it holds at most 254 characters.
        char16_t chars[256];
        Utf8Decoded d = decodeUtf8(c.here(), c.left(), chars, c.left(), c.left());
        if (d.bytes != c.left()) return fail(start, kDocsMalformedRecord);
        f.fontName.assign(chars, d.chars);
    }
    format = std::move(f);
    return kDocsOk;
}

// --- fields and special characters ----------------------------------------

int32_t DocsStream::writeFieldStart(const DocsFieldStart &field) {
    // Kinds beyond kField are refused before any byte is written.
    if (field.kind > DocsFieldStart::kField) return kDocsMalformedRecord;
    return writeFixedRecord(*this, kDocsFieldStartLayout, field, kDocsFieldStart, &field.text);
}

int32_t DocsStream::readFieldStart(DocsFieldStart &field) {
    int64_t start = tell();
    int32_t rc = expectType(kDocsFieldStart);
    if (rc != kDocsOk) return rc;
    uint16_t length;
    // The two-byte length counts itself; body is everything that follows it.
    if (readU16(length) != kDocsOk) return fail(start, kDocsReadFailed);
    if (length < 2) return fail(start, kDocsMalformedRecord);
    size_t body = size_t(length) - 2;
    if (int64_t(body) > remaining()) return fail(start, kDocsReadFailed);
    // The longest fixed part (a field's), then whatever of it the kind needs.
    uint8_t head[16];
    DocsFieldStart longest;
    longest.kind = DocsFieldStart::kField;
    // head takes the longest fixed part, that of a kField, or the whole body when the body is
    // shorter.
    size_t headBytes = std::min(body, fixedBodySize(kDocsFieldStartLayout, longest));
    if (readBytes(head, headBytes) != kDocsOk) return fail(start, kDocsReadFailed);
    DocsFieldStart f;
    BodyCursor c(head, headBytes);
    if (!readFixed(kDocsFieldStartLayout, c, f) || f.kind > DocsFieldStart::kField)
        return fail(start, kDocsMalformedRecord);
    // Bytes read into head past the kind's fixed part belong to the text, and this seek gives them
    // back. If the fixed part is k bytes, the text is the last body - k bytes.
    if (seekBy(int64_t(c.position()) - int64_t(headBytes)) != kDocsOk) return fail(start, kDocsReadFailed);
    if ((rc = readUtf8Exact(body - c.position(), f.text)) != kDocsOk) return fail(start, rc);
    field = std::move(f);
    return kDocsOk;
}

int32_t DocsStream::writeFieldEnd(const DocsFieldEnd &field) {
    return writeFixedRecord(*this, kDocsFieldEndLayout, field, kDocsFieldEnd);
}

int32_t DocsStream::readFieldEnd(DocsFieldEnd &field) {
    return readShortFixed(kDocsFieldEndLayout, field);
}

int32_t DocsStream::writeSpecialChar(const DocsSpecialChar &special) {
    return writeFixedRecord(*this, kDocsSpecialCharLayout, special, kDocsSpecialChar);
}

int32_t DocsStream::readSpecialChar(DocsSpecialChar &special) {
    int64_t start = tell();
    int32_t rc = expectType(kDocsSpecialChar);
    if (rc != kDocsOk) return rc;
    uint16_t length;
    if (readU16(length) != kDocsOk) return fail(start, kDocsReadFailed);
    if (length < 2) return fail(start, kDocsMalformedRecord);
    size_t body = size_t(length) - 2;
    if (int64_t(body) > remaining()) return fail(start, kDocsReadFailed);
    // The fields this system knows; the rest of a longer record is stepped over.
    uint8_t b[8];
    size_t head = std::min(body, fixedBodySize(kDocsSpecialCharLayout, DocsSpecialChar()));
    if (readBytes(b, head) != kDocsOk) return fail(start, kDocsReadFailed);
    // Bytes past the known fields are stepped over, so a longer record still reads.
    if (skipForward(int64_t(body - head)) != kDocsOk) return fail(start, kDocsReadFailed);
    DocsSpecialChar s;
    BodyCursor c(b, head);
    // Fields that the body does not reach keep their defaults.
    readFixed(kDocsSpecialCharLayout, c, s);
    special = s;
    return kDocsOk;
}

// --- picture --------------------------------------------------------------

int32_t DocsStream::writePicture(const DocsPicture &p) {
    return writeFixedRecord(*this, kDocsPictureLayout, p, kDocsPicture);
}

int32_t DocsStream::readPicture(DocsPicture &picture) {
    int64_t start = tell();
    DocsPicture p;
    int32_t rc = readShortFixed(kDocsPictureLayout, p);
    if (rc != kDocsOk) return rc;
    // The data that follows must lie within the stream, so reading or skipping it cannot run past
    // the end.
    if (int64_t(p.dataSize) > remaining()) return fail(start, kDocsReadFailed);
    picture = p;
    return kDocsOk;
}

// --- tables ---------------------------------------------------------------

namespace {

// Where a field of a short fixed record lies, from the record's start.
template <class Record, size_t N, class Member>
int64_t placeholderAt(int64_t start, const DocsFixedLayout<Record, N> &layout, Member Record::*member) {
    // The offset is the type's 2 bytes, then the length field, then the member's offset within the
    // body. Example: with a one-byte length and a member 1 byte into the body, a record at 1000
    // holds the member at 1004.
    return start + 2 + int64_t(layout.lengthSize() + layout.offsetOf(member));
}

}  // namespace

int32_t DocsStream::writeTable(const DocsTable &table, int64_t *rowCountOffset) {
    // The offset is taken before writing, while tell() is still the record's start; the value can
    // be filled in later through overwriteU8 or overwriteU16.
    if (rowCountOffset) *rowCountOffset = placeholderAt(tell(), kDocsTableLayout, &DocsTable::rowCount);
    return writeFixedRecord(*this, kDocsTableLayout, table, kDocsTableStart);
}

int32_t DocsStream::readTable(DocsTable &table) {
    DocsTable t;
    int32_t rc = readShortFixed(kDocsTableLayout, t);
    if (rc == kDocsOk) table = t;
    return rc;
}

int32_t DocsStream::writeRow(const DocsRow &row, DocsRowPlaceholders *placeholders) {
    if (placeholders) {
        placeholders->cellCountOffset = placeholderAt(tell(), kDocsRowLayout, &DocsRow::cellCount);
        placeholders->leftOffsetOffset = placeholderAt(tell(), kDocsRowLayout, &DocsRow::leftOffset);
    }
    return writeFixedRecord(*this, kDocsRowLayout, row, kDocsRowStart);
}

int32_t DocsStream::readRow(DocsRow &row) {
    DocsRow r;
    int32_t rc = readShortFixed(kDocsRowLayout, r);
    if (rc == kDocsOk) row = r;
    return rc;
}

int32_t DocsStream::writeCell(const DocsCell &cell, int64_t *widthOffset) {
    if (widthOffset) *widthOffset = placeholderAt(tell(), kDocsCellLayout, &DocsCell::width);
    return writeFixedRecord(*this, kDocsCellLayout, cell, kDocsCellStart);
}

int32_t DocsStream::readCell(DocsCell &cell) {
    DocsCell k;
    int32_t rc = readShortFixed(kDocsCellLayout, k);
    if (rc == kDocsOk) cell = k;
    return rc;
}

int32_t DocsStream::writeTableEnd() {
    // A short record with an empty body: its length byte of 1 counts only itself.
    uint8_t b[3] = {0, uint8_t(kDocsTableEnd), 1};
    return writeBytes(b, sizeof b);
}

int32_t DocsStream::readTableEnd() {
    size_t length;
    return readShortRecord(kDocsTableEnd, length);
}

// --- lists ----------------------------------------------------------------

int32_t DocsStream::writeListDefinition(const DocsListDefinition &list) {
    return writeFixedRecord(*this, kDocsListDefinitionLayout, list, kDocsListDefinition);
}

int32_t DocsStream::readListDefinition(DocsListDefinition &list) {
    DocsListDefinition l;
    int32_t rc = readShortFixed(kDocsListDefinitionLayout, l);
    if (rc == kDocsOk) list = l;
    return rc;
}

int32_t DocsStream::writeListReference(const DocsListReference &reference) {
    return writeFixedRecord(*this, kDocsListReferenceLayout, reference, kDocsListReference);
}

int32_t DocsStream::readListReference(DocsListReference &reference) {
    DocsListReference r;
    int32_t rc = readShortFixed(kDocsListReferenceLayout, r);
    if (rc == kDocsOk) reference = r;
    return rc;
}

// --- character format of runs ---------------------------------------------

void DocsCharFormatWriter::paragraphEnded() {
    // After a paragraph, the previous state becomes the defaults with kSentinelFont. The first run
    // of the next paragraph therefore always writes its font and size, matching a reader that
    // starts each paragraph from the default format.
    previous_ = DocsCharFormat();
    previous_.fontName = DocsCharFormat::kSentinelFont;
}

int32_t DocsCharFormatWriter::writeRun(DocsStream &stream, const DocsCharFormat &current) {
    bool fontDiffers = current.fontName != previous_.fontName;
    bool sizeDiffers = current.fontSize != previous_.fontSize;
    // Every run gets a char format record carrying at least its leading field. Color records
    // follow only for colors that changed.
    int32_t rc = stream.writeCharFormatRecord(current, sizeDiffers || fontDiffers, fontDiffers);
    if (rc == kDocsOk && current.textColor != previous_.textColor) rc = stream.writeTextColor(current.textColor);
    if (rc == kDocsOk && current.highlightColor != previous_.highlightColor)
        rc = stream.writeHighlightColor(current.highlightColor);
    // previous_ moves on only when all records were written, so a later run is compared with the
    // last state that was fully written.
    if (rc == kDocsOk) previous_ = current;
    return rc;
}

}  // namespace conv
