/*
 * Writes a Word 97 document from a stream of Docs records. WordWriter is the sink that
 * DocsReader::run drives: its record callbacks append characters through the text page writer and
 * record character runs, paragraph runs and section properties in their page writers and tables,
 * while flags defer paragraph marks, section marks, breaks and field separators until the next
 * content shows where they belong. convert refuses protected input, runs the reader and then
 * finish closes what is still open, flushes the pages, writes the table stream and, last, the FIB.
 * The first error is latched in failure_ through fail, which returns kStop to halt the reader.
 */
#include "word_writer.h"

#include "byte_order.h"
#include "docs_reader.h"
#include "docs_stream.h"
#include "temp_files.h"

#include <algorithm>
#include <filesystem>
#include <new>

namespace conv {

namespace {

constexpr char16_t kPictureChar = 1;
constexpr char16_t kCellMark = 7;
constexpr char16_t kLineBreakChar = 11;
constexpr char16_t kPageBreakChar = 12;  // also the section mark
constexpr char16_t kParagraphMark = 13;
constexpr char16_t kColumnBreakChar = 14;
constexpr char16_t kFieldBegin = 19;
constexpr char16_t kFieldSeparator = 20;
constexpr char16_t kFieldEnd = 21;

// The reader's result for a conversion cancelled by its sink.
constexpr int32_t kReaderCancelled = 3;

// Bytes per chunk when picture data is copied or skipped, held on the stack.
constexpr size_t kDataSlice = 4096;
// A copied Word picture is accepted only when the size word after its length equals this.
constexpr uint16_t kPicfSize = 68;  // a Word picture's descriptor
// Largest picture data read whole (a handheld bitmap).
constexpr uint64_t kMaxHandheldBitmapBytes = 64u * 1024 * 1024;
// Largest image the "Data" stream takes (its sizes are 32-bit).
constexpr uint64_t kMaxImageBytes = 0x7FFF0000;

// Characters that carry Word's structure (pictures, cell and paragraph
// marks, drawn objects, field marks) cannot stand in text: a paragraph mark
// becomes a line break, the others are left out. The Word reader never puts
// them in text; a Docs file that does is not to break the document.
bool plainTextChar(char16_t &c) {
    switch (c) {
    // c is changed in place: a paragraph mark 13 comes back as line break 11.
    case 13: c = 11; return true;
    case 1:
    case 7:
    case 8:
    case 19:
    case 20:
    case 21: return false;
    default: return true;
    }
}

// The sprm list that marks a character as special (kCFSpec on); field marks, separators and object
// anchors start from it.
SprmList special() {
    SprmList s;
    s.add(sprm::kCFSpec, 1);
    return s;
}

uint8_t wordAlignment(uint8_t docs) {
    // Any Docs code other than 1 to 3 becomes 0.
    switch (docs) {
    case 1: return 2;  // right
    case 2: return 3;  // justified
    case 3: return 1;  // centred
    default: return 0;
    }
}

uint8_t wordVerticalAlignment(uint8_t docs) {
    switch (docs) {
    case 1: return 3;  // bottom
    case 2: return 1;  // centre
    case 3: return 2;  // justified
    default: return 0;
    }
}

// Red in the low byte, then green and blue: {255, 128, 0} gives 0x000080FF.
uint32_t colorRef(const DocsColor &c) { return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16; }

}  // namespace

WordWriter::WordWriter(CompoundStorage &storage, uint32_t seed) : storage_(storage), blipIds_(seed) {
    document_ = storage_.createStream(kWordDocumentStreamName);
    table_ = storage_.createStream(kTable1StreamName);
    // Without both streams no page writers exist and convert refuses at once.
    if (!ready()) return;
    pages_ = std::make_unique<WordPageStore>(*document_);
    // Created in this order, they start on pages 3, 4, 5, 6 and 7.
    text_ = std::make_unique<TextPageWriter>(*pages_, pieces_);
    chpx_ = std::make_unique<FkpWriter>(*pages_, chpxBins_, FkpWriter::kCharacterRuns);
    papx_ = std::make_unique<FkpWriter>(*pages_, papxBins_, FkpWriter::kParagraphRuns);
    lvc_ = std::make_unique<LvcPageWriter>(*pages_);
    sepx_ = std::make_unique<SepxPageWriter>(*pages_);
    // Runs and paragraphs begin at the fc of the first character the text writer will put.
    runsEndFc_ = paragraphStartFc_ = text_->endFc();
    // charSprms_ must be valid before the first character, for the default format.
    updateCharSprms();
}

WordWriter::~WordWriter() = default;

int32_t WordWriter::fail(int result) {
    // Only the first failure is kept; later ones still stop the reader.
    if (failure_ == kWriterOk) failure_ = result;
    return kStop;
}

// Returns false for input that does not begin with the Docs magic; every path seeks back to 0 so
// the caller reads from the start.
bool isProtectedDocs(ByteStream &source) {
    DocsStream docs(source);
    uint32_t magic = 0;
    bool result = false;
    if (docs.seekTo(0) == kDocsOk && docs.readU32(magic) == kDocsOk && magic == DocsHeader::kMagic) {
        DocsHeader header;
        result = docs.seekTo(0) == kDocsOk && docs.readHeader(header) == kDocsOk && header.isProtected();
    }
    docs.seekTo(0);
    return result;
}

int WordWriter::convert(ByteStream &source, ConversionFailure *failure) {
    ConversionFailure ignored;
    ConversionFailure &reason = failure ? *failure : ignored;
    auto failed = [&](FailureCode code, std::string what = {}, int64_t where = -1) {
        reason.note(code, std::move(what), where);
        return code;
    };
    if (!ready()) return failed(kWriterBadInput, "the Word streams cannot be created");
    try {
        // A protected document is refused before anything is read.
        if (isProtectedDocs(source)) return failed(kWriterProtected);
        // isProtectedDocs must have left the source at 0; otherwise its header could not be read.
        if (source.tell() != 0) return failed(kWriterBadInput, "the Docs header cannot be read");
        DocsReader reader;
        int32_t rc = reader.run(source, *this);
        // A failure latched by a callback takes precedence over the reader's own result.
        if (failure_ != kWriterOk) return failed(FailureCode(failure_));
        switch (rc) {
        case DocsReader::kOk: break;
        case DocsReader::kDamaged: return failed(kWriterBadInput, {}, reader.damagedAt());
        case kReaderCancelled: return failed(kWriterCancelled);
        // Any other reader result is reported as out of memory.
        default: return failed(kWriterNoMemory);
        }
        // finish's result, kWriterOk included, is noted and returned.
        return failed(FailureCode(finish()));
    } catch (const std::bad_alloc &) {
        return failed(kWriterNoMemory);
    }
}

// --- characters ----------------------------------------------------------

SprmList WordWriter::charSprms(const DocsCharFormat &f) {
    // In a styled paragraph (istd not 0) every property is written, off and default values too, so
    // the run's values stand over the style's; otherwise only values that differ from the defaults
    // are written.
    bool styled = paragraph_.istd != 0;
    uint8_t flags = f.formatFlags;
    SprmList s;
    auto flag = [&](uint16_t code, uint8_t bit) {
        if (styled || (flags & bit)) s.add(code, (flags & bit) ? 1 : 0);
    };
    flag(sprm::kCFBold, DocsCharFormat::kBold);
    flag(sprm::kCFItalic, DocsCharFormat::kItalic);
    flag(sprm::kCFStrike, DocsCharFormat::kStrike);
    flag(sprm::kCKul, DocsCharFormat::kUnderline);
    if (styled || (flags & (DocsCharFormat::kSubscript | DocsCharFormat::kSuperscript)))
        s.add(sprm::kCIss, (flags & DocsCharFormat::kSubscript) ? 2 : (flags & DocsCharFormat::kSuperscript) ? 1 : 0);
    flag(sprm::kCFDStrike, DocsCharFormat::kDoubleStrike);
    // Points doubled into half-points: 12 gives 24. The default 10 is left out of unstyled text.
    if (styled || f.fontSize != 10) s.add(sprm::kCHps, uint32_t(f.fontSize) * 2);
    if (!f.fontName.empty()) {
        // The same font index goes in both font slots the reader uses.
        uint16_t font = fonts_.indexOf(f.fontName);
        s.add(sprm::kCRgFtc0, font);
        s.add(sprm::kCRgFtc2, font);
    }
    // The colour goes in as exact RGB and as the nearest of Word's 16 indices.
    if (styled || !(f.textColor == DocsColor{0, 0, 0})) {
        s.add(sprm::kCCv, colorRef(f.textColor));
        s.add(sprm::kCIco, nearestWordColor(f.textColor.red, f.textColor.green, f.textColor.blue));
    }
    const DocsColor white{255, 255, 255};
    if (styled || !(f.highlightColor == white)) {
        const DocsColor &h = f.highlightColor;
        // White means no highlight and is written as 0.
        s.add(sprm::kCHighlight, h == white ? 0 : nearestWordColor(h.red, h.green, h.blue));
    }
    return s;
}

// charSprms depends on the paragraph's istd as well as format_, so it is recomputed when either
// changes.
void WordWriter::updateCharSprms() { charSprms_ = charSprms(format_); }

int WordWriter::putChar(char16_t c, const SprmList &extra) {
    // Without extra sprms the character takes the format current when it is
    // written, after whatever must come before it.
    if (extra.empty()) return putCharWith(c, charSprms_);
    return putCharWith(c, withFormat(extra));
}

int WordWriter::prepareContent() {
    int rc = openSectionIfNone();
    if (rc == kWriterOk && sectionMarkPending_) rc = writeSectionMark();
    // The paragraph begins with the break, in the format of its first run.
    if (rc == kWriterOk && (pageBreakArmed_ || columnBreakArmed_)) rc = writeBreaks();
    // A field whose separator waits gets it before its result.
    if (rc == kWriterOk && !fieldStack_.empty() && !fieldStack_.back().separatorWritten)
        rc = writeSeparator();
    return rc;
}

int WordWriter::putCharWith(char16_t c, const SprmList &chpx, bool prepare) {
    if (prepare) {
        int rc = prepareContent();
        if (rc != kWriterOk) return rc;
    }
    // A format record since the run began, or different sprms, close the run; identical characters
    // extend it.
    if (runOpen_ && (newRunWanted_ || !(chpx == runChpx_))) {
        int rc = closeRun();
        if (rc != kWriterOk) return rc;
    }
    if (!runOpen_) {
        runOpen_ = true;
        newRunWanted_ = false;
        runChpx_ = chpx;
        // A new run starts where the last closed run ended, so character runs leave no gap in fc.
        runStartFc_ = runsEndFc_;
    }
    if (!text_->put(c, cp_)) return kWriterWriteFailed;
    ++cp_;
    lastWasParagraphMark_ = false;
    // Only formats announced since the last character are kept for breaks and fields.
    formatsSinceText_.clear();
    return kWriterOk;
}

int WordWriter::closeRun() {
    if (!runOpen_) return kWriterOk;
    runOpen_ = false;
    std::vector<uint8_t> chpx;
    // Sprms too long to encode stop the conversion as too complex.
    if (!encodeChpx(runChpx_, chpx)) return kWriterTooComplex;
    uint32_t end = text_->endFc();
    runsEndFc_ = end;
    return chpx_->add(runStartFc_, end, chpx);
}

int32_t WordWriter::text(const char16_t *chars, size_t count) {
    int32_t rc = check(openSectionIfNone());
    // Stops at the first nonzero result; structural characters are dropped, paragraph marks become
    // line breaks.
    for (size_t i = 0; i < count && rc == 0; ++i) {
        char16_t c = chars[i];
        if (plainTextChar(c)) rc = check(putChar(c));
    }
    return rc;
}

int32_t WordWriter::charFormat(const DocsCharFormat &format, int64_t) {
    setFormat(format);
    // Beyond kMaxQueuedFormats a format still becomes current but is not queued.
    if (formatsSinceText_.size() < kMaxQueuedFormats) formatsSinceText_.push_back(format);
    // A new run inside a field shows the field has a result part.
    if (!fieldStack_.empty()) fieldStack_.back().separatorWanted = true;
    return 0;
}

void WordWriter::setFormat(const DocsCharFormat &format) {
    format_ = format;
    updateCharSprms();
    newRunWanted_ = true;
}

// A line break outside a paragraph is dropped.
int32_t WordWriter::lineBreak() { return paragraphOpen_ ? check(putChar(kLineBreakChar)) : 0; }

bool WordWriter::breakHasPlace() const {
    // In a paragraph, or between the paragraphs of a section; between rows
    // and cells a break has no place in Word.
    return paragraphOpen_ || (sectionOpen_ && tables_.empty());
}

int32_t WordWriter::pageBreak() {
    // The break is only pending; paragraphProps arms it for the next paragraph, where it is
    // written before that paragraph's first character.
    if (breakHasPlace()) pageBreakPending_ = true;
    return 0;
}

int32_t WordWriter::columnBreak() {
    if (breakHasPlace()) columnBreakPending_ = true;
    return 0;
}

int32_t WordWriter::specialChar(const DocsSpecialChar &sc, int64_t) {
    char16_t c = char16_t(sc.character);
    if (!plainTextChar(c)) return 0;
    // A flagged special character carries kCFSpec, as field marks do.
    return check(putChar(c, sc.specialFlag ? special() : SprmList()));
}

int32_t WordWriter::otherRecord(uint16_t type, int64_t) {
    switch (type) {
    case kDocsEndOfDocument:
        // The file ends inside a section, paragraph or table.
        return fail(kWriterBadInput);
    default: return 0;
    }
}

// --- paragraphs ----------------------------------------------------------

SprmList WordWriter::tableSprms(size_t depth, bool cellMark) const {
    // Depth 1 gives in-table and itap 1; depth 2 gives itap 2, and on a cell or row mark also the
    // inner-cell flag.
    SprmList s;
    if (depth == 0) return s;
    // In a nested table the mark that ends a cell or a row says so; the
    // other paragraphs of its cells do not.
    if (depth > 1 && cellMark) s.add(sprm::kPFInnerTableCell, 1);
    s.add(sprm::kPItap, uint32_t(depth));
    s.add(sprm::kPFInTable, 1);
    return s;
}

// The paragraph run spans from paragraphStartFc_ to the current text end, so callers write the
// mark first and the run includes it.
int WordWriter::closeParagraph(const ParagraphProps &props, bool cellMark, const SprmList &extra) {
    SprmList sprms = props.own;
    sprms.append(extra);
    sprms.append(tableSprms(tables_.size(), cellMark));
    std::vector<uint8_t> papx;
    if (!encodePapx(props.istd, sprms, papx)) return kWriterTooComplex;
    // The run of characters ends with the mark, so both tables agree on it.
    uint32_t end = text_->endFc();
    int rc = papx_->add(paragraphStartFc_, end, papx);
    paragraphStartFc_ = end;
    return rc;
}

int WordWriter::writeHeldMark() {
    // The mark paragraphEnd held back inside a table becomes an ordinary paragraph mark with the
    // character format current at that paragraph end.
    if (!markHeld_) return kWriterOk;
    markHeld_ = false;
    int rc = putCharWith(kParagraphMark, heldChpx_);
    return rc != kWriterOk ? rc : closeParagraph(heldParagraph_, false);
}

// Only a plain paragraph mark that has not already become a section mark can be turned into one.
bool WordWriter::canReuseLastMark() const { return lastWasParagraphMark_ && !lastMarkIsSectionMark_; }

int WordWriter::writeSectionMark() {
    sectionMarkPending_ = false;
    if (canReuseLastMark()) {
        // The previous section's last paragraph mark becomes its section mark.
        text_->replaceLast(kPageBreakChar);
        lastMarkIsSectionMark_ = true;
        sectionFirstCp_ = cp_;
        return kWriterOk;
    }
    // Otherwise the mark forms a paragraph of its own with the pending
    // properties; the new section starts after it.
    int rc = putCharWith(kPageBreakChar, charSprms_, false);
    if (rc == kWriterOk) rc = closeParagraph(paragraphOpen_ ? paragraph_ : ParagraphProps(), false);
    lastWasParagraphMark_ = lastMarkIsSectionMark_ = true;
    sectionFirstCp_ = cp_;
    return rc;
}

int WordWriter::writeBreaks() {
    // The armed flags are cleared first: putChar prepares content, which would otherwise call
    // writeBreaks again.
    bool page = pageBreakArmed_, column = columnBreakArmed_;
    pageBreakArmed_ = columnBreakArmed_ = false;
    // When several formats came before the first character, the first of
    // them is the break's own run.
    std::vector<DocsCharFormat> formats = formatsSinceText_;
    // With formats A, B, C queued, the break is written in A and C is restored for the text; with
    // one or none the current format serves.
    if (formats.size() >= 2) setFormat(formats.front());
    int rc = kWriterOk;
    if (page) rc = putChar(kPageBreakChar);
    if (rc == kWriterOk && column) rc = putChar(kColumnBreakChar);
    if (formats.size() >= 2) setFormat(formats.back());
    return rc;
}

int32_t WordWriter::paragraphProps(const DocsParagraph &p, int64_t) {
    // A mark held from a table paragraph is written before paragraph_ is replaced.
    int32_t rc = check(openSectionIfNone());
    if (rc == 0) rc = check(writeHeldMark());
    if (rc != 0) return rc;

    paragraph_ = ParagraphProps();
    paragraph_.istd = styles_.use(p.styleIndex);
    bool styled = paragraph_.istd != 0;
    SprmList &s = paragraph_.own;
    // Points into twips: 6 points after gives 120, clamped to 16 bits.
    if (styled || p.spaceAfter) s.add(sprm::kPDyaAfter, clampToU16(int64_t(p.spaceAfter) * 20));
    if (styled || p.spaceBefore) s.add(sprm::kPDyaBefore, clampToU16(int64_t(p.spaceBefore) * 20));
    // Indents may be negative: clamped as signed 16-bit and stored as their bits.
    if (styled || p.leftIndent) s.add(sprm::kPDxaLeft, uint16_t(clampToI16(int64_t(p.leftIndent) * 20)));
    if (styled || p.rightIndent) s.add(sprm::kPDxaRight, uint16_t(clampToI16(int64_t(p.rightIndent) * 20)));
    if (styled || p.firstLineIndent)
        s.add(sprm::kPDxaLeft1, uint16_t(clampToI16(int64_t(p.firstLineIndent) * 20)));
    s.add(sprm::kPJc, wordAlignment(p.alignment));
    if (p.lineSpacing != DocsParagraph::kSingleSpacing) {
        WordLineSpacing line = lineSpacingToWord(p.lineSpacing);
        // The 4-byte operand holds dyaLine in the low 16 bits and the multiple flag at bit 16.
        s.add(sprm::kPDyaLine, uint32_t(uint16_t(clampToI16(line.dyaLine))) | (line.multiple ? 1u << 16 : 0));
    }
    paragraphOpen_ = true;
    // Breaks met before this paragraph make it begin with their characters.
    pageBreakArmed_ = pageBreakPending_;
    columnBreakArmed_ = columnBreakPending_;
    pageBreakPending_ = columnBreakPending_ = false;

    // Reset after istd is set, so charSprms_ reflects the new paragraph's style.
    setFormat(DocsCharFormat());
    formatsSinceText_.clear();
    return 0;
}

int32_t WordWriter::listReference(const DocsListReference &reference, int64_t) {
    if (!paragraphOpen_ || reference.listId == DocsListReference::kNoList ||
        reference.level == DocsListReference::kNoLevel)
        return 0;
    // A list id with no override (0) stops the conversion as bad input.
    uint16_t override = lists_.overrideOf(reference.listId);
    if (override == 0) return fail(kWriterBadInput);
    // The level goes before the list: a reader that takes the level when it
    // meets the list reference (as LibreOffice does) sees it then.
    paragraph_.own.add(sprm::kPIlvl, std::min<uint8_t>(reference.level, 8));
    paragraph_.own.add(sprm::kPIlfo, override);
    return 0;
}

int32_t WordWriter::paragraphEnd() {
    // Breaks armed for a paragraph that got no character are written before its mark.
    if ((pageBreakArmed_ || columnBreakArmed_) && check(writeBreaks()) != 0) return kStop;
    ParagraphProps props = paragraphOpen_ ? paragraph_ : ParagraphProps();
    paragraphOpen_ = false;
    lastParagraph_ = props;
    // Inside a table the mark's character depends on what comes next (paragraph, cell or row end),
    // so it is held.
    if (!tables_.empty()) {
        // Held back: the next paragraph or table writes it as a paragraph
        // mark, the cell end as the cell mark.
        markHeld_ = true;
        heldParagraph_ = props;
        heldChpx_ = charSprms_;
        return 0;
    }
    int rc;
    bool sectionMark = false;
    // The mark is written with prepare false so prepareContent does not write the pending section
    // mark a second time.
    if (sectionMarkPending_ && !canReuseLastMark()) {
        // The new section's first paragraph has no text: its mark is the section mark.
        sectionMarkPending_ = false;
        sectionMark = true;
        rc = putCharWith(kPageBreakChar, charSprms_, false);
        sectionFirstCp_ = cp_;
    } else {
        // putChar prepares content: a pending section mark that can reuse the previous mark is
        // applied first.
        rc = putChar(kParagraphMark);
    }
    if (rc == kWriterOk) rc = closeParagraph(props, false);
    lastWasParagraphMark_ = true;
    lastMarkIsSectionMark_ = sectionMark;
    // The character format returns to the default after each paragraph.
    format_ = DocsCharFormat();
    updateCharSprms();
    return check(rc);
}

// --- sections ------------------------------------------------------------

int WordWriter::openSectionIfNone() {
    // What finishing adds belongs to the last section.
    if (sectionOpen_ || (finishing_ && sections_.count() > 0)) return kWriterOk;
    // Content before any section record gets a default section.
    return sectionProps(DocsSection(), -1) == 0 ? kWriterOk : failure_;
}

int32_t WordWriter::sectionProps(const DocsSection &section, int64_t) {
    section_ = section;  // a further section record replaces the properties
    if (sectionOpen_) return 0;
    sectionOpen_ = true;
    // The first section starts at cp 0; later ones at cp_ + 1, after the section mark still to
    // come, until writeSectionMark sets the exact value.
    if (sections_.count() == 0) {
        sectionFirstCp_ = 0;
    } else {
        sectionMarkPending_ = true;
        sectionFirstCp_ = cp_ + 1;
    }
    return 0;
}

SprmList WordWriter::sectionSprms(const DocsSection &s) const {
    SprmList out;
    // Page size and margins in points become twips (×20); top and bottom margins are signed.
    out.add(sprm::kSXaPage, clampToU16(int64_t(s.pageWidth) * 20));
    out.add(sprm::kSYaPage, clampToU16(int64_t(s.pageHeight) * 20));
    out.add(sprm::kSDxaLeft, clampToU16(int64_t(s.leftMargin) * 20));
    out.add(sprm::kSDxaRight, clampToU16(int64_t(s.rightMargin) * 20));
    out.add(sprm::kSDyaTop, uint16_t(clampToI16(int64_t(s.topMargin) * 20)));
    out.add(sprm::kSDyaBottom, uint16_t(clampToI16(int64_t(s.bottomMargin) * 20)));
    out.add(sprm::kSDzaGutter, clampToU16(int64_t(s.gutter) * 20));
    out.add(sprm::kSVjc, wordVerticalAlignment(s.verticalAlign));
    // Stored as count minus one: 2 columns give 1.
    if (s.columns > 1) out.add(sprm::kSCcolumns, uint32_t(s.columns) - 1);
    if (s.lineBetween) out.add(sprm::kSLBetween, 1);
    out.add(sprm::kSDxaColumns, uint16_t(clampToI16(int64_t(s.columnSpacing) * 20)));
    out.add(sprm::kSDyaHdrBottom, clampToU16(int64_t(s.footerDistance) * 20));
    out.add(sprm::kSDyaHdrTop, clampToU16(int64_t(s.headerDistance) * 20));
    if (s.pageNumberStart != 1) out.add(sprm::kSPgnStart, s.pageNumberStart);
    // Break code 2 and page number start 1 are left out as the defaults.
    if (s.breakCode != 2) out.add(sprm::kSBkc, s.breakCode);
    if (s.landscape) out.add(sprm::kSBOrientation, 2);
    out.add(sprm::kSDmPaperReq, s.paperCode);
    return out;
}

int32_t WordWriter::sectionEnd() {
    if (!sectionOpen_) return 0;
    sectionOpen_ = false;
    if (sectionMarkPending_) {
        // A section without any text has no place in Word: it is left out.
        sectionMarkPending_ = false;
        return 0;
    }
    uint32_t fc = 0;
    // The sprms go to a page of their own; fc is where they landed, and the section table pairs it
    // with the section's first cp.
    int rc = sepx_->add(sectionSprms(section_), fc);
    if (rc != kWriterOk) return fail(rc);
    sections_.add(sectionFirstCp_, fc);
    return 0;
}

// --- tables --------------------------------------------------------------

int32_t WordWriter::tableStart(const DocsTable &, int64_t) {
    // A further table record in a table (not in one of its cells) only
    // replaces the table's properties.
    if (!tables_.empty() && !tables_.back().inCell) return 0;
    int32_t rc = check(openSectionIfNone());
    if (rc == 0) rc = check(writeHeldMark());
    if (rc == 0 && sectionMarkPending_) rc = check(writeSectionMark());
    // tableEndCp_ holds cp_ when the last outermost table ended; equal means nothing came between.
    if (rc == 0 && tables_.empty() && cp_ == tableEndCp_) {
        // Word joins a table to the one just before it: an empty paragraph
        // keeps them apart.
        rc = check(putChar(kParagraphMark));
        if (rc == 0) rc = check(closeParagraph(ParagraphProps(), false));
        lastWasParagraphMark_ = true;
    }
    if (rc != 0) return rc;
    // Tables nest no deeper than the Docs reader allows.
    if (tables_.size() >= size_t(DocsReader::kMaxTableDepth)) return fail(kWriterBadInput);
    tables_.emplace_back();
    return 0;
}

int32_t WordWriter::rowStart(const DocsRow &row, int64_t) {
    if (tables_.empty()) return 0;
    TableLevel &level = tables_.back();
    // Each row resets its cellCount + 1 boundaries to the left offset; cellStart moves them.
    level.cellCount = row.cellCount;
    // The left offset may be negative (a row starting left of the margin).
    int32_t left = int32_t(int16_t(row.leftOffset)) * 20;
    level.boundaries.assign(size_t(row.cellCount) + 1, left);
    level.inCell = false;
    return 0;
}

int32_t WordWriter::cellStart(const DocsCell &cell, int64_t) {
    if (tables_.empty()) return 0;
    TableLevel &level = tables_.back();
    level.inCell = true;
    size_t n = cell.cellNumber;
    // Cells number from 1: left 0 and widths 72 and 36 give boundaries 0, 1440, 2160. Out-of-range
    // numbers change nothing.
    if (n >= 1 && n <= level.cellCount)
        level.boundaries[n] = level.boundaries[n - 1] + int32_t(cell.width) * 20;
    return 0;
}

int32_t WordWriter::cellEnd() {
    if (tables_.empty()) return 0;
    tables_.back().inCell = false;
    // Cells of the outermost table end with character 7; nested cells end with a paragraph mark
    // carrying the inner-cell flag.
    char16_t mark = tables_.size() == 1 ? kCellMark : kParagraphMark;
    int rc;
    // A paragraph held by paragraphEnd ends as the cell mark, with its own properties and
    // character format.
    if (markHeld_) {
        markHeld_ = false;
        rc = putCharWith(mark, heldChpx_);
        if (rc == kWriterOk) rc = closeParagraph(heldParagraph_, true);
    } else {
        rc = putChar(mark);
        // A cell without a paragraph gets an empty one with default properties.
        if (rc == kWriterOk) rc = closeParagraph(ParagraphProps(), true);
    }
    return check(rc);
}

SprmList WordWriter::rowSprms(const TableLevel &level, size_t depth) const {
    SprmList s;
    s.add(sprm::kTTlp, 0x01E00000);
    // The row definition: cell count, the boundaries, a zero descriptor per cell.
    ByteWriter def;
    def.u8(level.cellCount);
    int32_t previous = INT32_MIN;
    for (int32_t b : level.boundaries) {
        previous = std::max(previous, b);  // boundaries never go back
        def.i16(clampToI16(previous));
    }
    def.zeros(size_t(level.cellCount) * 20);
    ByteWriter operand;
    operand.u16(uint16_t(def.size() + 1));
    operand.append(def.bytes());
    s.addVariable(sprm::kTDefTable, operand.bytes());
    // Six single borders of width 4.
    ByteWriter borders;
    // 24 bytes: six borders of 4 bytes each.
    borders.u8(24);
    for (int i = 0; i < 6; ++i) borders.u32(0x00000104);
    s.addVariable(sprm::kTTableBorders80, borders.bytes());
    s.add(sprm::kTDxaGapHalf, 108);
    s.add(depth > 1 ? sprm::kPFInnerTtp : sprm::kPFTtp, 1);
    s.add(sprm::kTFAutofit, 1);
    return s;
}

int32_t WordWriter::rowEnd(const DocsRowEnd &) {
    if (tables_.empty()) return 0;
    TableLevel &level = tables_.back();
    // Makes sure there are cellCount + 1 boundaries, padding with the last one (or 0 when there
    // are none).
    level.boundaries.resize(size_t(level.cellCount) + 1, level.boundaries.empty() ? 0 : level.boundaries.back());
    char16_t mark = tables_.size() == 1 ? kCellMark : kParagraphMark;
    int rc = writeHeldMark();
    if (rc == kWriterOk) rc = putChar(mark);
    // The row end mark takes the last paragraph's properties plus the row sprms.
    if (rc == kWriterOk) rc = closeParagraph(lastParagraph_, true, rowSprms(level, tables_.size()));
    level.inCell = false;
    return check(rc);
}

int32_t WordWriter::tableEnd() {
    if (tables_.empty()) return 0;
    int32_t rc = check(writeHeldMark());
    tables_.pop_back();
    // Only the outermost table's end is remembered for the table-joining check.
    if (tables_.empty()) tableEndCp_ = cp_;
    return rc;
}

// --- lists ---------------------------------------------------------------

int32_t WordWriter::listDefinition(const DocsListDefinition &list, int64_t) {
    // Adding a list may add its fonts to the font table.
    return lists_.add(list, fonts_) ? 0 : fail(kWriterTooComplex);
}

// --- fields and bookmarks ------------------------------------------------

int32_t WordWriter::fieldStart(const DocsFieldStart &field, int64_t) {
    if (field.kind == DocsFieldStart::kBookmark) {
        // A section mark still to come goes before the bookmark.
        bookmarks_.start(field.id, field.text, cp_ + (sectionMarkPending_ && !canReuseLastMark() ? 1 : 0));
        return 0;
    }
    if (field.kind != DocsFieldStart::kHyperlink && field.kind != DocsFieldStart::kField) return 0;
    // The formats announced since the last character describe the field's
    // own runs: the first its begin mark, the last its separator, the others
    // the code in between.
    std::vector<DocsCharFormat> formats = formatsSinceText_;
    int rc = prepareContent();
    bool hyperlink = field.kind == DocsFieldStart::kHyperlink;
    HyperlinkParts parts;
    uint32_t objectOffset = 0;
    if (hyperlink) {
        parts = splitHyperlinkTarget(field.text);
        // The hyperlink's object goes to "Data"; its offset goes on the picture character at the
        // end of the code.
        if (rc == kWriterOk) rc = appendData(hyperlinkObject(parts), objectOffset);
    }
    if (rc != kWriterOk) return fail(rc);

    // With formats A, B, C, D the begin mark takes A, the code takes B and C, and D is current
    // afterwards, for the separator and the result.
    if (formats.size() >= 2) setFormat(formats.front());
    SprmList beginSprms = special();
    beginSprms.add(sprm::kCPicLocation, 0);
    // The begin is recorded in the field table at the cp its character is about to take.
    fields_.begin(cp_, hyperlink ? FieldTable::kHyperlinkType : field.fieldType);
    rc = putCharWith(kFieldBegin, withFormat(beginSprms), false);

    // An object anchor may stand in another field's code; the code keeps no
    // other structural character.
    std::u16string code;
    for (char16_t c : hyperlink ? hyperlinkFieldCode(parts) : field.text)
        if ((c == kPictureChar && !hyperlink) || plainTextChar(c)) code.push_back(c);
    if (hyperlink) code.push_back(kPictureChar);
    std::vector<DocsCharFormat> middle;
    if (formats.size() >= 3) middle.assign(formats.begin() + 1, formats.end() - 1);
    std::vector<std::pair<size_t, size_t>> segments = codeSegments(code, middle.size());
    for (size_t i = 0; i < segments.size() && rc == kWriterOk; ++i) {
        // When there are more segments than middle formats, the last one repeats.
        if (!middle.empty()) setFormat(middle[std::min(i, middle.size() - 1)]);
        for (size_t at = segments[i].first; at < segments[i].second && rc == kWriterOk; ++at) {
            SprmList extra;
            if (code[at] == kPictureChar && hyperlink) {
                extra.add(sprm::kCPicLocation, objectOffset);
                extra.add(sprm::kCFFldVanish, 0x81);
                extra.add(sprm::kCFData, 1);
            } else if (code[at] == kPictureChar) {
                extra = special();  // an object anchor in the code
            }
            rc = putCharWith(code[at], withFormat(extra), false);
        }
    }
    if (!formats.empty()) setFormat(formats.back());
    if (rc != kWriterOk) return fail(rc);

    OpenField open;
    open.hyperlink = hyperlink;
    // Nested fields get the 0x40 flag on their end mark.
    open.nested = !fieldStack_.empty();
    open.separatorChpx = special();
    if (!hyperlink && field.oleObjectFlag) {
        open.separatorChpx.add(sprm::kCFObj, 1);
        open.separatorChpx.add(sprm::kCPicLocation, field.pictureLocation);
        open.separatorChpx.add(sprm::kCFOle2, 1);
    } else {
        open.separatorChpx.add(sprm::kCPicLocation, 0);
    }
    open.separatorChpx = withFormat(open.separatorChpx);
    fieldStack_.push_back(std::move(open));
    // A hyperlink always has its separator; another field gets it when a
    // result follows.
    return hyperlink ? check(writeSeparator()) : 0;
}

SprmList WordWriter::withFormat(const SprmList &extra) const {
    SprmList chpx = charSprms_;
    chpx.append(extra);
    return chpx;
}

// Code "ab", anchor, "cdef" gives [0,2) [2,3) [3,7); asking for 5 splits [3,7) into [3,5) [5,7),
// then the first longest, [0,2), into [0,1) [1,2).
std::vector<std::pair<size_t, size_t>> WordWriter::codeSegments(const std::u16string &code, size_t wanted) {
    // Object anchors stand alone; the longest stretch of text is halved
    // until there are as many segments as formats.
    std::vector<std::pair<size_t, size_t>> segments;
    size_t start = 0;
    for (size_t i = 0; i <= code.size(); ++i) {
        if (i == code.size() || code[i] == kPictureChar) {
            if (i > start) segments.push_back({start, i});
            if (i < code.size()) segments.push_back({i, i + 1});
            start = i + 1;
        }
    }
    while (segments.size() < wanted) {
        size_t longest = 0;
        for (size_t i = 1; i < segments.size(); ++i)
            if (segments[i].second - segments[i].first > segments[longest].second - segments[longest].first)
                longest = i;
        // Stops when the longest stretch has one character or is an anchor, so there may be fewer
        // segments than formats.
        if (segments.empty() || segments[longest].second - segments[longest].first < 2 ||
            code[segments[longest].first] == kPictureChar)
            break;
        size_t mid = (segments[longest].first + segments[longest].second) / 2;
        size_t end = segments[longest].second;
        segments[longest].second = mid;
        segments.insert(segments.begin() + long(longest) + 1, {mid, end});
    }
    return segments;
}

int WordWriter::writeSeparator() {
    OpenField &field = fieldStack_.back();
    field.separatorWritten = true;
    // The separator's cp is recorded before the character is written with the sprms chosen when
    // the field began.
    fields_.separator(cp_);
    return putCharWith(kFieldSeparator, field.separatorChpx, false);
}

int32_t WordWriter::fieldEnd(const DocsFieldEnd &end, int64_t) {
    // An end whose id matches an open bookmark closes the bookmark; otherwise it closes the
    // innermost field.
    if (bookmarks_.end(end.id, cp_)) return 0;
    return check(closeInnermostField());
}

int WordWriter::closeInnermostField() {
    if (fieldStack_.empty()) return kWriterOk;
    int rc = kWriterOk;
    // A field with nothing after its code ends without a separator.
    if (!fieldStack_.back().separatorWritten && fieldStack_.back().separatorWanted) rc = writeSeparator();
    OpenField field = fieldStack_.back();
    fieldStack_.pop_back();
    if (rc != kWriterOk) return rc;
    SprmList endSprms = special();
    if (field.hyperlink) endSprms.add(sprm::kCPicLocation, 0);
    // 0x80 when a separator was written, 0x40 when nested: a nested field with a result gives
    // 0xC0.
    fields_.end(cp_, uint8_t((field.separatorWritten ? 0x80 : 0) | (field.nested ? 0x40 : 0)));
    return putCharWith(kFieldEnd, withFormat(endSprms), false);
}

// --- pictures ------------------------------------------------------------

DocumentStream *WordWriter::dataStream() {
    // "Data" is created only when first needed.
    if (data_ == nullptr) data_ = storage_.createStream(kDataStreamName);
    return data_;
}

int WordWriter::appendData(const std::vector<uint8_t> &bytes, uint32_t &offset) {
    DocumentStream *data = dataStream();
    if (data == nullptr) return kWriterWriteFailed;
    int64_t end = data->seek(0, ByteStream::kEnd);
    // The stream must stay within kMaxImageBytes; the offset is its size before the write.
    if (uint64_t(end) + bytes.size() > kMaxImageBytes) return kWriterWriteFailed;
    offset = uint32_t(end);
    return data->write(bytes.data(), 1, bytes.size()) == bytes.size() ? kWriterOk : kWriterWriteFailed;
}

int WordWriter::copyPictureData(PictureData &from, uint64_t count) {
    uint8_t slice[kDataSlice];
    while (count > 0) {
        size_t n = size_t(std::min<uint64_t>(count, kDataSlice));
        // A short source read gives kFailShortPictureData; the bytes go to data_, which picture()
        // has already created.
        if (from.read(slice, n) != n) return kFailShortPictureData;
        if (data_->write(slice, 1, n) != n) return kWriterWriteFailed;
        count -= n;
    }
    return kWriterOk;
}

int WordWriter::writeWordPicture(WordPictureKind kind, uint32_t imageSize, const DocsPicture &picture,
                                 uint32_t &offset) {
    // The header carries the display goal sizes, a new shape id and the next blip id; the image
    // bytes are copied right after it.
    std::vector<uint8_t> header =
        wordPictureHeader(kind, imageSize, pictureGoalSize(picture.displayWidth, picture.pixelWidth),
                          pictureGoalSize(picture.displayHeight, picture.pixelHeight), nextShapeId_++,
                          blipIds_.next());
    return appendData(header, offset);
}

int WordWriter::writeHandheldBitmap(const DocsPicture &picture, PictureData &from, uint32_t &offset) {
    // The encoded bitmap is read whole, up to 64 MiB.
    if (picture.dataSize > kMaxHandheldBitmapBytes) return kWriterBadInput;
    std::vector<uint8_t> data(picture.dataSize);
    if (from.read(data.data(), data.size()) != data.size()) return kFailShortPictureData;
    std::vector<uint8_t> bitmapFile;
    if (!decodeHandheldBitmap(data, bitmapFile)) return kWriterBadInput;

    // The decoded bitmap goes through a temporary file in the temporary folder.
    std::error_code ec;
    auto path = platform::createTempFile("PBMP", ec);
    if (!path) return kWriterWriteFailed;
    int rc = kWriterOk;
    {
        FileStream out(path->string(), FileStream::kWrite);
        if (!out.isOpen() || out.write(bitmapFile.data(), bitmapFile.size()) != bitmapFile.size())
            rc = kWriterWriteFailed;
    }
    if (rc == kWriterOk) {
        FileStream in(path->string(), FileStream::kRead);
        int64_t size = in.isOpen() ? in.size() : 0;
        // The 14-byte file header is skipped; what follows is written as the picture.
        if (size < 14 || in.seek(14, ByteStream::kBegin) != 14) rc = kWriterWriteFailed;
        uint64_t remaining = uint64_t(size - 14);
        // A record that does not give the pixel size takes the bitmap's own.
        DocsPicture sized = picture;
        // Offsets 18 and 22 of a bitmap file hold the width and height of its info header.
        if (sized.pixelWidth == 0) sized.pixelWidth = uint16_t(qv::loadLE32(&bitmapFile[18]));
        if (sized.pixelHeight == 0) sized.pixelHeight = uint16_t(qv::loadLE32(&bitmapFile[22]));
        if (rc == kWriterOk) rc = writeWordPicture(WordPictureKind::kBitmap, uint32_t(remaining), sized, offset);
        uint8_t slice[kDataSlice];
        while (rc == kWriterOk && remaining > 0) {
            size_t n = size_t(std::min<uint64_t>(remaining, kDataSlice));
            if (in.read(slice, n) != n) rc = kWriterWriteFailed;
            else if (data_->write(slice, 1, n) != n) rc = kWriterWriteFailed;
            remaining -= n;
        }
    }
    // The temporary file is removed on every path once made; errors here are ignored.
    std::filesystem::remove(*path, ec);
    return rc;
}

int WordWriter::pictureFromRecord(const DocsPicture &picture, PictureData &from, uint32_t &offset, bool &written) {
    written = false;
    if (picture.format == DocsPicture::kHandheldBitmap) {
        written = true;
        return writeHandheldBitmap(picture, from, offset);
    }
    // Nothing is written for an unknown format, and the picture leaves no character.
    if (picture.format > DocsPicture::kWordPicture) return kWriterOk;  // a kind we do not know
    // Formats 1 to 4 start with the image offset and the length (big-endian).
    uint8_t prefix[8];
    if (picture.dataSize < 8 || from.read(prefix, sizeof prefix) != sizeof prefix) return kWriterBadInput;
    uint32_t imageOffset = qv::loadBE32(prefix), length = qv::loadBE32(prefix + 4);
    uint64_t rest = picture.dataSize - 8;
    written = true;
    bool jpegOrPng = picture.format == DocsPicture::kJpeg || picture.format == DocsPicture::kPng;
    // Word pictures, and JPEG or PNG with a nonzero image offset, are taken only as a complete
    // Word picture record.
    if (picture.format == DocsPicture::kWordPicture || (jpegOrPng && imageOffset != 0)) {
        // A Word picture copied from a document goes back byte for byte,
        // when it is one: its descriptor must span exactly the data.
        if (rest > kMaxImageBytes) return kWriterBadInput;
        uint8_t head[6];
        if (rest < sizeof head) return kWriterOk;
        if (from.read(head, sizeof head) != sizeof head) return kFailShortPictureData;
        uint64_t imageEnd = uint64_t(imageOffset) + length;
        // With 1000 bytes left, the head must start with 1000 and then 68, and the image range
        // must lie within those bytes.
        if (qv::loadLE32(head) != rest || qv::loadLE16(head + 4) != kPicfSize || imageEnd > rest ||
            (picture.format == DocsPicture::kWordPicture && length != rest)) {
            written = false;  // not a Word picture: left out
            return kWriterOk;
        }
        // The head is already consumed, so it is appended first and the rest copied after it.
        int rc = appendData(std::vector<uint8_t>(head, head + sizeof head), offset);
        return rc != kWriterOk ? rc : copyPictureData(from, rest - sizeof head);
    }
    if (picture.format == DocsPicture::kWindowsBitmap) {
        // Without the 14-byte file header.
        if (length < 14 || uint64_t(imageOffset) + length > rest) return kWriterBadInput;
        // Skips to the image and past its file header: offset 0 and length 1078 leave 1064 bytes
        // to copy.
        if (skipPictureData(from, uint64_t(imageOffset) + 14) != kWriterOk) return kWriterBadInput;
        int rc = writeWordPicture(WordPictureKind::kBitmap, length - 14, picture, offset);
        return rc != kWriterOk ? rc : copyPictureData(from, length - 14);
    }
    // JPEG or PNG with offset 0: the image follows the prefix directly.
    if (length > rest) return kWriterBadInput;
    WordPictureKind kind = picture.format == DocsPicture::kJpeg ? WordPictureKind::kJpeg : WordPictureKind::kPng;
    int rc = writeWordPicture(kind, length, picture, offset);
    return rc != kWriterOk ? rc : copyPictureData(from, length);
}

int WordWriter::skipPictureData(PictureData &from, uint64_t count) {
    uint8_t slice[kDataSlice];
    while (count > 0) {
        size_t n = size_t(std::min<uint64_t>(count, kDataSlice));
        if (from.read(slice, n) != n) return kFailShortPictureData;
        count -= n;
    }
    return kWriterOk;
}

int32_t WordWriter::picture(const DocsPicture &picture, PictureData &data, int64_t) {
    // Pictures with no data or no format are ignored.
    if (picture.dataSize == 0 || !picture.hasFormat) return 0;
    int rc = openSectionIfNone();
    // "Data" must exist before pictureFromRecord, whose copies write to data_ directly.
    if (rc == kWriterOk && dataStream() == nullptr) rc = kWriterWriteFailed;
    uint32_t offset = 0;
    bool written = false;
    if (rc == kWriterOk) rc = pictureFromRecord(picture, data, offset, written);
    if (rc != kWriterOk) return fail(rc);
    if (!written) return 0;
    SprmList sprms;
    sprms.add(sprm::kCPicLocation, offset);
    sprms.add(sprm::kCFSpec, 1);
    // The picture character points at its header in "Data" and is marked special.
    return check(putChar(kPictureChar, sprms));
}

// --- finishing -----------------------------------------------------------

int32_t WordWriter::docInfo(const DocsDocInfo &info, int64_t) {
    // Kept for the associated strings written at the end.
    docInfo_ = info;
    return 0;
}

int WordWriter::finish() {
    // From here on, openSectionIfNone opens no new section when one exists.
    finishing_ = true;
    int rc = writeHeldMark();
    // A field the Docs file leaves open stays open, as in the document it came from.
    if (rc == kWriterOk && (paragraphOpen_ || !lastWasParagraphMark_)) {
        // The text always ends with a paragraph mark outside any table.
        tables_.clear();
        if (paragraphEnd() != 0) rc = failure_;
    }
    // The final mark is part of the last run, which closes only now.
    if (rc == kWriterOk) rc = closeRun();
    if (rc == kWriterOk && sectionOpen_ && sectionEnd() != 0) rc = failure_;
    // A document without any section gets one default section from cp 0.
    if (rc == kWriterOk && sections_.count() == 0) {
        uint32_t fc = 0;
        rc = sepx_->add(sectionSprms(DocsSection()), fc);
        sections_.add(0, fc);
    }
    if (rc != kWriterOk) return rc;

    uint32_t textEnd = text_->endFc();
    // The piece table, bookmarks and bin tables all end at the final cp or fc; the FIB gets the
    // same totals.
    pieces_.setEnd(cp_);
    bookmarks_.endAll(cp_);
    chpxBins_.setEnd(textEnd);
    papxBins_.setEnd(textEnd);
    fib_.fcMac = textEnd;
    fib_.ccpText = cp_;
    if (!text_->flush() || !chpx_->flush() || !papx_->flush() || !lvc_->write(WordPageStore::kFirstPage * 512, textEnd) ||
        !sepx_->flush())
        return kWriterWriteFailed;

    rc = writeTableStream();
    if (rc != kWriterOk) return rc;

    // Zero tails, then the FIB with the final size of "WordDocument".
    if (!table_->extendTo(table_->size() + 1024) || !document_->extendTo(document_->size() + 512) ||
        (data_ != nullptr && !data_->extendTo(data_->size() + 1024)))
        return kWriterWriteFailed;
    // The FIB goes last, at offset 0, since it needs the final size of "WordDocument".
    fib_.cbMac = uint32_t(document_->size());
    std::vector<uint8_t> fib = fib_.serialise();
    if (document_->seek(0, ByteStream::kBegin) != 0 || document_->write(fib.data(), 1, fib.size()) != fib.size())
        return kWriterWriteFailed;
    return kWriterOk;
}

int WordWriter::writeTableStream() {
    uint32_t textEndCp = cp_;
    uint32_t listsLcb = 0;
    BinTable lvcBins;
    // One list bin covering the whole text, on the page the list writer filled.
    lvcBins.add(WordPageStore::kFirstPage * 512, lvc_->page());
    lvcBins.setEnd(text_->endFc());

    struct Entry {
        size_t pair;
        std::vector<uint8_t> bytes;
        bool countedWhole = true;  // false: lcb set separately
    };
    std::vector<Entry> entries;
    entries.push_back({kFibStyleSheetOrig, styles_.serialise()});
    // Tables the writer leaves empty are given their place all the same.
    for (size_t pair : {2, 3, 4, 5}) entries.push_back({pair, {}});
    entries.push_back({kFibSectionTable, sections_.serialise(textEndCp)});
    entries.push_back({11, {}});
    entries.push_back({kFibCharBinTable, chpxBins_.serialise()});
    entries.push_back({kFibParaBinTable, papxBins_.serialise()});
    entries.push_back({14, {}});
    entries.push_back({kFibFontTable, fonts_.serialise()});
    entries.push_back({kFibMainFields, fields_.serialise(textEndCp)});
    for (size_t pair : {17, 18, 19}) entries.push_back({pair, {}});
    entries.push_back({kFibBookmarkNames, bookmarks_.serialiseNames()});
    entries.push_back({kFibBookmarkStarts, bookmarks_.serialiseStarts(textEndCp)});
    entries.push_back({kFibBookmarkEnds, bookmarks_.serialiseEnds(textEndCp)});
    entries.push_back({kFibCommands, {0xFF, 0x40}});
    entries.push_back({kFibWindowState, defaultWindowState()});
    entries.push_back({kFibDocProperties, defaultDocumentProperties()});
    entries.push_back({kFibAssocStrings, serialiseAssociatedStrings(docInfo_)});
    entries.push_back({kFibPieceTable, pieces_.serialise()});
    for (size_t pair : {40, 41, 42, 43, 46, 47, 48}) entries.push_back({pair, {}});
    entries.push_back({kFibRevisionAuthors, serialiseRevisionAuthors()});
    for (size_t pair : {54, 55, 56, 57, 58, 59}) entries.push_back({pair, {}});
    entries.push_back({kFibListDefinitions, lists_.empty() ? std::vector<uint8_t>{} : lists_.serialiseLists(listsLcb), false});
    entries.push_back({kFibListOverrides, lists_.empty() ? std::vector<uint8_t>{} : lists_.serialiseOverrides()});
    for (size_t pair : {75, 76}) entries.push_back({pair, {}});
    entries.push_back({kFibListBinTable, lvcBins.serialise()});
    entries.push_back({89, {}});
    entries.push_back({kFibListNames, lists_.serialiseNames()});

    // Entries are appended in this order; each gets the table stream's size before it as fc, and
    // empty ones an lcb of 0. Pairs past the FIB's count are skipped.
    for (const Entry &e : entries) {
        if (e.pair >= WordFibWriter::kPairCount) continue;
        auto fc = uint32_t(table_->size());
        if (table_->seek(0, ByteStream::kEnd) != int64_t(fc) ||
            table_->write(e.bytes.data(), 1, e.bytes.size()) != e.bytes.size())
            return kWriterWriteFailed;
        fib_.pairs[e.pair].fc = fc;
        // The list definitions' lcb comes from serialiseLists, not from the byte count, as the
        // levels follow in the same bytes.
        fib_.pairs[e.pair].lcb = e.countedWhole ? uint32_t(e.bytes.size()) : (lists_.empty() ? 0 : listsLcb);
    }
    // Both style sheet pairs point at the same bytes.
    fib_.pairs[kFibStyleSheet] = fib_.pairs[kFibStyleSheetOrig];
    return kWriterOk;
}

int convertDocsStreamToWord(ByteStream &source, ByteStream &destination, uint32_t seed, ConversionFailure *failure) {
    try {
        // Refused before the destination is touched, so it stays empty.
        if (isProtectedDocs(source)) {
            if (failure) failure->note(kWriterProtected);
            return kWriterProtected;
        }
        std::unique_ptr<CompoundStorage> storage = createStorage(destination);
        if (!storage) {
            if (failure) failure->note(kFailCannotCreateStorage);
            return kFailCannotCreateStorage;
        }
        int rc;
        {
            // The writer is destroyed before the storage is closed.
            WordWriter writer(*storage, seed);
            rc = writer.convert(source, failure);
        }
        // A close failure replaces only a successful result.
        if (!storage->close() && rc == kWriterOk) {
            rc = kWriterWriteFailed;
            if (failure) failure->note(kWriterWriteFailed, "the compound file cannot be completed");
        }
        return rc;
    } catch (const std::bad_alloc &) {
        if (failure) failure->note(kWriterNoMemory);
        return kWriterNoMemory;
    }
}

}  // namespace conv
