// The layouts of the Docs records, described once, for the record writer,
// the record reader and docsconv dump, so that a field is added or changed
// in one place.
//
// Tagged records (section, paragraph): each field's sub-id, how its value is
// stored, the member it fills and its name. The body is a run of entries: a
// sub-id alone (a flag, or a code whose value is the sub-id's distance from
// the first), or a sub-id and a big-endian value.
//
// Fixed records (picture, table, row, cell, field start and end, lists,
// special character, colours, character format): the fields in the order
// they are stored, each big-endian with its width, member, display name and
// whether it is written, shown or present.
#pragma once

#include "docs_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace conv {

template <class Record>
struct DocsTaggedField {
    enum Kind : uint8_t {
        kU8,    // sub-id, u8
        kU16,   // sub-id, u16
        kI16,   // sub-id, u16 read as signed
        kFlag,  // the sub-id alone sets it
        kCode,  // sub-ids subId .. subId + codes - 1 stand for values 0 ..
    };
    uint8_t subId;
    Kind kind;
    const char *name;
    uint8_t Record::*byteField = nullptr;   // kU8, kCode
    uint16_t Record::*wordField = nullptr;  // kU16
    bool Record::*flagField = nullptr;      // kFlag
    uint8_t codes = 0;                      // kCode
    int16_t Record::*signedField = nullptr; // kI16
    // Written even at its default (when present).
    bool always = false;
    // Whether the record carries the field at all (none: always).
    bool (*present)(const Record &) = nullptr;
    // A flag that reading the field clears.
    bool Record::*clearedByRead = nullptr;

    bool isIn(const Record &r) const { return present == nullptr || present(r); }
    // Whether a writer writes the field of r (d holds the defaults).
    bool isWritten(const Record &r, const Record &d) const {
        return isIn(r) && (always || valueIn(r) != valueIn(d));
    }
    // Whether a dump shows it: a field always written when it is there,
    // any other when it differs from its default.
    bool isShown(const Record &r, const Record &d) const {
        return always ? isIn(r) : valueIn(r) != valueIn(d);
    }
    // The last sub-id that stands for this field.
    uint8_t lastSubId() const { return kind == kCode ? uint8_t(subId + codes - 1) : subId; }

    // The field's value in a record, widened.
    long long valueIn(const Record &r) const {
        switch (kind) {
        case kU16: return r.*wordField;
        case kI16: return r.*signedField;
        case kFlag: return r.*flagField ? 1 : 0;
        default: return r.*byteField;
        }
    }
};

template <class Record>
constexpr DocsTaggedField<Record> taggedU8(uint8_t subId, const char *name, uint8_t Record::*field) {
    return {subId, DocsTaggedField<Record>::kU8, name, field, nullptr, nullptr, 0};
}
template <class Record>
constexpr DocsTaggedField<Record> taggedI16(uint8_t subId, const char *name, int16_t Record::*field) {
    DocsTaggedField<Record> f{subId, DocsTaggedField<Record>::kI16, name};
    f.signedField = field;
    return f;
}
template <class Record>
constexpr DocsTaggedField<Record> taggedU16(uint8_t subId, const char *name, uint16_t Record::*field) {
    return {subId, DocsTaggedField<Record>::kU16, name, nullptr, field, nullptr, 0};
}
template <class Record>
constexpr DocsTaggedField<Record> taggedFlag(uint8_t subId, const char *name, bool Record::*field) {
    return {subId, DocsTaggedField<Record>::kFlag, name, nullptr, nullptr, field, 0};
}
template <class Record>
constexpr DocsTaggedField<Record> taggedCode(uint8_t subId, uint8_t codes, const char *name, uint8_t Record::*field) {
    return {subId, DocsTaggedField<Record>::kCode, name, field, nullptr, nullptr, codes};
}

// Section (record 13): a field is written when it differs from its default.
inline constexpr std::array<DocsTaggedField<DocsSection>, 21> kDocsSectionLayout = {{
    taggedU8(1, "columns", &DocsSection::columns),
    taggedU16(2, "columnSpacing", &DocsSection::columnSpacing),
    taggedFlag(3, "lineBetween", &DocsSection::lineBetween),
    taggedU16(4, "pageWidth", &DocsSection::pageWidth),
    taggedU16(5, "pageHeight", &DocsSection::pageHeight),
    taggedU16(6, "leftMargin", &DocsSection::leftMargin),
    taggedU16(7, "rightMargin", &DocsSection::rightMargin),
    taggedU16(8, "topMargin", &DocsSection::topMargin),
    taggedU16(9, "bottomMargin", &DocsSection::bottomMargin),
    taggedU16(10, "gutter", &DocsSection::gutter),
    taggedFlag(11, "landscape", &DocsSection::landscape),
    taggedU16(12, "headerDistance", &DocsSection::headerDistance),
    taggedU16(13, "footerDistance", &DocsSection::footerDistance),
    taggedU16(14, "pageNumberStart", &DocsSection::pageNumberStart),
    taggedFlag(15, "sectionFlag15", &DocsSection::sectionFlag15),
    taggedU16(16, "sectionValue16", &DocsSection::sectionValue16),
    taggedU16(17, "sectionValue17", &DocsSection::sectionValue17),
    taggedCode(18, 5, "sectionKind", &DocsSection::sectionKind),
    taggedCode(23, 4, "verticalAlign", &DocsSection::verticalAlign),
    taggedU8(28, "breakCode", &DocsSection::breakCode),
    taggedU16(29, "paperCode", &DocsSection::paperCode),
}};

// Paragraph (record 14): sub-id 1 resets the properties read so far. The
// alignment is always written; the record carries either the old byte 12
// or the line spacing.
inline constexpr std::array<DocsTaggedField<DocsParagraph>, 10> kDocsParagraphLayout = [] {
    using F = DocsTaggedField<DocsParagraph>;
    F alignment = taggedCode(3, 4, "alignment", &DocsParagraph::alignment);
    alignment.always = true;
    F byte12 = taggedU8(12, "paragraphByte12", &DocsParagraph::paragraphByte12);
    byte12.always = true;
    byte12.present = [](const DocsParagraph &p) { return !p.useLineSpacing; };
    byte12.clearedByRead = &DocsParagraph::useLineSpacing;
    F lineSpacing = taggedI16(14, "lineSpacing", &DocsParagraph::lineSpacing);
    lineSpacing.present = [](const DocsParagraph &p) { return p.useLineSpacing; };
    return std::array<F, 10>{{
        taggedU8(2, "paragraphByte2", &DocsParagraph::paragraphByte2),
        alignment,
        taggedI16(7, "firstLineIndent", &DocsParagraph::firstLineIndent),
        taggedI16(8, "leftIndent", &DocsParagraph::leftIndent),
        taggedI16(9, "rightIndent", &DocsParagraph::rightIndent),
        taggedU16(10, "spaceBefore", &DocsParagraph::spaceBefore),
        taggedU16(11, "spaceAfter", &DocsParagraph::spaceAfter),
        byte12,
        lineSpacing,
        taggedU16(15, "styleIndex", &DocsParagraph::styleIndex),
    }};
}();

// --- fixed records --------------------------------------------------------

template <class Record>
struct DocsFixedField {
    enum Kind : uint8_t {
        kU8,
        kU16,
        kU32,
        kU8Levels,   // one u8 per list level
        kU16Levels,  // one u16 per list level
    };
    using Levels8 = std::array<uint8_t, DocsListDefinition::kLevels>;
    using Levels16 = std::array<uint16_t, DocsListDefinition::kLevels>;

    const char *name;
    Kind kind;
    uint8_t Record::*byteField = nullptr;
    uint16_t Record::*wordField = nullptr;
    uint32_t Record::*longField = nullptr;
    Levels8 Record::*byteLevels = nullptr;
    Levels16 Record::*wordLevels = nullptr;
    // Writers write it; a record written ends before the first field that is not.
    bool written = true;
    // Written as the default record's value, whatever the record holds.
    bool writtenAsDefault = false;
    // The dump shows it, in hexadecimal when hex.
    bool shown = true;
    bool hex = false;
    // Whether the record carries the field at all (none: always).
    bool (*present)(const Record &) = nullptr;
    // A flag that reading the field sets.
    bool Record::*setByRead = nullptr;

    bool isIn(const Record &r) const { return present == nullptr || present(r); }
    size_t width() const {
        switch (kind) {
        case kU8: return 1;
        case kU16: return 2;
        case kU32: return 4;
        case kU8Levels: return DocsListDefinition::kLevels;
        case kU16Levels: return 2 * DocsListDefinition::kLevels;
        }
        return 0;
    }
    // The value of a single-valued field, widened.
    long long valueIn(const Record &r) const {
        switch (kind) {
        case kU8: return r.*byteField;
        case kU16: return r.*wordField;
        case kU32: return r.*longField;
        default: return 0;
        }
    }
};

template <class Record>
constexpr DocsFixedField<Record> fixedU8(const char *name, uint8_t Record::*field) {
    DocsFixedField<Record> f{name, DocsFixedField<Record>::kU8};
    f.byteField = field;
    return f;
}
template <class Record>
constexpr DocsFixedField<Record> fixedU16(const char *name, uint16_t Record::*field) {
    DocsFixedField<Record> f{name, DocsFixedField<Record>::kU16};
    f.wordField = field;
    return f;
}
template <class Record>
constexpr DocsFixedField<Record> fixedU32(const char *name, uint32_t Record::*field) {
    DocsFixedField<Record> f{name, DocsFixedField<Record>::kU32};
    f.longField = field;
    return f;
}
// A field readers take when it is there but writers leave out.
template <class Field>
constexpr Field readOnly(Field f) {
    f.written = false;
    f.shown = false;
    return f;
}
template <class Field>
constexpr Field hidden(Field f) {
    f.shown = false;
    return f;
}

template <class Record, size_t N>
struct DocsFixedLayout {
    enum Fit : uint8_t {
        kExact,    // the body holds every present field and nothing more
        kAtLeast,  // every present field is there; the caller reads the rest
        kLeading,  // fields are read while they fit; missing ones keep their defaults
    };
    uint16_t type;
    bool longLength;  // the length is a u16 counting itself, else a u8 counting itself
    Fit fit;
    std::array<DocsFixedField<Record>, N> fields;

    size_t lengthSize() const { return longLength ? 2 : 1; }
    // Where a field lies in the body (the fields before it all present).
    template <class Member>
    size_t offsetOf(Member Record::*member) const {
        size_t at = 0;
        for (const auto &f : fields) {
            if (matches(f, member)) return at;
            at += f.width();
        }
        return at;
    }

private:
    template <class Member>
    static bool matches(const DocsFixedField<Record> &f, Member Record::*member) {
        if constexpr (std::is_same_v<Member, uint8_t>) return f.byteField == member;
        else if constexpr (std::is_same_v<Member, uint16_t>) return f.wordField == member;
        else if constexpr (std::is_same_v<Member, uint32_t>) return f.longField == member;
        else return false;
    }
};

// Picture (record 22): the format byte only in the record of a picture the
// handheld shows; readers take a reserved byte and the scales behind it.
inline constexpr DocsFixedLayout<DocsPicture, 12> kDocsPictureLayout = [] {
    using F = DocsFixedField<DocsPicture>;
    F format = fixedU8("format", &DocsPicture::format);
    format.present = [](const DocsPicture &p) { return p.hasFormat; };
    format.setByRead = &DocsPicture::hasFormat;
    return DocsFixedLayout<DocsPicture, 12>{kDocsPicture, false, DocsFixedLayout<DocsPicture, 12>::kLeading, {{
        fixedU8("depth", &DocsPicture::depth),
        fixedU8("version", &DocsPicture::version),
        fixedU32("dataSize", &DocsPicture::dataSize),
        fixedU16("pixelWidth", &DocsPicture::pixelWidth),
        fixedU16("pixelHeight", &DocsPicture::pixelHeight),
        fixedU16("displayWidth", &DocsPicture::displayWidth),
        fixedU16("displayHeight", &DocsPicture::displayHeight),
        hidden(fixedU8("nibbles", &DocsPicture::nibbles)),
        format,
        readOnly(fixedU8("reserved", &DocsPicture::reserved)),
        readOnly(fixedU16("horizontalScale", &DocsPicture::horizontalScale)),
        readOnly(fixedU16("verticalScale", &DocsPicture::verticalScale)),
    }}};
}();

// Table start (record 23): the reserved byte is always written as 0.
inline constexpr DocsFixedLayout<DocsTable, 3> kDocsTableLayout = [] {
    auto reserved = hidden(fixedU8("reserved", &DocsTable::reserved));
    reserved.writtenAsDefault = true;
    return DocsFixedLayout<DocsTable, 3>{kDocsTableStart, false, DocsFixedLayout<DocsTable, 3>::kLeading, {{
        fixedU8("serial", &DocsTable::serial),
        fixedU16("rowCount", &DocsTable::rowCount),
        reserved,
    }}};
}();

// Row start (record 30).
inline constexpr DocsFixedLayout<DocsRow, 3> kDocsRowLayout{kDocsRowStart, false,
                                                            DocsFixedLayout<DocsRow, 3>::kLeading, {{
    fixedU16("rowIndex", &DocsRow::rowIndex),
    fixedU8("cellCount", &DocsRow::cellCount),
    fixedU16("leftOffset", &DocsRow::leftOffset),
}}};

// Cell start (record 31).
inline constexpr DocsFixedLayout<DocsCell, 3> kDocsCellLayout{kDocsCellStart, false,
                                                              DocsFixedLayout<DocsCell, 3>::kLeading, {{
    fixedU8("cellNumber", &DocsCell::cellNumber),
    fixedU16("width", &DocsCell::width),
    readOnly(fixedU8("reserved", &DocsCell::reserved)),
}}};

// Field end (record 34).
inline constexpr DocsFixedLayout<DocsFieldEnd, 1> kDocsFieldEndLayout{kDocsFieldEnd, false,
                                                                      DocsFixedLayout<DocsFieldEnd, 1>::kExact, {{
    fixedU32("id", &DocsFieldEnd::id),
}}};

// List reference (record 38).
inline constexpr DocsFixedLayout<DocsListReference, 2> kDocsListReferenceLayout{
    kDocsListReference, false, DocsFixedLayout<DocsListReference, 2>::kExact, {{
        fixedU32("listId", &DocsListReference::listId),
        fixedU8("level", &DocsListReference::level),
    }}};

// List definition (record 37): a format and a start value for each level.
inline constexpr DocsFixedLayout<DocsListDefinition, 4> kDocsListDefinitionLayout = [] {
    using F = DocsFixedField<DocsListDefinition>;
    F formats{"formats", F::kU8Levels};
    formats.byteLevels = &DocsListDefinition::formats;
    F starts{"starts", F::kU16Levels};
    starts.wordLevels = &DocsListDefinition::startValues;
    return DocsFixedLayout<DocsListDefinition, 4>{kDocsListDefinition, false,
                                                  DocsFixedLayout<DocsListDefinition, 4>::kExact, {{
        fixedU32("listId", &DocsListDefinition::listId),
        fixedU8("multilevel", &DocsListDefinition::multilevel),
        formats,
        starts,
    }}};
}();

// Special character (record 39): a long record whose fields may end early.
inline constexpr DocsFixedLayout<DocsSpecialChar, 3> kDocsSpecialCharLayout{
    kDocsSpecialChar, true, DocsFixedLayout<DocsSpecialChar, 3>::kLeading, {{
        fixedU8("class", &DocsSpecialChar::charClass),
        fixedU16("character", &DocsSpecialChar::character),
        fixedU8("specialFlag", &DocsSpecialChar::specialFlag),
    }}};

// Field start (record 6): a long record; a field carries four more values
// than a bookmark or a hyperlink. Its text fills the rest.
inline constexpr DocsFixedLayout<DocsFieldStart, 6> kDocsFieldStartLayout = [] {
    using F = DocsFixedField<DocsFieldStart>;
    auto fieldOnly = [](F f) {
        f.present = [](const DocsFieldStart &r) { return r.kind == DocsFieldStart::kField; };
        return f;
    };
    return DocsFixedLayout<DocsFieldStart, 6>{kDocsFieldStart, true, DocsFixedLayout<DocsFieldStart, 6>::kAtLeast, {{
        fixedU8("kind", &DocsFieldStart::kind),
        fixedU32("id", &DocsFieldStart::id),
        fieldOnly(fixedU8("fieldType", &DocsFieldStart::fieldType)),
        fieldOnly(fixedU32("pictureLocation", &DocsFieldStart::pictureLocation)),
        fieldOnly(fixedU8("objectFlag", &DocsFieldStart::objectFlag)),
        fieldOnly(fixedU8("oleObjectFlag", &DocsFieldStart::oleObjectFlag)),
    }}};
}();

// Text colour and highlight (records 2 and 3).
inline constexpr DocsFixedLayout<DocsColor, 3> kDocsColorLayout{kDocsTextColor, false,
                                                                DocsFixedLayout<DocsColor, 3>::kExact, {{
    fixedU8("red", &DocsColor::red),
    fixedU8("green", &DocsColor::green),
    fixedU8("blue", &DocsColor::blue),
}}};

// Character format (record 5): the flags, then the size, then the font name
// in the rest; a record may stop after the flags or the size.
inline constexpr DocsFixedLayout<DocsCharFormat, 2> kDocsCharFormatLayout{
    kDocsCharFormat, false, DocsFixedLayout<DocsCharFormat, 2>::kLeading, {{
        [] {
            auto flags = fixedU8("flags", &DocsCharFormat::formatFlags);
            flags.hex = true;
            return flags;
        }(),
        fixedU8("size", &DocsCharFormat::fontSize),
    }}};

}  // namespace conv
