/*
 * Converts a Word binary document into Docs events sent to a ContentSink. WordToDocs first loads
 * the FIB and the tables of the table stream. It then writes the header, document info and list
 * definitions, and walks the main text one character position at a time through the piece table.
 * While it walks, it keeps the open section, paragraph, run, tables, fields and bookmarks, and
 * turns their changes into start and end events. Text boxes met in a paragraph are walked after
 * that paragraph closes outside any table. Every sink result passes through check, so any sink
 * failure stops the walk as kWordWriteFailed.
 */
#include "word_reader.h"

#include "docs_writer.h"
#include "word_pictures.h"
#include "word_tables.h"
#include "word_text.h"

#include <algorithm>
#include <array>
#include <optional>

namespace conv {

namespace {

// Fields opened past this depth are only counted in FieldStack::ignored; their separators and ends
// are taken until each one is closed, and nothing is written for them.
constexpr size_t kMaxFieldDepth = 30;
// Field code past this many characters is dropped, so a longer HYPERLINK code loses its tail, and
// possibly its location switch.
constexpr size_t kMaxFieldCode = 8192;
// A paragraph that claims a deeper nesting is put in the table at this depth.
constexpr int32_t kMaxTableDepth = 64;
// Bounds the chain of character styles that name further styles through kCIstd, so a style that
// names itself cannot recurse without end.
constexpr int kMaxStyleDepth = 4;
constexpr uint32_t kNoSepx = 0xFFFFFFFF;
constexpr uint8_t kHyperlinkField = 88;
// markCp of a paragraph whose mark was not found; no walked position can equal it, because every
// position is below textEnd_.
constexpr uint32_t kNoMark = UINT32_MAX;
// Bounds how many unlisted pieces one paragraph's mark search may pass, so a long run of such
// pieces cannot make each paragraph scan them all.
constexpr size_t kMaxSkippedPieces = 1024;
// Events of a Word document come from no Docs file.
constexpr int64_t kNoOffset = -1;


// Rounds to points and clamps into the target type, so a negative width becomes 0 and an oversized
// one becomes the type's maximum.
uint16_t pointsU16(int32_t twips) { return uint16_t(std::clamp(twipsToPoints(twips), 0, 0xFFFF)); }
int16_t pointsI16(int32_t twips) { return int16_t(std::clamp(twipsToPoints(twips), -32768, 32767)); }

// The blanks that separate words of a field code in hyperlinkTarget.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Class of a character that the handheld treats on its own (0: none).
uint8_t specialClass(char16_t c) {
    // Only these characters get a class of their own; any other character goes out as plain text
    // unless its run carries the special flag.
    switch (c) {
    case 2: return DocsSpecialChar::kFootnoteReference;
    case u'-': return DocsSpecialChar::kHyphen;
    case 30: return DocsSpecialChar::kNonBreakingHyphen;
    case 31: return DocsSpecialChar::kOptionalHyphen;
    case 0xA0:
    case 0x2002:
    case 0x2003:
    case 0x2005: return DocsSpecialChar::kFixedSpace;
    default: return DocsSpecialChar::kOther;
    }
}

// Docs code of a Word number format, judged with the level's number text.
uint8_t docsNumberFormat(uint8_t nfc, const std::u16string &text) {
    // Codes up to 7, and 22 and 255, pass unchanged. Any other code is judged by its text: an 'o'
    // gives kBulletO, U+F0A7 gives kSquareBullet, 23 gives kBullet, and any character below 10 (a
    // level placeholder) gives kDecimal.
    if (nfc <= 7 || nfc == 22 || nfc == 255) return nfc;
    bool hasO = text.find(u'o') != std::u16string::npos;
    bool hasSquare = text.find(char16_t(0xF0A7)) != std::u16string::npos;
    if (hasO) return DocsListDefinition::kBulletO;
    if (hasSquare) return DocsListDefinition::kSquareBullet;
    if (nfc == 23) return DocsListDefinition::kBullet;
    bool hasPlaceholder = std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 10; });
    return hasPlaceholder ? DocsListDefinition::kDecimal : DocsListDefinition::kBullet;
}

}  // namespace

// The address of a HYPERLINK field from its code, with "#" and the location
// appended when the code has a location switch.
std::u16string hyperlinkTarget(const std::u16string &code) {
    // Skips leading blanks and field-begin marks (19), then the field name, then blanks. For
    // HYPERLINK "a" \l "b" the target is first a, and the location switch then makes it a#b.
    size_t i = 0, n = code.size();
    while (i < n && (isBlank(code[i]) || code[i] == 19)) ++i;
    while (i < n && !isBlank(code[i])) ++i;  // the field name
    while (i < n && isBlank(code[i])) ++i;
    std::u16string target;
    // A switch right after the name means the code has no address; the target stays empty unless
    // \l adds "#" and a location.
    if (i < n && code[i] != u'\\') {
        if (code[i] == u'"') {
            size_t close = code.find(u'"', i + 1);
            size_t stop = close == std::u16string::npos ? n : close;
            target = code.substr(i + 1, stop - i - 1);
            // An address with no closing quote takes the rest of the code, and no switch is looked
            // for after it.
            i = stop == n ? n : stop + 1;
        } else {
            size_t start = i;
            while (i < n && !isBlank(code[i])) ++i;
            target = code.substr(start, i - start);
        }
    }
    // Only the first \l or \L counts. When no quote follows it, nothing is appended and the search
    // still stops.
    for (; i + 1 < n; ++i) {
        if (code[i] != u'\\' || (code[i + 1] != u'l' && code[i + 1] != u'L')) continue;
        size_t j = i + 2;
        while (j < n && isBlank(code[j])) ++j;
        if (j < n && code[j] == u'"') {
            size_t close = code.find(u'"', j + 1);
            size_t stop = close == std::u16string::npos ? n : close;
            target += u'#';
            target += code.substr(j + 1, stop - j - 1);
        }
        break;
    }
    return target;
}

namespace {

// What Word says about the current paragraph's place in a table.
struct ParagraphTableProps {
    bool inTable = false;
    bool rowEnd = false;
    bool innerCell = false;
    bool innerRowEnd = false;
    // Without a kPItap depth, a paragraph in a table counts as depth 1.
    bool hasDepth = false;
    int32_t depth = 0;
    // Set by kTDefTable only when its operand holds every cell boundary.
    bool hasRowDef = false;
    int16_t rowLeft = 0;
    std::vector<uint16_t> cellWidths;
    // Where a positioned (framed) paragraph stands: anchor and offsets.
    std::array<int32_t, 3> frame = {-1, 0, 0};

    // A row end paragraph of either level ends the row; it writes no text or paragraph record of
    // its own.
    bool isRowEnd() const { return rowEnd || innerRowEnd; }
};

// One entry per open nested table in tables_; level 1 is the outermost table.
struct OpenTable {
    int32_t level = 1;
    uint16_t rows = 0;           // rows finished
    size_t cells = 0;            // cells started in the current row
    bool awaitingRow = false;    // the last row ended; the next paragraph starts a row
    // A cell mark ended the last paragraph, so the next paragraph of this table starts a new cell.
    bool cellEndPending = false;
    bool rowEnded = false;       // a row end paragraph came; the row ends at the next paragraph
    int16_t rowLeft = 0;
    std::vector<uint16_t> cellWidths;
    std::array<int32_t, 3> frame = {-1, 0, 0};  // of its first paragraph
};

struct OpenField {
    // inResult turns true at the field's separator; until then its characters are field code.
    bool inResult = false;
    // A field begun inside another field's code: its marks become text of the outer code, and no
    // records are written for it.
    bool nestedInCode = false;
    // The field's start record has been written and its id pushed onto FieldStack::ids.
    bool started = false;
    uint8_t type = 0;
};

// The section being read.
struct SectionState {
    // The sectionAt cursor is reset when a position before the last section asked for is asked
    // for.
    size_t next = 0;  // cursor into the section table
    bool open = false;
    DocsSection props;
};

// The paragraph being read.
struct ParagraphState {
    bool open = false;
    DocsParagraph props;
    DocsListReference listReference;
    ParagraphTableProps table;
    // The position of the character that ends the paragraph, found from its paragraph run, or
    // kNoMark.
    uint32_t markCp = 0;

    // Both a list and a level must be set, by kPIlfo and kPIlvl, for the paragraph to be written
    // as a list member.
    bool inList() const {
        return listReference.listId != DocsListReference::kNoList && listReference.level != DocsListReference::kNoLevel;
    }
};

// The run of characters being read, with the flags its sprms set.
struct RunState {
    // Set at each paragraph start and end, and after text boxes, so the next character looks its
    // run up again.
    bool needed = true;  // the next character starts a run
    const WordPiece *piece = nullptr;
    WordRun chpx;
    DocsCharFormat format;
    bool colourFromRgb = false;
    bool fontFromSymbol = false;
    std::optional<char16_t> symbol;
    bool special = false;
    bool object = false;
    bool oleObject = false;
    bool deleted = false;  // a tracked deletion: not part of the text as it reads
    // startRun does not reset it, so a picture character in a run without kCPicLocation uses the
    // location of an earlier run.
    uint32_t pictureLocation = 0;  // kept from run to run
    bool pictureLocationSet = false;
};

// The fields open at the current character.
struct FieldStack {
    std::vector<OpenField> open;
    // Counts field begins past kMaxFieldDepth; each field end lowers it until it reaches 0.
    size_t ignored = 0;  // fields past the depth limit
    // Code of the innermost field whose code is being read; it is cleared each time a start record
    // takes it.
    std::u16string code;
    // Stack of written field ids, popped as fieldEnd records are written.
    std::vector<uint32_t> ids;  // of the fields whose start was written
};

// Where the walk stands in the bookmark table.
struct BookmarkCursor {
    size_t nextStart = 0;
    size_t nextEnd = 0;
    // The Docs id given to each bookmark's start; 0 means the start has not been written.
    std::vector<uint32_t> ids;         // by bookmark, 0 until its start
    // SIZE_MAX for an end that no bookmark claims.
    std::vector<size_t> ownerOfEnd;    // bookmark of each end
};

// Used once per document: run() prepares, writes, walks and finishes, and keeps the first failure
// in failure_.
class WordToDocs {
public:
    // text_ reads characters from the WordDocument stream; prepare() checks that the stream exists
    // before any character is read.
    WordToDocs(const WordStreams &streams, ContentSink &sink, DocsIdSource &ids)
        : streams_(streams), sink_(sink), ids_(ids), text_(*streams.wordDocument) {}
    int run();
    // The failure run() ended with, with what failed and where.
    const ConversionFailure &failure() const { return failure_; }

private:
    // Keeps the reason of a failure and returns its code.
    int fail(FailureCode code, std::string what, int64_t where = -1);

    // Preparation.
    int prepare();
    int loadBytes(size_t index, std::vector<uint8_t> &bytes);
    int loadTables();

    // Document level.
    int writeDocumentStart();
    int writeListDefinitions();
    int walk();
    int walkRange(uint32_t from, uint32_t to);
    int writeTextBoxes();
    int step(uint32_t cp, size_t pieceIndex, char16_t c);
    int finishDocument();

    // Sections.
    std::optional<size_t> sectionAt(uint32_t cp);
    bool sectionBoundaryAt(uint32_t cp) const;
    int startSection(std::optional<size_t> index);
    int endSection();

    // Paragraphs and tables.
    int startParagraph(uint32_t cp, size_t pieceIndex);
    int finishParagraph(uint32_t here, char16_t mark);
    int arrangeTables();
    int settleCell(OpenTable &t);
    int startRow(OpenTable &t);
    int writeCell(OpenTable &t);
    int pushTable();
    int finishRow(OpenTable &t);
    int endTable();
    int endAllTables();

    // Runs.
    int startRun(uint32_t fc, const WordPiece &piece);

    // Sprms.
    int applyParagraphSprms(ByteView sprms, int depth);
    int applyParagraphSprm(const Sprm &s, int depth);
    int applyCharacterSprms(ByteView sprms, int depth, bool skipStyle);
    int applyCharacterSprm(const Sprm &s, int depth);
    int applyCharacterStyle(uint16_t istd, int depth);
    void applySectionSprm(const Sprm &s);

    // Characters.
    int character(uint32_t cp, char16_t c);
    int fieldMark(uint32_t cp, char16_t c);
    bool inFieldCode() const;
    int writeFieldStart(OpenField &field);
    int flushBookmarks(uint32_t startsBefore, uint32_t endsUpTo);
    int writeSpecial(char16_t c, uint8_t cls, uint8_t flag);
    int emitPicture(int found, std::optional<WordPicture> &picture);

    // Any failure of the sink is a failed write.
    static int check(int32_t sinkResult) { return sinkResult != 0 ? kWordWriteFailed : kWordOk; }

    WordStreams streams_;
    ContentSink &sink_;
    DocsIdSource &ids_;
    // document_ and table_ are set in prepare(); table_ is whichever table stream the FIB names,
    // or the other one when that one is absent.
    WordSource *document_ = nullptr;
    WordSource *table_ = nullptr;

    // Loaded tables.
    WordFib fib_;
    WordStyleSheet styles_;
    Plcf sections_;
    std::optional<WordRunTable> characterRuns_;
    std::optional<WordRunTable> paragraphRuns_;
    std::vector<std::u16string> fonts_;
    // Replaced in loadTables by the style sheet's standard font when the font table names it.
    std::u16string defaultFont_ = DocsCharFormat::kDefaultFont;
    WordFieldTable fields_;
    WordFieldTable textBoxFields_;  // by position in the text box story
    WordBookmarks bookmarkTable_;
    Sttb assoc_;
    WordPieceTable pieces_;
    WordShapeAnchors shapes_;
    WordTextBoxes textBoxes_;
    WordLists lists_;
    // Indexed by kPIlfo minus 1.
    std::vector<size_t> docsListOf_;  // the Docs list of each override
    // Emplaced in loadTables; per its header, it parses the drawing data only when the first
    // floating picture is looked up.
    std::optional<WordFloatingPictures> floating_;
    WordTextReader text_;
    // The count of main text characters from the FIB; the walk stops there, and text box stories
    // lie after it in the same position space.
    uint32_t textEnd_ = 0;

    // Text boxes anchored in the paragraph being read, as ranges of the
    // text box story; their paragraphs follow it.
    std::vector<std::pair<uint32_t, uint32_t>> pendingBoxes_;
    bool inTextBox_ = false;

    // Raised when a mark search meets pieces that no paragraph page lists, so later paragraphs
    // start their search past them.
    uint32_t unlistedUpTo_ = 0;  // pieces before this position are listed in no page
    // Holds the paragraph run found by startParagraph; each lookup overwrites it.
    WordRun scratchRun_;         // a paragraph's run while its mark is looked for

    SectionState section_;
    ParagraphState paragraph_;
    RunState run_;
    std::vector<OpenTable> tables_;
    FieldStack fieldStack_;
    BookmarkCursor bookmarks_;
    ConversionFailure failure_;
};

// Records the code, what failed and where in failure_, and returns the code so callers can write
// return fail(...).
int WordToDocs::fail(FailureCode code, std::string what, int64_t where) {
    failure_.note(code, std::move(what), where);
    return code;
}

// ---------------------------------------------------------------- preparation

int WordToDocs::loadBytes(size_t index, std::vector<uint8_t> &bytes) {
    // A zero-length pair yields an empty vector and success; a range that runs past the table
    // stream yields kWordShortRead.
    WordFib::FcLcb pair = fib_.pair(index);
    bytes.clear();
    if (pair.lcb == 0) return kWordOk;
    return table_->readRange(pair.fc, pair.lcb, bytes) ? kWordOk : kWordShortRead;
}

int WordToDocs::prepare() {
    document_ = streams_.wordDocument;
    if (!document_) return fail(kFailNoWordDocumentStream, {});
    if (!readFibBase(*document_, fib_)) return fail(kFailDamagedFib, "its fixed part", 0);
    // The FIB flag picks the table stream; when that stream is missing, the other one is used
    // before giving up.
    table_ = fib_.usesTable1() ? streams_.table1 : streams_.table0;
    if (!table_) table_ = fib_.usesTable1() ? streams_.table0 : streams_.table1;
    if (!table_) return fail(kFailNoTableStream, {});
    // Encryption is checked before the FIB arrays are read, so an encrypted file fails as
    // encrypted and not as damaged.
    if (fib_.encrypted()) return fail(kFailEncrypted, {});
    if (!readFibArrays(*document_, fib_)) return fail(kFailDamagedFib, "its arrays", int64_t(WordFib::kBaseSize));
    if (int r = loadTables()) return r;
    textEnd_ = fib_.ccpText();
    return kWordOk;
}

int WordToDocs::loadTables() {
    // Only the piece table is needed to find the text. Any other table that
    // cannot be read or does not parse is left out as if it were absent:
    // the text keeps its default formatting and loses what the table adds.
    std::vector<uint8_t> bytes;
    // Runs parse on the loaded bytes, and on a read or parse failure calls clear, which restores
    // an empty table.
    auto optional = [&](size_t index, auto parse, auto clear) {
        if (loadBytes(index, bytes) != kWordOk || !parse()) clear();
    };
    // The style sheet is taken from its current place; the pair before it
    // names where a fast save first put it and may be stale or empty.
    optional(kFibStyleSheet, [&] { return styles_.parse(ByteView(bytes)); }, [&] { styles_ = WordStyleSheet(); });
    optional(kFibSectionTable, [&] { return sections_.parse(std::move(bytes), 12); }, [&] { sections_ = Plcf(); });

    // Emplaced before parsing, so characterRuns_ always holds a table; clear replaces a
    // half-parsed one with a fresh, empty one.
    characterRuns_.emplace(*document_, WordRunTable::kCharacter);
    optional(kFibCharBinTable, [&] { return characterRuns_->parse(std::move(bytes)); },
             [&] { characterRuns_.emplace(*document_, WordRunTable::kCharacter); });
    paragraphRuns_.emplace(*document_, WordRunTable::kParagraph);
    optional(kFibParaBinTable, [&] { return paragraphRuns_->parse(std::move(bytes)); },
             [&] { paragraphRuns_.emplace(*document_, WordRunTable::kParagraph); });

    optional(kFibFontTable, [&] { return parseFontTable(ByteView(bytes), fonts_); }, [&] { fonts_.clear(); });
    optional(kFibMainFields, [&] { return fields_.parse(std::move(bytes)); }, [&] { fields_ = WordFieldTable(); });

    std::vector<uint8_t> names, starts, ends;
    // Bookmarks need all three tables; if any one fails, no bookmarks are written.
    bool bookmarksRead = loadBytes(kFibBookmarkNames, names) == kWordOk &&
                         loadBytes(kFibBookmarkStarts, starts) == kWordOk &&
                         loadBytes(kFibBookmarkEnds, ends) == kWordOk;
    if (!bookmarksRead || !bookmarkTable_.parse(ByteView(names), std::move(starts), std::move(ends)))
        bookmarkTable_ = WordBookmarks();

    optional(kFibAssocStrings, [&] { return parseSttb(ByteView(bytes), assoc_); }, [&] { assoc_ = Sttb(); });

    // The piece table is the one table whose failure stops the conversion, because without it no
    // character can be found.
    const int64_t pieceTableAt = fib_.pair(kFibPieceTable).fc;
    if (int r = loadBytes(kFibPieceTable, bytes))
        return fail(FailureCode(r), "the piece table", pieceTableAt);
    if (!pieces_.parse(ByteView(bytes))) return fail(kFailDamagedPieceTable, "it does not parse", pieceTableAt);

    optional(kFibMainShapes, [&] { return shapes_.parse(std::move(bytes)); }, [&] { shapes_ = WordShapeAnchors(); });
    optional(kFibTextBoxText, [&] { return textBoxes_.parse(std::move(bytes)); }, [&] { textBoxes_ = WordTextBoxes(); });
    optional(kFibTextBoxFields, [&] { return textBoxFields_.parse(std::move(bytes)); },
             [&] { textBoxFields_ = WordFieldTable(); });

    WordFib::FcLcb listPair = fib_.pair(kFibListDefinitions);
    // List definitions are read from the table stream itself once their range is checked, and the
    // overrides must also parse. Any failure drops all lists, so every kPIlfo then finds no Docs
    // list.
    bool listsRead = (listPair.lcb == 0 || uint64_t(listPair.fc) + listPair.lcb <= table_->size()) &&
                     lists_.parseLists(*table_, listPair.fc, listPair.lcb) &&
                     loadBytes(kFibListOverrides, bytes) == kWordOk && lists_.parseOverrides(ByteView(bytes));
    if (!listsRead) lists_ = WordLists();

    // The standard font replaces the default only when the font table has a non-empty name at its
    // index.
    if (std::optional<uint16_t> font = styles_.standardFont(); font && *font < fonts_.size() && !fonts_[*font].empty())
        defaultFont_ = fonts_[*font];

    floating_.emplace(*table_, fib_.pair(kFibDrawingData), *document_);

    // Bookmarks: which start each end belongs to.
    bookmarks_.ids.assign(bookmarkTable_.count(), 0);
    bookmarks_.ownerOfEnd.assign(bookmarkTable_.ends.count(), SIZE_MAX);
    for (size_t i = 0; i < bookmarkTable_.count(); ++i) {
        size_t e = bookmarkTable_.endIndexOf(i);
        if (e < bookmarks_.ownerOfEnd.size()) bookmarks_.ownerOfEnd[e] = i;
    }
    return kWordOk;
}

// ------------------------------------------------------------- document level

int WordToDocs::run() {
    if (int r = prepare()) return r;
    if (int r = writeDocumentStart()) return r;
    int r = walk();
    // kWordEndOfText from the walk is a normal end; the open paragraph, section and boxes are
    // still closed.
    if (r != kWordOk && r != kWordEndOfText) return r;
    return finishDocument();
}

int WordToDocs::writeDocumentStart() {
    // Header and page setup always carry default values; section properties come later, from each
    // section's sprms.
    if (int r = check(sink_.header(DocsHeader()))) return r;
    if (int r = check(sink_.pageSetup(DocsPageSetup(), kNoOffset))) return r;

    DocsDocInfo info;
    // Index pairs into the associated strings; a missing index leaves that field unset, and longer
    // strings are cut to kMaxChars.
    const std::pair<int, size_t> strings[] = {
        {DocsDocInfo::kTitle, 2}, {DocsDocInfo::kSubject, 3}, {DocsDocInfo::kAuthor, 6}, {DocsDocInfo::kComments, 5}};
    for (auto [subId, index] : strings) {
        if (index >= assoc_.strings.size()) continue;
        std::u16string s = assoc_.strings[index];
        if (s.size() > DocsDocInfo::kMaxChars) s.resize(DocsDocInfo::kMaxChars);
        info.setString(subId, std::move(s));
    }
    if (int r = check(sink_.docInfo(info, kNoOffset))) return r;
    return writeListDefinitions();
}

int WordToDocs::writeListDefinitions() {
    // Overrides that continue another's numbering share its Docs list; the
    // Docs lists are numbered from 0 in the order of their first override.
    const std::vector<size_t> continued = lists_.continuedOverrides();
    docsListOf_.assign(continued.size(), 0);
    size_t docsLists = 0;
    for (size_t i = 0; i < lists_.overrides.size(); ++i) {
        if (continued[i] != i) {
            // continued[i] is assumed to be below i, so its Docs list has already been assigned.
            docsListOf_[i] = docsListOf_[continued[i]];
            continue;
        }
        docsListOf_[i] = docsLists++;
        const WordListOverride &o = lists_.overrides[i];
        const WordList *list = lists_.list(o.listId);
        auto overrideOf = [&](size_t level) -> const WordListOverrideLevel * {
            for (const auto &ol : o.levels)
                if (ol.level == level) return &ol;
            return nullptr;
        };
        auto listLevel = [&](size_t level) -> const WordListLevel * {
            return list && level < list->levels.size() ? &list->levels[level] : nullptr;
        };
        auto formatOf = [&](size_t level) -> const WordListLevel * {
            const WordListOverrideLevel *ol = overrideOf(level);
            // An override level with a format of its own replaces the list's level.
            return ol && ol->format ? &*ol->format : listLevel(level);
        };
        // The start value comes from the override level when it sets one, else from the list
        // level, else it is 1; it is clamped to 0..65535.
        auto startOf = [&](size_t level) -> uint16_t {
            const WordListOverrideLevel *ol = overrideOf(level);
            int64_t v = 1;
            if (ol && ol->hasStart) v = ol->startAt;
            else if (const WordListLevel *l = listLevel(level)) v = l->startAt;
            return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF));
        };
        auto codeOf = [&](size_t level) -> uint8_t {
            const WordListLevel *l = formatOf(level);
            return l ? docsNumberFormat(l->numberFormat, l->text) : uint8_t(DocsListDefinition::kDecimal);
        };

        DocsListDefinition d;
        d.listId = uint32_t(docsListOf_[i]);
        // A simple list has one level, and it fills every Docs level.
        if (list && list->simple) {
            d.multilevel = 0;
            d.formats.fill(codeOf(0));
            d.startValues.fill(startOf(0));
        } else {
            // The list counts as multilevel when its second level's number text holds more than
            // one placeholder, that is, when it repeats the number of the level above.
            const WordListLevel *second = formatOf(1);
            size_t placeholders =
                second ? size_t(std::count_if(second->text.begin(), second->text.end(), [](char16_t c) { return c < 10; }))
                       : 0;
            d.multilevel = placeholders > 1 ? 1 : 0;
            for (size_t l = 0; l < DocsListDefinition::kLevels; ++l) {
                d.formats[l] = codeOf(l);
                d.startValues[l] = startOf(l);
            }
        }
        if (int r = check(sink_.listDefinition(d, kNoOffset))) return r;
    }
    return kWordOk;
}

int WordToDocs::walk() {
    // The piece index only moves forward, because positions rise. A position inside no piece stops
    // the conversion.
    const auto &pieces = pieces_.pieces();
    size_t pi = 0;
    for (uint32_t cp = 0; cp < textEnd_; ++cp) {
        while (pi < pieces.size() && cp >= pieces[pi].cpEnd) ++pi;
        if (pi >= pieces.size() || cp < pieces[pi].cpStart)
            return fail(kFailTextOutsidePieces, "character " + std::to_string(cp));
        char16_t c = 0;
        if (int r = text_.charAt(pieces[pi], cp, c)) return r;
        if (int r = step(cp, pi, c)) return r;
    }
    return kWordOk;
}

int WordToDocs::walkRange(uint32_t from, uint32_t to) {
    const auto &pieces = pieces_.pieces();
    // Walks a text box story range; a gap in the pieces ends the box quietly instead of failing.
    size_t pi = pieces_.find(from);
    for (uint32_t cp = from; cp < to; ++cp) {
        while (pi < pieces.size() && cp >= pieces[pi].cpEnd) ++pi;
        if (pi >= pieces.size() || cp < pieces[pi].cpStart) return kWordOk;  // the box text ends early
        char16_t c = 0;
        if (int r = text_.charAt(pieces[pi], cp, c)) return r;
        if (int r = step(cp, pi, c)) return r;
    }
    return kWordOk;
}

int WordToDocs::writeTextBoxes() {
    // The boxes' text is read as main text would be, without bookmarks,
    // sections or shapes of its own; what it leaves open is closed.
    std::vector<std::pair<uint32_t, uint32_t>> boxes = std::move(pendingBoxes_);
    pendingBoxes_.clear();
    // Field and unlisted-piece state is saved, so main text resumes as it was before the boxes.
    const uint32_t savedUnlisted = unlistedUpTo_;
    const size_t openFields = fieldStack_.open.size(), fieldIds = fieldStack_.ids.size();
    inTextBox_ = true;
    int result = kWordOk;
    for (const auto &[from, to] : boxes) {
        result = walkRange(from, to);
        // Each box's last paragraph is closed at the box's end, so boxes never share a paragraph.
        if (result == kWordOk && paragraph_.open) result = finishParagraph(to, 13);
        if (result != kWordOk) break;
    }
    // A box that cannot be read to its end ends there; a failed write ends all.
    if (result == kWordOk || result != kWordWriteFailed) {
        result = kWordOk;
        if (paragraph_.open) result = finishParagraph(0, 13);
        // Closes only the fields whose starts were written inside the boxes, down to the count
        // saved before them.
        while (result == kWordOk && fieldStack_.ids.size() > fieldIds) {
            uint32_t id = fieldStack_.ids.back();
            fieldStack_.ids.pop_back();
            result = check(sink_.fieldEnd(DocsFieldEnd{id}, kNoOffset));
        }
        if (result == kWordOk) result = endAllTables();
    }
    fieldStack_.open.resize(std::min(fieldStack_.open.size(), openFields));
    fieldStack_.code.clear();
    unlistedUpTo_ = savedUnlisted;
    inTextBox_ = false;
    // Forces a new run lookup on the next main text character, because the boxes changed run_.
    run_.needed = true;
    return result;
}

int WordToDocs::step(uint32_t cp, size_t pieceIndex, char16_t c) {
    // Sections apply to main text only. A section starting here, or none open yet, closes the
    // paragraph and section and opens the next.
    std::optional<size_t> section = inTextBox_ ? std::nullopt : sectionAt(cp);
    if (section || !section_.open) {
        if (paragraph_.open) {
            if (int r = finishParagraph(cp, 13)) return r;
        }
        if (section_.open) {
            if (int r = endSection()) return r;
        }
        if (int r = startSection(section)) return r;
    }
    if (!paragraph_.open) {
        if (int r = startParagraph(cp, pieceIndex)) return r;
    }
    const WordPiece &piece = pieces_.pieces()[pieceIndex];
    // A new run starts when the piece changes or the file offset leaves the current run's range.
    uint32_t fc = piece.fcOf(cp);
    if (run_.needed || run_.piece != &piece || fc < run_.chpx.fcStart || fc >= run_.chpx.fcEnd) {
        if (int r = startRun(fc, piece)) return r;
    }
    if (int r = character(cp, c)) return r;
    // The paragraph ends after a paragraph mark, a cell mark, its computed mark position, or a
    // page break directly before a section boundary.
    bool endsParagraph = c == 13 || c == 7 || cp == paragraph_.markCp || (c == 12 && sectionBoundaryAt(cp + 1));
    if (paragraph_.open && endsParagraph) return finishParagraph(cp + 1, c);
    return kWordOk;
}

int WordToDocs::finishDocument() {
    // A document whose text is empty still gets one section, from the first section entry if there
    // is one.
    if (paragraph_.open) {
        if (int r = finishParagraph(textEnd_, 13)) return r;
    }
    if (!section_.open) {
        if (int r = startSection(sectionAt(0))) return r;
    }
    // Boxes anchored in a table that ends the text have not been written yet, because
    // finishParagraph only writes boxes outside tables.
    if (!pendingBoxes_.empty()) {
        // Boxes anchored in a table that ends the text follow the table.
        if (int r = endAllTables()) return r;
        if (int r = writeTextBoxes()) return r;
    }
    if (int r = endSection()) return r;
    return check(sink_.endOfDocument());
}

// ------------------------------------------------------------------- sections

std::optional<size_t> WordToDocs::sectionAt(uint32_t cp) {
    // The walk asks in ascending order: a cursor saves the search.
    if (section_.next > 0 && sections_.position(section_.next - 1) > cp) section_.next = 0;
    while (section_.next < sections_.count() && sections_.position(section_.next) < cp) ++section_.next;
    size_t i = section_.next;
    if (i < sections_.count() && sections_.position(i) == cp) return i;
    return std::nullopt;
}

bool WordToDocs::sectionBoundaryAt(uint32_t cp) const {
    // Uses a binary search instead of the cursor, since it is asked one position ahead of the
    // walk.
    size_t i = sections_.lowerBound(cp);
    return sections_.count() > 0 && i <= sections_.count() && sections_.position(i) == cp;
}

int WordToDocs::startSection(std::optional<size_t> index) {
    section_.props = DocsSection();
    // Each section starts from defaults; kSBkc may replace this break code.
    section_.props.breakCode = 2;
    if (index) {
        // The section's properties offset, read from its section table element; kNoSepx means it
        // has none.
        uint32_t sepx = sections_.element(*index).u32(2);
        if (sepx != kNoSepx) {
            uint16_t cb = 0;
            std::vector<uint8_t> sprms;
            // Properties that cannot be read leave the section its defaults.
            if (!document_->readU16(sepx, cb) || !document_->readRange(uint64_t(sepx) + 2, cb, sprms))
                sprms.clear();
            SprmIterator it{ByteView(sprms)};
            Sprm s;
            // Only section sprms are applied; any others in the list are skipped.
            while (it.next(s))
                if (sprmGroup(s.code) == kSectionSprm) applySectionSprm(s);
        }
    }
    section_.open = true;
    return check(sink_.sectionProps(section_.props, kNoOffset));
}

int WordToDocs::endSection() {
    // A section end closes every open table first, so no table spans two sections.
    if (int r = endAllTables()) return r;
    section_.open = false;
    return check(sink_.sectionEnd());
}

void WordToDocs::applySectionSprm(const Sprm &s) {
    switch (s.code) {
    // The operand counts extra columns: 0 gives 1 column and 1 gives 2; the result is capped at
    // 255.
    case sprm::kSCcolumns: section_.props.columns = uint8_t(std::min<uint32_t>(uint32_t(s.u16()) + 1, 255)); break;
    case sprm::kSDxaColumns: section_.props.columnSpacing = pointsU16(s.i16()); break;
    case sprm::kSLBetween: section_.props.lineBetween = s.u8() != 0; break;
    case sprm::kSXaPage: section_.props.pageWidth = pointsU16(s.u16()); break;
    case sprm::kSYaPage: section_.props.pageHeight = pointsU16(s.u16()); break;
    case sprm::kSDxaLeft: section_.props.leftMargin = pointsU16(s.u16()); break;
    case sprm::kSDxaRight: section_.props.rightMargin = pointsU16(s.u16()); break;
    // A negative top or bottom margin means "exactly"; its size is what counts.
    case sprm::kSDyaTop: section_.props.topMargin = pointsU16(std::abs(int32_t(s.i16()))); break;
    case sprm::kSDyaBottom: section_.props.bottomMargin = pointsU16(std::abs(int32_t(s.i16()))); break;
    case sprm::kSDzaGutter: section_.props.gutter = pointsU16(s.u16()); break;
    case sprm::kSBOrientation: section_.props.landscape = s.u8() == 2; break;
    case sprm::kSDyaHdrTop: section_.props.headerDistance = pointsU16(s.u16()); break;
    case sprm::kSDyaHdrBottom: section_.props.footerDistance = pointsU16(s.u16()); break;
    case sprm::kSPgnStart: section_.props.pageNumberStart = s.u16(); break;
    case sprm::kSVjc: {
        // Maps the four Word values onto Docs codes; values of 4 or above leave the default.
        static const uint8_t kAlign[4] = {0, 2, 3, 1};
        if (s.u8() < 4) section_.props.verticalAlign = kAlign[s.u8()];
        break;
    }
    case sprm::kSBkc: section_.props.breakCode = s.u8(); break;
    case sprm::kSDmPaperReq: section_.props.paperCode = s.u16(); break;
    default: break;
    }
}

// ------------------------------------------------------- paragraphs and tables

int WordToDocs::startParagraph(uint32_t cp, size_t pieceIndex) {
    // The paragraph's properties belong to the run that holds its mark; in
    // a fast-saved document that run may lie in a later piece.
    const auto &pieces = pieces_.pieces();
    // The search below overwrites scratchRun_, so the paragraph's properties come from the last
    // run found.
    WordRun &papx = scratchRun_;
    const WordPiece *markPiece = &pieces[pieceIndex];
    // A piece that no page lists holds no paragraph mark: look further. When
    // no mark is found the paragraph gets the default properties and ends
    // at its mark character.
    uint32_t at = cp;
    size_t first = pieceIndex;
    // The search starts past pieces already known to be unlisted.
    if (cp < unlistedUpTo_) {
        // Pieces an earlier search found unlisted are not searched again.
        at = unlistedUpTo_;
        first = pieces_.find(at);
    }
    uint32_t markCp = kNoMark;
    bool haveRun = false;
    size_t skipped = 0;
    // Stops at a run whose mark lies in the piece, at the end of the text, at the last piece, or
    // after kMaxSkippedPieces unlisted pieces.
    for (size_t i = first; i < pieces.size() && at < textEnd_ && skipped < kMaxSkippedPieces;) {
        const WordPiece &p = pieces[i];
        if (at >= p.cpEnd) {
            ++i;
            continue;
        }
        // A position before the piece's start means a gap in the piece table; the walk fails with
        // kWordBadFormat.
        if (at < p.cpStart) return kWordBadFormat;
        uint32_t fc = p.fcOf(at);
        // kWordEndOfText means no paragraph page lists this offset; the piece is then marked
        // unlisted and the search moves on.
        int r = paragraphRuns_->find(fc, papx);
        if (r == kWordEndOfText) {
            ++skipped;
            unlistedUpTo_ = std::max(unlistedUpTo_, p.cpEnd);
        } else if (r != kWordOk) {
            return r;
        } else {
            haveRun = true;
            markPiece = &p;
            // When the run ends beyond this piece, its mark lies in a later piece, so the search
            // goes on there.
            if (papx.fcEnd <= p.fcEnd()) {
                // Rounds up to whole characters. For example, with 2-byte characters, fc 100 and a
                // run end of 110, chars is 5 and the mark is at at + 4.
                uint32_t chars = (papx.fcEnd - fc + p.charSize() - 1) / p.charSize();
                markCp = at + chars - 1;
                break;
            }
        }
        at = p.cpEnd;
        ++i;
    }
    // No run found: style 0, and no sprms of its own.
    if (!haveRun) {
        papx.styleIndex = 0;
        papx.sprms.clear();
    }

    paragraph_.props = DocsParagraph();
    paragraph_.listReference = DocsListReference();
    paragraph_.table = ParagraphTableProps();
    uint16_t istd = papx.styleIndex;
    // The styles are applied in the order chain gives them, and an unknown style gives an empty
    // chain.
    std::vector<const WordStyle *> chain = styles_.chain(istd);
    // A style that does not exist leaves the paragraph its default properties.
    for (const WordStyle *style : chain) {
        if (int r = applyParagraphSprms(ByteView(style->paragraphSprms), 0)) return r;
    }
    std::vector<uint8_t> ownSprms = papx.sprms;  // the run buffer is reused by the lookups below
    if (int r = applyParagraphSprms(ByteView(ownSprms), 0)) return r;
    // The piece's sprms come last, so they override the style and the paragraph run.
    if (int r = applyParagraphSprms(pieces_.pieceSprms(*markPiece), 0)) return r;
    paragraph_.props.styleIndex = istd;

    // Table events come before the paragraph record, so the paragraph opens inside its cell.
    if (int r = arrangeTables()) return r;
    paragraph_.open = true;
    paragraph_.markCp = markCp;
    run_.needed = true;
    // A row end paragraph writes neither paragraph properties nor a list reference.
    if (paragraph_.table.isRowEnd()) return kWordOk;

    if (int r = check(sink_.paragraphProps(paragraph_.props, kNoOffset))) return r;
    if (paragraph_.inList()) {
        if (int r = check(sink_.listReference(paragraph_.listReference, kNoOffset))) return r;
    }
    return kWordOk;
}

int WordToDocs::finishParagraph(uint32_t here, char16_t mark) {
    // Main text paragraphs flush bookmarks up to their end; text box paragraphs only write their
    // end, and row end paragraphs write nothing.
    if (!paragraph_.table.isRowEnd() && !inTextBox_) {
        if (here >= textEnd_) {
            // The text ends here: close what is still open inside it.
            while (!fieldStack_.ids.empty()) {
                uint32_t id = fieldStack_.ids.back();
                fieldStack_.ids.pop_back();
                if (int r = check(sink_.fieldEnd(DocsFieldEnd{id}, kNoOffset))) return r;
            }
            fieldStack_.open.clear();
            if (int r = flushBookmarks(UINT32_MAX, UINT32_MAX)) return r;
        } else if (int r = flushBookmarks(here, here)) {
            return r;
        }
        if (int r = check(sink_.paragraphEnd())) return r;
    } else if (inTextBox_ && !paragraph_.table.isRowEnd()) {
        if (int r = check(sink_.paragraphEnd())) return r;
    }
    paragraph_.open = false;
    run_.needed = true;
    if (!tables_.empty()) {
        OpenTable &t = tables_.back();
        // The row closes when the next paragraph arrives (arrangeTables calls finishRow), using
        // this paragraph's row definition.
        if (paragraph_.table.isRowEnd()) {
            if (!t.awaitingRow) {
                t.rowEnded = true;
                t.rowLeft = paragraph_.table.rowLeft;
                t.cellWidths = paragraph_.table.cellWidths;
            }
        } else if ((mark == 7 && paragraph_.table.inTable) || paragraph_.table.innerCell) {
            t.cellEndPending = true;
        }
    }
    // Boxes wait while any table is open, so their paragraphs never land inside a cell.
    if (!inTextBox_ && !pendingBoxes_.empty() && tables_.empty()) return writeTextBoxes();
    return kWordOk;
}

int WordToDocs::arrangeTables() {
    int32_t depth = 0;
    const ParagraphTableProps &props = paragraph_.table;
    // For example, a paragraph in a table with kPItap 2 has depth 2, one without kPItap has depth
    // 1, and one outside any table has depth 0.
    if (props.inTable) depth = props.hasDepth && props.depth > 0 ? props.depth : 1;
    depth = std::min(depth, kMaxTableDepth);

    // A row that ended with the last paragraph is closed before any table is left or entered.
    if (!tables_.empty() && tables_.back().rowEnded) {
        if (int r = finishRow(tables_.back())) return r;
    }
    // Tables deeper than this paragraph are closed, innermost first.
    while (!tables_.empty() && tables_.back().level > depth) {
        if (int r = endTable()) return r;
    }
    // A row placed elsewhere on the page than the rows before it (one table
    // floating, the other not) starts a table of its own, as Word shows it.
    if (depth == 1 && tables_.size() == 1 && tables_.back().awaitingRow && tables_.back().frame != props.frame) {
        if (int r = endTable()) return r;
    }
    if (depth == 0) return kWordOk;
    // A deeper paragraph first settles the enclosing table's cell, then opens tables, each with a
    // row and cell, until the depth is reached.
    if (tables_.empty() || tables_.back().level < depth) {
        if (!tables_.empty()) {
            if (int r = settleCell(tables_.back())) return r;
        }
        while (tables_.empty() || tables_.back().level < depth) {
            if (int r = pushTable()) return r;
        }
        return kWordOk;
    }
    OpenTable &t = tables_.back();
    // At the same depth, a row end paragraph must not open a cell, so any pending cell end is
    // dropped.
    if (!paragraph_.table.isRowEnd()) return settleCell(t);
    t.cellEndPending = false;
    return kWordOk;
}

int WordToDocs::settleCell(OpenTable &t) {
    // After a row end, the next paragraph opens a row, and with it the row's first cell.
    if (t.awaitingRow) return startRow(t);
    if (t.cellEndPending) {
        t.cellEndPending = false;
        return writeCell(t);
    }
    return kWordOk;
}

int WordToDocs::startRow(OpenTable &t) {
    DocsRow row;
    row.rowIndex = t.rows;
    t.awaitingRow = false;
    t.cellEndPending = false;
    t.cells = 0;
    if (int r = check(sink_.rowStart(row, kNoOffset))) return r;
    return writeCell(t);
}

int WordToDocs::writeCell(OpenTable &t) {
    // The previous cell of the row is closed first; cell numbers start at 1 and are capped at 255.
    if (t.cells > 0) {
        if (int r = check(sink_.cellEnd())) return r;
    }
    ++t.cells;
    DocsCell cell;
    cell.cellNumber = uint8_t(std::min<size_t>(t.cells, 255));
    return check(sink_.cellStart(cell, kNoOffset));
}

int WordToDocs::pushTable() {
    OpenTable t;
    // The new table's level is one deeper than the table it sits in; it keeps the frame of its
    // first paragraph.
    t.level = tables_.empty() ? 1 : tables_.back().level + 1;
    t.frame = paragraph_.table.frame;
    DocsTable table;
    table.serial = ids_.nextTableSerial();
    if (int r = check(sink_.tableStart(table, kNoOffset))) return r;
    tables_.push_back(std::move(t));
    return startRow(tables_.back());
}

// Closes the row's last cell, then writes the row end with the row definition kept from the row
// end paragraph.
int WordToDocs::finishRow(OpenTable &t) {
    if (t.cells > 0) {
        if (int r = check(sink_.cellEnd())) return r;
    }
    DocsRowEnd end;
    end.leftOffset = uint16_t(t.rowLeft);
    end.cellWidths = t.cellWidths;
    if (int r = check(sink_.rowEnd(end))) return r;
    ++t.rows;
    t.rowEnded = false;
    t.awaitingRow = true;
    t.cells = 0;
    return kWordOk;
}

int WordToDocs::endTable() {
    OpenTable &t = tables_.back();
    // Finishes a row that ended there or one left open mid-row; a table that is awaiting its next
    // row has none to finish.
    if (t.rowEnded || !t.awaitingRow) {
        // A row that ended there, or one the table leaves unfinished.
        if (int r = finishRow(t)) return r;
    }
    tables_.pop_back();
    return check(sink_.tableEnd());
}

int WordToDocs::endAllTables() {
    while (!tables_.empty()) {
        if (int r = endTable()) return r;
    }
    return kWordOk;
}

// ----------------------------------------------------------------------- runs

int WordToDocs::startRun(uint32_t fc, const WordPiece &piece) {
    WordRun &chpx = run_.chpx;
    int found = characterRuns_->find(fc, chpx);
    // kWordEndOfText: no character page lists this offset, so the run keeps the default format up
    // to its piece's end.
    if (found == kWordEndOfText) {
        // Text that no page lists keeps the default format to its piece's end.
        chpx.fcStart = fc;
        chpx.fcEnd = uint32_t(std::min<uint64_t>(piece.fcEnd(), UINT32_MAX));
        chpx.sprms.clear();
    } else if (found != kWordOk) {
        return found;
    }
    run_.piece = &piece;
    run_.needed = false;

    // Each run starts from the default size and font, then takes sprms in order, so later sprms
    // win and 0x81 toggles flip what came before.
    run_.format = DocsCharFormat();
    run_.format.fontSize = 10;
    run_.format.fontName = defaultFont_;
    run_.symbol.reset();
    run_.fontFromSymbol = false;
    run_.colourFromRgb = false;
    run_.special = run_.object = run_.oleObject = run_.deleted = false;

    // Order: the paragraph style's character sprms, then any character style named by kCIstd in
    // the run, then the run's other sprms, then the piece's sprms.
    for (const WordStyle *style : styles_.chain(paragraph_.props.styleIndex)) {
        if (int r = applyCharacterSprms(ByteView(style->characterSprms), 0, false)) return r;
    }
    // The run's character style first, then its other sprms.
    SprmIterator it{ByteView(chpx.sprms)};
    Sprm s;
    while (it.next(s)) {
        if (s.code == sprm::kCIstd) {
            if (int r = applyCharacterStyle(s.u16(), 0)) return r;
        }
    }
    if (int r = applyCharacterSprms(ByteView(chpx.sprms), 0, true)) return r;
    if (int r = applyCharacterSprms(pieces_.pieceSprms(piece), 0, false)) return r;

    // A row end paragraph writes no character format, matching the text it leaves out.
    if (paragraph_.table.isRowEnd()) return kWordOk;
    return check(sink_.charFormat(run_.format, kNoOffset));
}

// ---------------------------------------------------------------------- sprms

int WordToDocs::applyParagraphSprms(ByteView sprms, int depth) {
    SprmIterator it(sprms);
    Sprm s;
    while (it.next(s)) {
        int group = sprmGroup(s.code);
        // Table sprms go through the same switch, as they carry the row definition.
        if (group != kParagraphSprm && group != kTableSprm) continue;
        if (int r = applyParagraphSprm(s, depth)) return r;
    }
    return kWordOk;
}

int WordToDocs::applyParagraphSprm(const Sprm &s, int depth) {
    switch (s.code) {
    // kPIlfo is 1-based into docsListOf_. For example, 3 selects docsListOf_[2], while 0, a
    // negative value, or one past the overrides means no list.
    case sprm::kPIlvl: paragraph_.listReference.level = s.u8(); break;
    case sprm::kPIlfo: {
        int16_t ilfo = s.i16();
        if (ilfo >= 1 && size_t(ilfo) <= docsListOf_.size())
            paragraph_.listReference.listId = uint32_t(docsListOf_[size_t(ilfo - 1)]);
        else paragraph_.listReference.listId = DocsListReference::kNoList;
        break;
    }
    case sprm::kPJc: {
        // Maps the Word alignment values 0 to 3 onto Docs codes; larger values are ignored.
        static const uint8_t kAlign[4] = {0, 3, 1, 2};
        if (s.u8() < 4) paragraph_.props.alignment = kAlign[s.u8()];
        break;
    }
    case sprm::kPDxaLeft:
    case sprm::kPDxaLeftNew: paragraph_.props.leftIndent = pointsI16(s.i16()); break;
    case sprm::kPDxaRight:
    case sprm::kPDxaRightNew: paragraph_.props.rightIndent = pointsI16(s.i16()); break;
    case sprm::kPDxaLeft1:
    case sprm::kPDxaLeft1New: paragraph_.props.firstLineIndent = pointsI16(s.i16()); break;
    case sprm::kPDyaBefore: paragraph_.props.spaceBefore = pointsU16(s.u16()); break;
    case sprm::kPDyaAfter: paragraph_.props.spaceAfter = pointsU16(s.u16()); break;
    // Takes the spacing and its rule, the second i16 at operand byte 2.
    case sprm::kPDyaLine: paragraph_.props.lineSpacing = lineSpacingFromWord(s.i16(), s.operand.i16(2)); break;
    case sprm::kPHugePapx: {
        // The paragraph's sprms go on in "Data": a u16 count and the sprms.
        if (depth > 0 || !streams_.data) break;
        uint16_t cb = 0;
        std::vector<uint8_t> more;
        if (!streams_.data->readU16(s.u32(), cb) || !streams_.data->readRange(uint64_t(s.u32()) + 2, cb, more))
            break;  // properties that cannot be read are left out
        return applyParagraphSprms(ByteView(more), depth + 1);
    }
    // frame[0] stays -1 unless kPPc is seen, which arrangeTables uses to tell positioned rows from
    // the rest.
    case sprm::kPPc: paragraph_.table.frame[0] = s.u8(); break;
    case sprm::kPDxaAbs: paragraph_.table.frame[1] = s.i16(); break;
    case sprm::kPDyaAbs: paragraph_.table.frame[2] = s.i16(); break;
    case sprm::kPFInTable: paragraph_.table.inTable = s.u8() != 0; break;
    case sprm::kPFInnerTableCell: paragraph_.table.innerCell = s.u8() != 0; break;
    case sprm::kPFTtp: paragraph_.table.rowEnd = s.u8() != 0; break;
    case sprm::kPFInnerTtp: paragraph_.table.innerRowEnd = s.u8() != 0; break;
    case sprm::kPItap:
        paragraph_.table.hasDepth = true;
        paragraph_.table.depth = int32_t(s.u32());
        break;
    case sprm::kTDefTable: {
        // u16 size, u8 cell count, then count + 1 cell boundaries (twips).
        size_t cells = s.operand.u8(2);
        if (!s.operand.has(3, (cells + 1) * 2)) break;
        paragraph_.table.hasRowDef = true;
        paragraph_.table.rowLeft = pointsI16(s.operand.i16(3));
        paragraph_.table.cellWidths.clear();
        for (size_t i = 0; i < cells; ++i) {
            // Each width is the difference of neighbouring boundaries in points, clamped to at
            // least 1. For example, boundaries 0 and 1440 give one cell of twipsToPoints(1440).
            int32_t width = twipsToPoints(int32_t(s.operand.i16(3 + 2 * (i + 1))) - s.operand.i16(3 + 2 * i));
            paragraph_.table.cellWidths.push_back(uint16_t(std::clamp(width, 1, 0xFFFF)));
        }
        break;
    }
    default: break;
    }
    return kWordOk;
}

int WordToDocs::applyCharacterSprms(ByteView sprms, int depth, bool skipStyle) {
    SprmIterator it(sprms);
    Sprm s;
    while (it.next(s)) {
        // skipStyle lets startRun apply kCIstd ahead of the run's other sprms, and then skip it
        // here.
        if (sprmGroup(s.code) != kCharacterSprm || (skipStyle && s.code == sprm::kCIstd)) continue;
        if (int r = applyCharacterSprm(s, depth)) return r;
    }
    return kWordOk;
}

int WordToDocs::applyCharacterStyle(uint16_t istd, int depth) {
    // Past kMaxStyleDepth, further styles are silently not applied.
    if (depth >= kMaxStyleDepth) return kWordOk;
    for (const WordStyle *style : styles_.chain(istd)) {
        if (int r = applyCharacterSprms(ByteView(style->characterSprms), depth + 1, false)) return r;
    }
    return kWordOk;
}

int WordToDocs::applyCharacterSprm(const Sprm &s, int depth) {
    // 0 clears the flag, 1 sets it and 0x81 flips what earlier sprms left; any other value leaves
    // it.
    auto toggle = [&](uint8_t flag) {
        uint8_t v = s.u8();
        if (v == 0) run_.format.formatFlags &= uint8_t(~flag);
        else if (v == 1) run_.format.formatFlags |= flag;
        else if (v == 0x81) run_.format.formatFlags ^= flag;
    };
    // A colour index past the table is ignored, as any property the reader
    // does not know.
    auto colour = [&](uint8_t index, DocsColor &target) -> int {
        // Indexes 1 to 16 select a kWordColours entry; 0 and larger indexes leave the colour as it
        // was.
        if (index != 0 && index <= 16) {
            const auto &c = kWordColours[size_t(index - 1)];
            target = DocsColor{c[0], c[1], c[2]};
        }
        return kWordOk;
    };
    switch (s.code) {
    case sprm::kCFBold: toggle(DocsCharFormat::kBold); break;
    case sprm::kCFItalic: toggle(DocsCharFormat::kItalic); break;
    case sprm::kCFStrike: toggle(DocsCharFormat::kStrike); break;
    case sprm::kCFDStrike: toggle(DocsCharFormat::kDoubleStrike); break;
    case sprm::kCKul: toggle(DocsCharFormat::kUnderline); break;
    case sprm::kCIss:
        run_.format.formatFlags &= uint8_t(~(DocsCharFormat::kSuperscript | DocsCharFormat::kSubscript));
        if (s.u8() == 1) run_.format.formatFlags |= DocsCharFormat::kSuperscript;
        else if (s.u8() == 2) run_.format.formatFlags |= DocsCharFormat::kSubscript;
        break;
    // For example, operand 24 gives font size 12; the result is capped at 255.
    case sprm::kCHps: run_.format.fontSize = uint8_t(std::min(s.u16() / 2, 255)); break;
    // A symbol's font wins over a later kCRgFtc0 in the same run.
    case sprm::kCRgFtc0:
        if (!run_.fontFromSymbol && s.u16() < fonts_.size()) run_.format.fontName = fonts_[s.u16()];
        break;
    // Operand: a u16 font index, then the u16 character that replaces every character of the run.
    case sprm::kCSymbol: {
        uint16_t font = s.operand.u16(0);
        if (font < fonts_.size()) run_.format.fontName = fonts_[font];
        run_.fontFromSymbol = true;
        run_.symbol = char16_t(s.operand.u16(2));
        break;
    }
    // Explicit RGB bytes; once set, kCIco in the same run is ignored.
    case sprm::kCCv:
        run_.format.textColor = DocsColor{s.operand.u8(0), s.operand.u8(1), s.operand.u8(2)};
        run_.colourFromRgb = true;
        break;
    case sprm::kCIco:
        if (!run_.colourFromRgb) return colour(s.u8(), run_.format.textColor);
        break;
    case sprm::kCHighlight: return colour(s.u8(), run_.format.highlightColor);
    case sprm::kCIstd: return applyCharacterStyle(s.u16(), depth);
    case sprm::kCPicLocation:
        run_.pictureLocation = s.u32();
        run_.pictureLocationSet = true;
        break;
    case sprm::kCFRMarkDel:
        // 0 and 1 set the deletion state, 0x81 flips it, and any other value leaves it.
        if (s.u8() == 0 || s.u8() == 1) run_.deleted = s.u8() == 1;
        else if (s.u8() == 0x81) run_.deleted = !run_.deleted;
        break;
    // Only the next character of the run gets the special flag, since character() clears it after
    // one use.
    case sprm::kCFSpec: run_.special = s.u8() == 1; break;
    case sprm::kCFObj: run_.object = s.u8() == 1; break;
    case sprm::kCFOle2: run_.oleObject = s.u8() == 1; break;
    default: break;
    }
    return kWordOk;
}

// ----------------------------------------------------------------- characters

bool WordToDocs::inFieldCode() const {
    // True while any open field has not reached its separator, so nested results inside an outer
    // code still count as code.
    const std::vector<OpenField> &open = fieldStack_.open;
    return std::any_of(open.begin(), open.end(), [](const OpenField &f) { return !f.inResult; });
}

int WordToDocs::character(uint32_t cp, char16_t c) {
    if (paragraph_.table.isRowEnd()) return kWordOk;  // a row end mark carries no text
    // Field marks: 19 begins, 20 separates code from result, 21 ends.
    if (c == 19 || c == 20 || c == 21) {
        if (!inFieldCode()) {
            // Bookmarks are flushed before a field mark only outside code, so no bookmark lands
            // inside a field's code.
            if (int r = flushBookmarks(cp + 1, cp)) return r;
        }
        return fieldMark(cp, c);
    }
    // Code text is gathered, not written; characters past kMaxFieldCode are dropped.
    if (inFieldCode()) {
        if (fieldStack_.code.size() < kMaxFieldCode) fieldStack_.code.push_back(c);
        return kWordOk;
    }
    // Writes bookmark starts at or before cp and ends at or before cp, so a bookmark ending here
    // closes before this character.
    if (int r = flushBookmarks(cp + 1, cp)) return r;
    // Deleted text whose deletion was never accepted is left out, so the
    // document reads as it does with its changes accepted; paragraph and
    // cell marks stay, as they hold the structure.
    if (run_.deleted && c != 7 && c != 13) return kWordOk;
    // A symbol sprm replaces every character of the run with its own character.
    if (run_.symbol) c = *run_.symbol;

    switch (c) {
    // A picture character only counts when some run has set a picture location.
    case 1: {
        if (!run_.pictureLocationSet) return kWordOk;
        // An embedded object's location names its storage, where Word keeps
        // its picture.
        if (run_.oleObject) {
            // With no object storage, or no metafile for the location, the character is dropped.
            WordSource *metafile = streams_.objects ? streams_.objects->metafile(run_.pictureLocation) : nullptr;
            if (metafile == nullptr) return kWordOk;
            std::optional<WordPicture> picture;
            return emitPicture(findObjectPicture(*metafile, run_.pictureLocation, picture), picture);
        }
        std::optional<WordPicture> picture;
        int found = findInlinePicture(streams_.data, run_.pictureLocation, picture);
        return emitPicture(found, picture);
    }
    case 7:
    case 13: return kWordOk;  // the paragraph ends after this character
    // Shape anchors inside text boxes are not followed, so a box cannot queue boxes of its own.
    case 8: {
        if (inTextBox_) return kWordOk;
        std::optional<WordShapeAnchor> anchor = shapes_.at(cp);
        if (!anchor) return kWordOk;
        // A text box (or a group holding text boxes) shows its text; a
        // picture the box holds is its fill.
        bool boxes = false;
        for (uint32_t shape : floating_->shapesOf(anchor->shapeId)) {
            std::optional<std::pair<uint32_t, uint32_t>> box = textBoxes_.ofShape(shape);
            uint64_t story = fib_.textBoxStoryStart();
            // Boxes whose range would pass UINT32_MAX are skipped.
            if (!box || story + box->second > UINT32_MAX) continue;
            pendingBoxes_.emplace_back(uint32_t(story + box->first), uint32_t(story + box->second));
            boxes = true;
        }
        if (boxes) return kWordOk;
        std::optional<WordPicture> picture;
        // A shape without text boxes goes out as a floating picture, if one is found.
        int found = floating_->find(*anchor, picture);
        return emitPicture(found, picture);
    }
    case 11: return check(sink_.lineBreak());
    case 12:
        // A page break right before a section boundary is left to the section change.
        if (sectionBoundaryAt(cp + 1)) return kWordOk;
        return check(sink_.pageBreak());
    case 14: return check(sink_.columnBreak());
    default: break;
    }

    uint8_t cls = specialClass(c);
    // Written with flag 1 whatever its class.
    if (run_.special) {
        run_.special = false;
        return writeSpecial(c, cls, 1);
    }
    if (cls != DocsSpecialChar::kOther) return writeSpecial(c, cls, 0);
    // Character 0 with no special class writes nothing.
    if (c == 0) return kWordOk;
    return check(sink_.text(&c, 1));
}

int WordToDocs::emitPicture(int found, std::optional<WordPicture> &picture) {
    // A failed lookup passes on its code, and no picture at all is no error.
    if (found != kWordOk || !picture) return found;
    int32_t r = sink_.picture(picture->record, *picture, kNoOffset);
    if (r == 0) return kWordOk;
    // A failure while the sink read the bytes is reported as a short read; any other sink failure
    // is a failed write.
    return picture->failed() ? kWordShortRead : kWordWriteFailed;
}

int WordToDocs::writeSpecial(char16_t c, uint8_t cls, uint8_t flag) {
    DocsSpecialChar special;
    special.charClass = cls;
    special.character = c;
    special.specialFlag = flag;
    return check(sink_.specialChar(special, kNoOffset));
}

int WordToDocs::fieldMark(uint32_t cp, char16_t c) {
    if (c == 19) {
        // Once past the depth limit, this begin and those inside it are only counted.
        if (fieldStack_.open.size() >= kMaxFieldDepth) {
            ++fieldStack_.ignored;
            return kWordOk;
        }
        bool nested = inFieldCode();
        if (nested) {
            // The field whose code this begins in gets its start record now.
            OpenField &outer = fieldStack_.open.back();
            // The outer field's start record is written now, with its code so far, since the
            // nested field's marks will join its code.
            if (!outer.inResult && !outer.nestedInCode && !outer.started) {
                if (int r = writeFieldStart(outer)) return r;
            }
            if (fieldStack_.code.size() < kMaxFieldCode) fieldStack_.code.push_back(c);
        }
        OpenField field;
        field.nestedInCode = nested;
        // Text box fields are looked up by position within the text box story.
        field.type = inTextBox_ ? textBoxFields_.typeAt(cp - fib_.textBoxStoryStart()) : fields_.typeAt(cp);
        fieldStack_.open.push_back(field);
        return kWordOk;
    }
    // Separators inside ignored fields are taken silently; each end closes one ignored field.
    if (fieldStack_.ignored > 0) {
        if (c == 21) --fieldStack_.ignored;
        return kWordOk;
    }
    // A separator or end that belongs to no open field (or a second
    // separator) is dropped; the text around it stays.
    if (fieldStack_.open.empty()) return kWordOk;
    OpenField &field = fieldStack_.open.back();
    if (c == 20) {
        // A second separator in the same field is dropped.
        if (field.inResult) return kWordOk;
        field.inResult = true;
        // A nested field's separator becomes part of the outer field's code.
        if (field.nestedInCode) {
            if (fieldStack_.code.size() < kMaxFieldCode) fieldStack_.code.push_back(c);
            return kWordOk;
        }
        // A field's start record is written at its separator, carrying the code read so far.
        if (!field.started) return writeFieldStart(field);
        fieldStack_.code.clear();
        return kWordOk;
    }
    // 21: the field ends.
    if (field.nestedInCode) {
        // A nested field's end also becomes code text, and closes only the nested entry.
        fieldStack_.open.pop_back();
        if (fieldStack_.code.size() < kMaxFieldCode) fieldStack_.code.push_back(c);
        return kWordOk;
    }
    // A field with no separator gets its start at its end, with its whole code, so the start still
    // precedes the end.
    if (!field.started) {
        if (int r = writeFieldStart(field)) return r;
    }
    fieldStack_.open.pop_back();
    // With no written id left, the field end writes nothing.
    if (fieldStack_.ids.empty()) return kWordOk;
    uint32_t id = fieldStack_.ids.back();
    fieldStack_.ids.pop_back();
    return check(sink_.fieldEnd(DocsFieldEnd{id}, kNoOffset));
}

int WordToDocs::writeFieldStart(OpenField &field) {
    DocsFieldStart start;
    // Fields and bookmarks take their ids from the same counter, so their ids never collide.
    start.id = ids_.nextFieldId();
    if (field.type == kHyperlinkField) {
        start.kind = DocsFieldStart::kHyperlink;
        start.text = hyperlinkTarget(fieldStack_.code);
    } else {
        start.kind = DocsFieldStart::kField;
        start.fieldType = field.type;
        // The picture location and object flags come from the current run, the one holding the
        // separator or end mark.
        start.pictureLocation = run_.pictureLocation;
        start.objectFlag = run_.object ? 1 : 0;
        start.oleObjectFlag = run_.oleObject ? 1 : 0;
        start.text = fieldStack_.code;
    }
    field.started = true;
    fieldStack_.code.clear();
    fieldStack_.ids.push_back(start.id);
    return check(sink_.fieldStart(start, kNoOffset));
}

// Bookmark starts before startsBefore and ends up to endsUpTo are written in table order; inside
// text boxes nothing is written.
int WordToDocs::flushBookmarks(uint32_t startsBefore, uint32_t endsUpTo) {
    if (inTextBox_) return kWordOk;  // bookmarks count main text positions
    const WordBookmarks &table = bookmarkTable_;
    while (bookmarks_.nextStart < table.count() && table.startOf(bookmarks_.nextStart) < startsBefore) {
        size_t i = bookmarks_.nextStart++;
        DocsFieldStart start;
        start.kind = DocsFieldStart::kBookmark;
        start.id = ids_.nextFieldId();
        if (i < bookmarkTable_.names.size()) start.text = bookmarkTable_.names[i];
        bookmarks_.ids[i] = start.id;
        if (int r = check(sink_.fieldStart(start, kNoOffset))) return r;
    }
    while (bookmarks_.nextEnd < table.ends.count() && table.ends.position(bookmarks_.nextEnd) <= endsUpTo) {
        size_t owner = bookmarks_.ownerOfEnd[bookmarks_.nextEnd];
        uint32_t endCp = bookmarkTable_.ends.position(bookmarks_.nextEnd);
        // An end whose own start is due at or before it waits until that start is written. For
        // example, a start and end both at position 5 keep the end from being written ahead of the
        // start.
        bool startStillDue = owner != SIZE_MAX && bookmarks_.ids[owner] == 0 && table.startOf(owner) <= endCp;
        if (startStillDue) break;
        ++bookmarks_.nextEnd;
        // An ownerless end, or one whose start was never written, is skipped without a record.
        if (owner == SIZE_MAX || bookmarks_.ids[owner] == 0) continue;  // an end without a start
        uint32_t id = bookmarks_.ids[owner];
        if (int r = check(sink_.fieldEnd(DocsFieldEnd{id}, kNoOffset))) return r;
    }
    return kWordOk;
}

}  // namespace

// The missing WordDocument stream is checked here too, so it is reported without building a
// reader.
int parseWordStreams(const WordStreams &streams, ContentSink &sink, DocsIdSource &ids, ConversionFailure *failure) {
    if (!streams.wordDocument) {
        if (failure) failure->note(kFailNoWordDocumentStream);
        return kFailNoWordDocumentStream;
    }
    WordToDocs reader(streams, sink, ids);
    int result = reader.run();
    if (failure && result != kWordOk) {
        // The detailed failure is copied only when it matches the result; otherwise only the bare
        // code is noted.
        if (reader.failure().code == result) *failure = reader.failure();
        else failure->note(FailureCode(result));
    }
    return result;
}

// Writes the events straight into out through a DocsWriter, with ids numbered afresh for this
// document.
int convertWordStreams(const WordStreams &streams, DocsStream &out, ConversionFailure *failure) {
    DocsWriter writer(out);
    DocsIdSource ids;
    return parseWordStreams(streams, writer, ids, failure);
}

}  // namespace conv
