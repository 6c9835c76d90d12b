// docsconv dump: one line per item in file order, whatever the nesting:
//   OFFSET TYPE NAME FIELD=VALUE ...
// The dump is a sink of DocsReader: the reader tells where each item it
// takes begins, and the item's event fills the line, with the fields the
// record layouts name. Tagged records (section, paragraph, page setup) show
// the values that differ from their defaults; text is quoted. A record the
// reader does not expect where it stands is read here, and a new run of the
// reader starts behind it. An item that cannot
// be read is shown as "unreadable" and stepped over, and the reading goes
// on behind it; one that cannot be stepped over either ends the dump with
// exit code 1.
#include "commands.h"
#include "input_file.h"
#include "text_output.h"

#include "byte_stream.h"
#include "content_sink.h"
#include "conversion_results.h"
#include "docs_layouts.h"
#include "docs_model.h"
#include "docs_reader.h"
#include "docs_stream.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <optional>

namespace docsconv {

namespace {

using conv::DocsStream;

class Fields {
public:
    void add(const char *name, long long value) { line_ += " " + std::string(name) + "=" + std::to_string(value); }
    void addHex(const char *name, unsigned value) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%02X", value);
        line_ += " " + std::string(name) + "=" + buf;
    }
    void addText(const char *name, const std::u16string &text) {
        line_ += " " + std::string(name) + "=" + quoted(text);
    }
    void addColor(const char *name, const conv::DocsColor &c) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.red, c.green, c.blue);
        line_ += " " + std::string(name) + "=" + buf;
    }
    void addWord(const std::string &word) { line_ += " " + word; }
    const std::string &line() const { return line_; }

private:
    std::string line_;
};

// --- the fields of each record, from the layouts ---------------------------

// The fields of a tagged record its dump shows, in layout order.
template <class Record, size_t N>
void addTagged(Fields &f, const std::array<conv::DocsTaggedField<Record>, N> &layout, const Record &v,
               const char *skip = nullptr) {
    const Record d;
    for (const auto &field : layout) {
        if (skip != nullptr && std::strcmp(field.name, skip) == 0) continue;
        if (field.isShown(v, d)) f.add(field.name, field.valueIn(v));
    }
}

// The shown fields of a fixed record, the first fieldLimit of them.
template <class Record, size_t N>
void addFixed(Fields &f, const conv::DocsFixedLayout<Record, N> &layout, const Record &v, size_t fieldLimit = N) {
    using F = conv::DocsFixedField<Record>;
    size_t count = 0;
    for (const F &field : layout.fields) {
        if (count++ == fieldLimit) break;
        if (!field.shown || !field.isIn(v)) continue;
        std::string values;
        switch (field.kind) {
        case F::kU8Levels:
            for (uint8_t x : v.*(field.byteLevels)) values += (values.empty() ? "" : ",") + std::to_string(x);
            f.addWord(std::string(field.name) + "=" + values);
            break;
        case F::kU16Levels:
            for (uint16_t x : v.*(field.wordLevels)) values += (values.empty() ? "" : ",") + std::to_string(x);
            f.addWord(std::string(field.name) + "=" + values);
            break;
        default:
            if (field.hex) f.addHex(field.name, unsigned(field.valueIn(v)));
            else f.add(field.name, field.valueIn(v));
            break;
        }
    }
}

void addSection(Fields &f, const conv::DocsSection &v) { addTagged(f, conv::kDocsSectionLayout, v); }

void addParagraph(Fields &f, const conv::DocsParagraph &v) {
    // The alignment leads the line.
    f.add("alignment", v.alignment);
    addTagged(f, conv::kDocsParagraphLayout, v, "alignment");
}

void addPageSetup(Fields &f, const conv::DocsPageSetup &v) {
    for (int id = 1; id <= conv::DocsPageSetup::kCount; ++id) {
        if (v.value(id) == conv::DocsPageSetup::kDefaults[size_t(id - 1)]) continue;
        f.add(("value" + std::to_string(id)).c_str(), v.value(id));
    }
}

void addDocInfo(Fields &f, const conv::DocsDocInfo &v) {
    static const char *const names[] = {"title", "subject", "author", "comments", "string5", "string6"};
    for (int id = 1; id <= conv::DocsDocInfo::kCount; ++id)
        if (!v.string(id).empty()) f.addText(names[id - 1], v.string(id));
}

void addFieldStart(Fields &f, const conv::DocsFieldStart &v) {
    addFixed(f, conv::kDocsFieldStartLayout, v);
    const char *text = v.kind == conv::DocsFieldStart::kField      ? "instruction"
                       : v.kind == conv::DocsFieldStart::kBookmark ? "name"
                                                                   : "target";
    f.addText(text, v.text);
}

// A character format record shows what it carries: the colour of a record
// 2 or 3, and of a record 5 whose body has bodyBytes the flags, the size and
// the font as far as they are there.
void addCharFormat(Fields &f, int type, const conv::DocsCharFormat &v, int64_t bodyBytes) {
    if (type == conv::kDocsTextColor) f.addColor("color", v.textColor);
    if (type == conv::kDocsHighlightColor) f.addColor("highlight", v.highlightColor);
    if (type != conv::kDocsCharFormat) return;
    size_t fixed = conv::kDocsCharFormatLayout.fields.size();
    addFixed(f, conv::kDocsCharFormatLayout, v, size_t(std::clamp<int64_t>(bodyBytes, 0, int64_t(fixed))));
    if (bodyBytes > int64_t(fixed)) f.addText("font", v.fontName);
}

// The fields of a fixed record, as a function of the record.
template <class Layout>
auto fixedShown(const Layout &layout) {
    return [&layout](Fields &f, const auto &v) { addFixed(f, layout, v); };
}

// Reads a record with its DocsStream function and shows it; false when it
// does not read.
template <class Record, class Add>
bool readAndShow(DocsStream &s, int32_t (DocsStream::*read)(Record &), Fields &f, Add add) {
    Record r{};
    if ((s.*read)(r) != conv::kDocsOk) return false;
    add(f, r);
    return true;
}

// --- the sink ---------------------------------------------------------------

class DumpSink : public conv::ContentSink {
public:
    explicit DumpSink(std::FILE *out) : out_(out) {}

    // What otherRecord returns when it has read a record the reader does
    // not expect where it stands: the dump goes on behind it, at resumeAt,
    // as the reader would step over it in its own way.
    static constexpr int32_t kResume = 0x7FFF;
    int64_t resumeAt() const { return resumeAt_; }
    bool headerShown() const { return headerShown_; }
    // Whether the item at offset, the last one taken, could not be read.
    bool unreadAt(int64_t offset) const { return pending_ && !pending_->described && pending_->offset == offset; }
    // Writes the line of the pending item, which ends at end.
    void flush(int64_t end);
    // Shows the item at offset as unreadable (once).
    void showUnreadable(int type, int64_t offset);

    int32_t begin(conv::DocsReader &reader) override {
        reader_ = &reader;
        size_ = reader.stream().size();
        return 0;
    }
    int32_t header(const conv::DocsHeader &header) override;
    int32_t itemStart(uint16_t type, int64_t offset) override;

    int32_t text(const char16_t *chars, size_t count) override {
        pending_->text.append(chars, count);
        return described();
    }
    int32_t sectionProps(const conv::DocsSection &v, int64_t) override {
        addSection(pending_->fields, v);
        return described();
    }
    int32_t paragraphProps(const conv::DocsParagraph &v, int64_t) override {
        addParagraph(pending_->fields, v);
        return described();
    }
    int32_t pageSetup(const conv::DocsPageSetup &v, int64_t) override {
        addPageSetup(pending_->fields, v);
        return described();
    }
    int32_t docInfo(const conv::DocsDocInfo &v, int64_t) override {
        addDocInfo(pending_->fields, v);
        return described();
    }
    int32_t charFormat(const conv::DocsCharFormat &v, int64_t) override {
        // What a record 5 carries shows in its length, known at its end.
        pending_->format = v;
        return described();
    }
    int32_t specialChar(const conv::DocsSpecialChar &v, int64_t) override {
        addFixed(pending_->fields, conv::kDocsSpecialCharLayout, v);
        return described();
    }
    int32_t picture(const conv::DocsPicture &v, conv::PictureData &, int64_t) override {
        addFixed(pending_->fields, conv::kDocsPictureLayout, v);
        return described();
    }
    int32_t tableStart(const conv::DocsTable &v, int64_t) override {
        addFixed(pending_->fields, conv::kDocsTableLayout, v);
        return described();
    }
    int32_t rowStart(const conv::DocsRow &v, int64_t) override {
        addFixed(pending_->fields, conv::kDocsRowLayout, v);
        return described();
    }
    int32_t cellStart(const conv::DocsCell &v, int64_t) override {
        addFixed(pending_->fields, conv::kDocsCellLayout, v);
        return described();
    }
    int32_t listDefinition(const conv::DocsListDefinition &v, int64_t) override {
        addFixed(pending_->fields, conv::kDocsListDefinitionLayout, v);
        return described();
    }
    int32_t listReference(const conv::DocsListReference &v, int64_t) override {
        addFixed(pending_->fields, conv::kDocsListReferenceLayout, v);
        return described();
    }
    int32_t fieldStart(const conv::DocsFieldStart &v, int64_t) override {
        addFieldStart(pending_->fields, v);
        return described();
    }
    int32_t fieldEnd(const conv::DocsFieldEnd &v, int64_t) override {
        addFixed(pending_->fields, conv::kDocsFieldEndLayout, v);
        return described();
    }
    int32_t sectionEnd() override { return described(); }
    int32_t paragraphEnd() override { return described(); }
    int32_t tableEnd() override { return described(); }
    // The reader ends at an end-of-document record even when it is cut
    // short, and at the end of the file, which is no item.
    int32_t endOfDocument() override {
        bool whole = pending_ && pending_->type == conv::kDocsEndOfDocument &&
                     reader_->stream().tell() > pending_->offset;
        return whole ? described() : 0;
    }
    int32_t pageBreak() override { return described(); }
    int32_t lineBreak() override { return described(); }
    int32_t columnBreak() override { return described(); }
    int32_t otherRecord(uint16_t type, int64_t offset) override;

private:
    struct Item {
        int64_t offset = 0;
        int type = 0;
        bool described = false;
        std::u16string text;
        bool textComplete = false;  // read here to its end: text behind it is an item of its own
        std::optional<conv::DocsCharFormat> format;
        bool unknown = false;  // a record this system does not use
        Fields fields;
    };

    int32_t described() {
        if (pending_) pending_->described = true;
        return 0;
    }
    // Reads a record the reader hands over; false when it does not read.
    bool describeHere(DocsStream &s, int type, Item &item);

    std::FILE *out_;
    conv::DocsReader *reader_ = nullptr;
    int64_t size_ = 0;
    bool headerShown_ = false;
    std::optional<Item> pending_;
    int64_t lastShown_ = -1;
    int64_t resumeAt_ = -1;
};

int32_t DumpSink::header(const conv::DocsHeader &header) {
    // A run that starts behind a damaged item starts without a header.
    if (headerShown_) return 0;
    headerShown_ = true;
    // Without a header the reader starts at the first byte.
    if (reader_->stream().tell() == 0) {
        std::fprintf(out_, "0 header none\n");
        return 0;
    }
    Fields f;
    f.addWord("magic=\"MWQV\"");
    f.add("headerLength", header.headerLength);
    f.add("version", header.version);
    if (header.hasProtectionBlock) f.add("protectionBlock", int64_t(header.protectionBlock.size()));
    if (header.isProtected()) f.addWord("protected");
    std::fprintf(out_, "0 header%s\n", f.line().c_str());
    return 0;
}

int32_t DumpSink::itemStart(uint16_t type, int64_t offset) {
    if (offset >= size_) return 0;
    // Text goes on over the reader's pieces of it.
    if (type == conv::kDocsText && pending_ && pending_->type == conv::kDocsText && pending_->described &&
        !pending_->textComplete)
        return 0;
    flush(offset);
    pending_.emplace();
    pending_->offset = offset;
    pending_->type = type;
    return 0;
}

int32_t DumpSink::otherRecord(uint16_t type, int64_t offset) {
    if (offset >= size_ || !pending_ || pending_->offset != offset) return 0;
    DocsStream &s = reader_->stream();
    // One that does not read is left to the reader to step over.
    if (!describeHere(s, type, *pending_)) return 0;
    pending_->described = true;
    resumeAt_ = s.tell();
    return kResume;
}

bool DumpSink::describeHere(DocsStream &s, int type, Item &item) {
    Fields &f = item.fields;
    switch (type) {
    case conv::kDocsText: {
        char16_t chunk[conv::DocsReader::kTextChunk + 1];
        while (s.nextToken() == conv::kDocsText) {
            size_t n = s.readUtf8(chunk, conv::DocsReader::kTextChunk, 2 * conv::DocsReader::kTextChunk);
            if (n == 0) break;
            item.text.append(chunk, n);
        }
        item.textComplete = true;
        return !item.text.empty();
    }
    case conv::kDocsTextColor:
    case conv::kDocsHighlightColor:
    case conv::kDocsFormatReset:
    case conv::kDocsCharFormat: {
        conv::DocsCharFormat format;
        if (s.readCharFormat(format) != conv::kDocsOk) return false;
        item.format = format;
        return true;
    }
    case conv::kDocsSectionEnd:
    case conv::kDocsParagraphEnd:
    case conv::kDocsPageBreak:
    case conv::kDocsLineBreak:
    case conv::kDocsColumnBreak:
    case conv::kDocsEndOfDocument:
        return s.readBareRecord(uint16_t(type)) == conv::kDocsOk;
    case conv::kDocsTableEnd:
        return s.readTableEnd() == conv::kDocsOk;
    case conv::kDocsFieldStart: return readAndShow(s, &DocsStream::readFieldStart, f, addFieldStart);
    case conv::kDocsSectionStart: return readAndShow(s, &DocsStream::readSection, f, addSection);
    case conv::kDocsParagraphStart: return readAndShow(s, &DocsStream::readParagraph, f, addParagraph);
    case conv::kDocsPageSetup: return readAndShow(s, &DocsStream::readPageSetup, f, addPageSetup);
    case conv::kDocsDocInfo: return readAndShow(s, &DocsStream::readDocInfo, f, addDocInfo);
    case conv::kDocsPicture: {
        conv::DocsPicture v;
        if (s.readPicture(v) != conv::kDocsOk) return false;
        addFixed(f, conv::kDocsPictureLayout, v);
        return s.seekBy(v.dataSize) == conv::kDocsOk;
    }
    case conv::kDocsTableStart: return readAndShow(s, &DocsStream::readTable, f, fixedShown(conv::kDocsTableLayout));
    case conv::kDocsRowStart: return readAndShow(s, &DocsStream::readRow, f, fixedShown(conv::kDocsRowLayout));
    case conv::kDocsCellStart: return readAndShow(s, &DocsStream::readCell, f, fixedShown(conv::kDocsCellLayout));
    case conv::kDocsFieldEnd:
        return readAndShow(s, &DocsStream::readFieldEnd, f, fixedShown(conv::kDocsFieldEndLayout));
    case conv::kDocsListDefinition:
        return readAndShow(s, &DocsStream::readListDefinition, f, fixedShown(conv::kDocsListDefinitionLayout));
    case conv::kDocsListReference:
        return readAndShow(s, &DocsStream::readListReference, f, fixedShown(conv::kDocsListReferenceLayout));
    case conv::kDocsSpecialChar:
        return readAndShow(s, &DocsStream::readSpecialChar, f, fixedShown(conv::kDocsSpecialCharLayout));
    default:
        // A record this system does not use: its size shows at its end.
        item.unknown = true;
        return s.skipRecord() == conv::kDocsOk;
    }
}

void DumpSink::flush(int64_t end) {
    if (!pending_) return;
    Item item = std::move(*pending_);
    pending_.reset();
    Fields f;
    if (!item.described) {
        f.addWord("unreadable");
    } else if (item.type == conv::kDocsText) {
        f.addWord(quoted(item.text));
    } else if (item.format) {
        addCharFormat(f, item.type, *item.format, end - item.offset - 3);
    } else if (item.unknown) {
        f.add("bytes", end - item.offset);
    } else {
        f = item.fields;
    }
    std::fprintf(out_, "%" PRId64 " %d %s%s\n", item.offset, item.type, conv::docsRecordName(uint16_t(item.type)),
                 f.line().c_str());
    lastShown_ = item.offset;
}

void DumpSink::showUnreadable(int type, int64_t offset) {
    if (pending_ && pending_->offset == offset) pending_->described = false;
    flush(offset);
    if (lastShown_ == offset) return;
    pending_.emplace();
    pending_->offset = offset;
    pending_->type = type;
    flush(offset);
}

}  // namespace

int runDump(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    if (args.size() != 1) {
        std::fprintf(err, "usage: docsconv dump FILE.mwd\n");
        return 1;
    }
    const std::string &path = args[0];
    std::unique_ptr<conv::FileStream> file = openInput(path, err);
    if (!file) return 1;
    DumpSink sink(out);
    const int64_t size = file->size();
    // After an item that cannot be read, and after the end-of-document
    // record, a new run goes on behind it.
    while (true) {
        const int64_t start = file->tell();
        conv::DocsReader reader;
        int32_t rc = reader.run(*file, sink);
        if (rc == DumpSink::kResume) {
            file->seek(sink.resumeAt(), conv::ByteStream::kBegin);
            continue;
        }
        int64_t at = file->tell();
        if (rc == conv::DocsReader::kDamaged && !sink.headerShown()) {
            std::fprintf(err, "docsconv: %s: damaged header\n", path.c_str());
            return 1;
        }
        int64_t offset = -1;
        if (rc == conv::DocsReader::kDamaged) offset = reader.damagedAt();
        else if (rc == conv::DocsReader::kOk && sink.unreadAt(at)) offset = at;
        if (offset >= 0 && offset < size) {
            DocsStream s(*file);
            s.seekTo(offset);
            sink.showUnreadable(s.nextToken(), offset);
            if (s.skipRecord() != conv::kDocsOk || s.tell() <= offset) {
                std::fprintf(err, "docsconv: %s: damaged record at offset %" PRId64 "\n", path.c_str(), offset);
                return 1;
            }
            continue;
        }
        sink.flush(std::min(at, size));
        if (rc != conv::DocsReader::kOk && rc != conv::DocsReader::kDamaged) {
            conv::ConversionFailure failure;
            failure.note(conv::FailureCode(rc));
            std::fprintf(err, "docsconv: %s: %s\n", path.c_str(), failure.describe().c_str());
            return 1;
        }
        if (at >= size || at <= start) break;
    }
    return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace docsconv
