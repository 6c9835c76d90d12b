/*
 * Parses the binary tables that Word keeps beside the main text: style sheet, piece table, font
 * names, fields, bookmarks, list definitions and overrides, text boxes and shape anchors. Every
 * reader clears its previous contents first and checks each read with ByteView bounds, so a short
 * table yields what it could read or a false result. The piece table maps character positions to
 * byte offsets and sprm groups. The style chain and the override continuation map turn the parsed
 * records into the order in which formatting and numbering apply.
 */
#include "word_tables.h"

#include <algorithm>
#include <map>

namespace conv {

namespace {

// Rounds up to the next even size, since STD parts are padded to word boundaries: 7 becomes 8, 8
// stays 8.
size_t alignEven(size_t n) { return n + (n & 1); }

std::vector<uint8_t> copyOf(ByteView v) { return std::vector<uint8_t>(v.data, v.data + v.size); }

// Fills one style from its STD bytes; false when its fixed part is missing.
bool parseStyle(ByteView std, size_t baseSize, WordStyle &style) {
    // Kind is the low 4 bits of the word at offset 2 and the base index its upper 12 bits, so
    // 0x0121 gives kind 1 and base 18.
    if (baseSize < 10 || !std.has(0, baseSize)) return false;
    style.present = true;
    style.kind = uint8_t(std.u16(2) & 0x000F);
    style.base = uint16_t(std.u16(2) >> 4);
    size_t upxCount = std.u16(4) & 0x000F;

    size_t pos = baseSize;
    // A style that ends after its fixed part is still present, with no name and no sprms.
    if (!std.has(pos, 2)) return true;
    size_t nameChars = std.u16(pos);
    // Skips the character count, the UTF-16 name and its 2-byte terminator, then pads: baseSize 10
    // with a 5-character name lands at 10+2+10+2 = 24.
    pos = alignEven(pos + 2 + nameChars * 2 + 2);  // name and its terminating 0

    std::vector<ByteView> upx;
    // Each UPX is a length word and its bytes, padded to even; the first truncated one ends the
    // loop and keeps those before it.
    for (size_t i = 0; i < upxCount && std.has(pos, 2); ++i) {
        size_t cb = std.u16(pos);
        if (!std.has(pos + 2, cb)) break;
        upx.push_back(std.sub(pos + 2, cb));
        pos = alignEven(pos + 2 + cb);
    }
    auto paragraphUpx = [&](size_t i) {
        // A paragraph UPX starts with the style index.
        if (i < upx.size() && upx[i].size >= 2) style.paragraphSprms = copyOf(upx[i].sub(2, upx[i].size));
    };
    auto characterUpx = [&](size_t i) {
        if (i < upx.size()) style.characterSprms = copyOf(upx[i]);
    };
    // The UPX order depends on the kind: table styles put their paragraph UPX second and their
    // character UPX third.
    switch (style.kind) {
    case WordStyle::kParagraph: paragraphUpx(0); characterUpx(1); break;
    case WordStyle::kCharacter: characterUpx(0); break;
    case WordStyle::kTable: paragraphUpx(1); characterUpx(2); break;
    case WordStyle::kNumbering: paragraphUpx(0); break;
    default: break;
    }
    return true;
}

}  // namespace

// An empty input is a valid empty sheet. The header's size word counts the bytes after itself, so
// the first STD starts at 2 + headerSize. The vector is sized from the header count even if fewer
// STDs follow, and a zero-length STD leaves its slot unparsed.
bool WordStyleSheet::parse(ByteView bytes) {
    styles_.clear();
    standardFont_.reset();
    if (bytes.size == 0) return true;
    if (!bytes.has(0, 6)) return false;
    size_t headerSize = bytes.u16(0);
    size_t count = bytes.u16(2);
    size_t baseSize = bytes.u16(4);
    size_t pos = 2 + headerSize;
    if (!bytes.has(pos, 0)) return false;
    // The header's standard fonts (Latin, East Asian, other) follow its
    // counts and flags; the Latin one is the default of every run.
    constexpr size_t kStandardLatinFont = 14;
    // The word at offset 14 is inside the header only when headerSize is at least 14.
    if (headerSize >= kStandardLatinFont) standardFont_ = bytes.u16(kStandardLatinFont);
    styles_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (!bytes.has(pos, 2)) break;  // a short sheet keeps the styles it has
        size_t cb = bytes.u16(pos);
        pos += 2;
        if (!bytes.has(pos, cb)) break;
        if (cb != 0) parseStyle(bytes.sub(pos, cb), baseSize, styles_[i]);
        pos += cb;
    }
    return true;
}

// Follows base links until kNoBase, an unknown index, or a style already seen. The size check also
// caps the walk. The result is reversed, so the root base comes first and the requested style
// last, in the order their sprms apply. An unknown istd gives an empty chain.
std::vector<const WordStyle *> WordStyleSheet::chain(uint16_t istd) const {
    std::vector<const WordStyle *> out;
    const WordStyle *s = style(istd);
    while (s && out.size() <= styles_.size()) {
        if (std::find(out.begin(), out.end(), s) != out.end()) break;  // a loop
        out.push_back(s);
        if (s->base == WordStyle::kNoBase) break;
        s = style(s->base);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The CLX is a run of entries: kind 1 is a sprm group (2-byte size), kind 2 the piece plex (4-byte
// size). The first kind-2 entry ends parsing. Any other kind, a truncation, or no plex at all
// fails.
bool WordPieceTable::parse(ByteView clx) {
    groups_.clear();
    pieces_.clear();
    size_t pos = 0;
    while (clx.has(pos, 1)) {
        uint8_t kind = clx.u8(pos);
        if (kind == 1) {
            if (!clx.has(pos + 1, 2)) return false;
            size_t cb = clx.u16(pos + 1);
            if (!clx.has(pos + 3, cb)) return false;
            groups_.push_back(copyOf(clx.sub(pos + 3, cb)));
            pos += 3 + cb;
        } else if (kind == 2) {
            if (!clx.has(pos + 1, 4)) return false;
            size_t lcb = clx.u32(pos + 1);
            if (!clx.has(pos + 5, lcb)) return false;
            Plcf plex;
            if (!plex.parse(copyOf(clx.sub(pos + 5, lcb)), 8) || plex.count() == 0) return false;
            for (size_t i = 0; i < plex.count(); ++i) {
                WordPiece p;
                p.cpStart = plex.position(i);
                p.cpEnd = plex.position(i + 1);
                // Pieces must not run backwards or overlap the previous one; find relies on this
                // order.
                if (p.cpEnd < p.cpStart || (i > 0 && p.cpStart < pieces_.back().cpEnd)) return false;
                ByteView pcd = plex.element(i);
                // Bit 30 of fc marks 8-bit text, whose byte offset is half the rest: fc 0x40000800
                // gives a compressed piece at 0x400.
                uint32_t fc = pcd.u32(2);
                p.compressed = (fc & 0x40000000) != 0;
                p.fcStart = p.compressed ? (fc >> 1) & 0x1FFFFFFF : fc & 0x3FFFFFFF;
                p.prm = pcd.u16(6);
                pieces_.push_back(p);
            }
            return true;
        } else {
            return false;
        }
    }
    return false;  // no piece table in it
}

ByteView WordPieceTable::pieceSprms(const WordPiece &piece) const {
    // An odd prm indexes the sprm groups by its upper bits, so prm 5 means group 2. An even prm or
    // a missing group gives an empty view.
    if ((piece.prm & 1) == 0) return {};
    size_t index = piece.prm >> 1;
    return index < groups_.size() ? ByteView(groups_[index]) : ByteView();
}

size_t WordPieceTable::find(uint32_t cp) const {
    // upper_bound finds the first piece starting after cp; the one before it is the last starting
    // at or before cp.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), cp,
                               [](uint32_t v, const WordPiece &p) { return v < p.cpStart; });
    if (it == pieces_.begin()) return pieces_.size();
    size_t i = size_t(it - pieces_.begin()) - 1;
    // Empty pieces share their start with the next one; take the one holding cp.
    while (i < pieces_.size() && cp >= pieces_[i].cpEnd) ++i;
    // Returns pieces_.size() when no piece holds cp: with a last piece [10,20), cp 25 steps past
    // the end.
    return i < pieces_.size() && cp >= pieces_[i].cpStart ? i : pieces_.size();
}

bool parseFontTable(ByteView bytes, std::vector<std::u16string> &names) {
    names.clear();
    if (bytes.size == 0) return true;
    size_t pos = 0;
    // A leading 0xFFFF word is skipped before the count; the count word and the word after it take
    // 4 bytes.
    if (bytes.u16(0) == 0xFFFF) pos = 2;
    if (!bytes.has(pos, 4)) return false;
    size_t count = bytes.u16(pos);
    pos += 4;
    // Each entry is a size byte and that many bytes. The loop stops early when the input ends
    // before the count is reached.
    for (size_t i = 0; i < count && bytes.has(pos, 1); ++i) {
        size_t cb = bytes.u8(pos);
        ByteView ffn = bytes.sub(pos + 1, cb);
        std::u16string name;
        // The name follows 39 bytes of font family, weight, character set,
        // panose and signature; it ends at a 0.
        for (size_t at = 39; ffn.has(at, 2); at += 2) {
            char16_t c = char16_t(ffn.u16(at));
            if (c == 0) break;
            name.push_back(c);
        }
        names.push_back(std::move(name));
        pos += 1 + cb;
    }
    return true;
}

uint8_t WordFieldTable::typeAt(uint32_t cp) const {
    size_t i = plex_.lowerBound(cp);
    // Only a field begin mark (19 in the low 5 bits) lying exactly at cp yields a type; any other
    // position gives 0.
    if (i >= plex_.count() || plex_.position(i) != cp) return 0;
    ByteView fld = plex_.element(i);
    return (fld.u8(0) & 0x1F) == 19 ? fld.u8(1) : 0;
}

bool WordBookmarks::parse(ByteView nameBytes, std::vector<uint8_t> startBytes, std::vector<uint8_t> endBytes) {
    Sttb table;
    if (!parseSttb(nameBytes, table)) return false;
    names = std::move(table.strings);
    // Start entries carry 4 bytes each and end entries none. The names are kept even when a plex
    // fails.
    return starts.parse(std::move(startBytes), 4) && ends.parse(std::move(endBytes), 0);
}

size_t WordBookmarks::endIndexOf(size_t i) const {
    // The start's first word indexes the ends; an index out of range comes back as ends.count(),
    // meaning no end.
    size_t e = starts.element(i).u16(0);
    return e < ends.count() ? e : ends.count();
}

// Returns the bytes the level used from offset, or 0 when any part is cut short. Sprm sizes 4 and
// 6 with 3 characters use 28+10+2+6 = 46.
size_t parseListLevel(ByteView bytes, size_t offset, WordListLevel &level) {
    constexpr size_t kFixed = 28;
    if (!bytes.has(offset, kFixed)) return 0;
    ByteView lvlf = bytes.sub(offset, kFixed);
    level.startAt = lvlf.i32(0);
    level.numberFormat = lvlf.u8(4);
    size_t pos = offset + kFixed + lvlf.u8(24) + lvlf.u8(25);  // character and paragraph sprms
    if (!bytes.has(pos, 2)) return 0;
    size_t chars = bytes.u16(pos);
    if (!bytes.has(pos + 2, chars * 2)) return 0;
    level.text.resize(chars);
    for (size_t i = 0; i < chars; ++i) level.text[i] = char16_t(bytes.u16(pos + 2 + 2 * i));
    return pos + 2 + chars * 2 - offset;
}

bool WordLists::parseLists(WordSource &table, uint64_t fc, uint32_t lcb) {
    lists.clear();
    if (lcb == 0) return true;
    std::vector<uint8_t> head;
    // lcb covers the count and the 28-byte list definitions. The levels are read from the stream
    // after those, whatever lcb says.
    if (lcb < 2 || !table.readRange(fc, lcb, head)) return false;
    ByteView plf(head);
    int count = plf.i16(0);
    if (count < 0 || 2 + size_t(count) * 28 > plf.size) return false;

    // The levels follow the list definitions (some writers count them in lcb).
    uint64_t levelPos = fc + 2 + uint64_t(count) * 28;
    for (int i = 0; i < count; ++i) {
        ByteView lstf = plf.sub(2 + size_t(i) * 28, 28);
        WordList list;
        list.id = lstf.i32(0);
        list.simple = (lstf.u8(26) & 0x01) != 0;
        // A simple list has one level; any other has nine, read back to back.
        size_t levelCount = list.simple ? 1 : 9;
        for (size_t l = 0; l < levelCount; ++l) {
            // Read the fixed part, then the whole level once its size is known.
            std::vector<uint8_t> bytes;
            // The sprm sizes in the fixed part and the character count after the sprms fix the
            // level's length, so the level is read again in full. Any short level fails the whole
            // parse.
            if (!table.readRange(levelPos, 28, bytes)) return false;
            size_t sprmBytes = size_t(bytes[24]) + bytes[25];
            uint16_t chars = 0;
            if (!table.readU16(levelPos + 28 + sprmBytes, chars)) return false;
            if (!table.readRange(levelPos, 28 + sprmBytes + 2 + size_t(chars) * 2, bytes)) return false;
            WordListLevel level;
            size_t used = parseListLevel(ByteView(bytes), 0, level);
            if (used == 0) return false;
            list.levels.push_back(std::move(level));
            levelPos += used;
        }
        lists.push_back(std::move(list));
    }
    return true;
}

bool WordLists::parseOverrides(ByteView bytes) {
    overrides.clear();
    if (bytes.size == 0) return true;
    if (!bytes.has(0, 4)) return false;
    size_t count = bytes.u32(0);
    // Dividing the remaining size keeps count * 16 from overflowing while capping it by the
    // entries that fit.
    if (count > (bytes.size - 4) / 16) return false;
    std::vector<size_t> levelCounts;
    for (size_t i = 0; i < count; ++i) {
        ByteView lfo = bytes.sub(4 + i * 16, 16);
        WordListOverride o;
        o.listId = lfo.i32(0);
        levelCounts.push_back(lfo.u8(12));
        overrides.push_back(std::move(o));
    }
    // The override levels follow, list by list; a short tail keeps what came.
    size_t pos = 4 + count * 16;
    // Each override's block opens with a 4-byte word that is skipped. Then come 8-byte level
    // entries: the low 4 flag bits give the level, 0x10 a start value, 0x20 a full level format
    // that follows.
    for (size_t i = 0; i < count; ++i) {
        if (!bytes.has(pos, 4)) return true;
        pos += 4;
        for (size_t l = 0; l < levelCounts[i]; ++l) {
            if (!bytes.has(pos, 8)) return true;
            WordListOverrideLevel level;
            level.startAt = bytes.i32(pos);
            uint32_t flags = bytes.u32(pos + 4);
            level.level = uint8_t(flags & 0x0F);
            level.hasStart = (flags & 0x10) != 0;
            pos += 8;
            if (flags & 0x20) {
                WordListLevel format;
                size_t used = parseListLevel(bytes, pos, format);
                if (used == 0) return true;
                level.format = std::move(format);
                pos += used;
            }
            overrides[i].levels.push_back(std::move(level));
        }
    }
    return true;
}

const WordList *WordLists::list(int32_t id) const {
    for (const auto &l : lists)
        if (l.id == id) return &l;
    return nullptr;
}

// Maps each override to the first earlier override of the same list that neither restarts nor
// reformats. One with a start or format maps to itself. Overrides 0 plain, 1 restarting, 2 plain,
// all on one list, give [0,1,0].
std::vector<size_t> WordLists::continuedOverrides() const {
    std::vector<size_t> continued(overrides.size());
    std::map<int32_t, size_t> firstPlain;  // by list id
    for (size_t i = 0; i < overrides.size(); ++i) {
        continued[i] = i;
        const auto &levels = overrides[i].levels;
        bool restarts = std::any_of(levels.begin(), levels.end(),
                                    [](const WordListOverrideLevel &l) { return l.hasStart || l.format; });
        if (restarts) continue;
        auto [at, inserted] = firstPlain.emplace(overrides[i].listId, i);
        if (!inserted) continued[i] = at->second;
    }
    return continued;
}

std::optional<std::pair<uint32_t, uint32_t>> WordTextBoxes::ofShape(uint32_t shapeId) const {
    // The last entry only closes the story.
    for (size_t i = 0; i + 1 < plex_.count(); ++i) {
        // The shape id is at byte 14 of each entry. The first entry with that id and a non-empty
        // range gives the story's range [from, to).
        if (plex_.element(i).u32(14) != shapeId) continue;
        uint32_t from = plex_.position(i), to = plex_.position(i + 1);
        if (from < to) return std::pair{from, to};
    }
    return std::nullopt;
}

std::optional<WordShapeAnchor> WordShapeAnchors::at(uint32_t cp) const {
    // Only an anchor lying exactly at cp counts. Its rectangle is the four signed words after the
    // shape id.
    size_t i = plex_.lowerBound(cp);
    if (i >= plex_.count() || plex_.position(i) != cp) return std::nullopt;
    ByteView fspa = plex_.element(i);
    WordShapeAnchor a;
    a.shapeId = fspa.u32(0);
    a.left = fspa.i32(4);
    a.top = fspa.i32(8);
    a.right = fspa.i32(12);
    a.bottom = fspa.i32(16);
    return a;
}

}  // namespace conv
