// The layout of the tagged Docs records, described once: each field's
// sub-id, how its value is stored, the member it fills and its name. The
// record writer, the record reader and docsconv dump all walk these lists,
// so a field is added or changed in one place. A tagged record's body is a
// run of entries: a sub-id alone (a flag, or a code whose value is the
// sub-id's distance from the first), or a sub-id and a big-endian value.
#pragma once

#include "docs_model.h"

#include <array>
#include <cstdint>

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

}  // namespace conv
