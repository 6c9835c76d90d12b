// A small Docs document written with DocsWriter, as the Word reader would
// give it: a bold title, a paragraph of two formats with a line break, a
// table of one row and two cells, a paragraph with a picture, and a
// centred last paragraph of a style of its own.
#pragma once

#include "byte_stream.h"
#include "docs_stream.h"
#include "docs_writer.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace mergetest {

class BytesPicture : public conv::PictureData {
public:
    explicit BytesPicture(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    size_t read(void *buffer, size_t count) override {
        const size_t n = std::min(count, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

inline conv::DocsCharFormat formatOf(uint8_t flags, uint8_t size = 12) {
    conv::DocsCharFormat f;
    f.formatFlags = flags;
    f.fontSize = size;
    return f;
}

inline conv::DocsParagraph centredInStyle(uint16_t style) {
    conv::DocsParagraph p;
    p.alignment = 3;
    p.styleIndex = style;
    return p;
}

// A Docs file of one section holding what `body` writes.
inline std::vector<uint8_t> docsOf(const std::function<void(conv::DocsWriter &)> &body) {
    conv::MemoryStream out;
    conv::DocsStream stream(out);
    conv::DocsWriter w(stream);
    w.header(conv::DocsHeader());
    w.sectionProps(conv::DocsSection(), -1);
    body(w);
    w.sectionEnd();
    w.endOfDocument();
    return out.bytes();
}

inline std::vector<uint8_t> sampleDocs() {
    using namespace conv;
    return docsOf([](DocsWriter &w) {

        w.paragraphProps(DocsParagraph(), -1);
        w.charFormat(formatOf(DocsCharFormat::kBold, 14), -1);
        w.text(u"Report", 6);
        w.paragraphEnd();

        w.paragraphProps(DocsParagraph(), -1);
        w.text(u"Sales rose in the ", 18);
        w.charFormat(formatOf(DocsCharFormat::kItalic), -1);
        w.text(u"spring", 6);
        w.charFormat(DocsCharFormat(), -1);
        w.lineBreak();
        w.text(u"again.", 6);
        w.paragraphEnd();

        w.tableStart(DocsTable{1, 1, 0}, -1);
        w.rowStart(DocsRow{0, 2, 0}, -1);
        for (const std::u16string &cell : {std::u16string(u"North"), std::u16string(u"South")}) {
            w.cellStart(DocsCell{uint8_t(cell == u"North" ? 1 : 2), 0, 0}, -1);
            w.paragraphProps(DocsParagraph(), -1);
            w.text(cell.data(), cell.size());
            w.paragraphEnd();
            w.cellEnd();
        }
        w.rowEnd(DocsRowEnd{0, {100, 100}});
        w.tableEnd();

        w.paragraphProps(DocsParagraph(), -1);
        DocsPicture picture;
        picture.format = DocsPicture::kPng;
        picture.dataSize = 4;
        BytesPicture data({0x89, 'P', 'N', 'G'});
        w.picture(picture, data, -1);
        w.text(u"Figure 1", 8);
        w.paragraphEnd();

        w.paragraphProps(centredInStyle(3), -1);
        w.text(u"The end.", 8);
        w.paragraphEnd();
    });
}

}  // namespace mergetest
