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

    // The field's value in a record, widened.
    long long valueIn(const Record &r) const {
        switch (kind) {
        case kU16: return r.*wordField;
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

}  // namespace conv
