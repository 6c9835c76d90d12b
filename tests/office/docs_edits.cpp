#include "docs_edits.h"

#include "byte_stream.h"
#include "docs_reader.h"
#include "docs_writer.h"

namespace mergetest {

namespace {

using namespace conv;

// Counts what the edit needs to know before it is made.
class Counter : public ContentSink {
public:
    size_t sections = 0;
    int32_t sectionEnd() override {
        ++sections;
        return 0;
    }
};

class Editor : public ContentSink {
public:
    Editor(DocsWriter &writer, DocsEdit edit, size_t paragraph, std::u16string text, size_t sections)
        : w_(writer), edit_(edit), target_(paragraph), text_(std::move(text)), sections_(sections) {}

    int32_t header(const DocsHeader &h) override { return w_.header(h); }
    int32_t docInfo(const DocsDocInfo &i, int64_t o) override { return w_.docInfo(i, o); }
    int32_t pageSetup(const DocsPageSetup &s, int64_t o) override { return w_.pageSetup(s, o); }
    int32_t endOfDocument() override { return w_.endOfDocument(); }
    int32_t sectionProps(const DocsSection &s, int64_t o) override { return w_.sectionProps(s, o); }
    int32_t sectionEnd() override {
        if (edit_ == DocsEdit::Append && ++sectionsSeen_ == sections_) {
            w_.paragraphProps(lastBody_, -1);
            w_.charFormat(lastFormat_, -1);
            w_.text(text_.data(), text_.size());
            w_.paragraphEnd();
        }
        return w_.sectionEnd();
    }
    int32_t paragraphProps(const DocsParagraph &p, int64_t o) override {
        ++count_;
        inTarget_ = count_ == target_ && edit_ != DocsEdit::Append;
        if (depth_ == 0) lastBody_ = p;
        textDone_ = false;
        return drop() ? 0 : w_.paragraphProps(p, o);
    }
    int32_t paragraphEnd() override {
        if (inTarget_ && edit_ == DocsEdit::Replace && !textDone_) w_.text(text_.data(), text_.size());
        const bool dropped = drop();
        inTarget_ = false;
        return dropped ? 0 : w_.paragraphEnd();
    }
    int32_t text(const char16_t *chars, size_t n) override {
        if (inTarget_) {
            if (edit_ == DocsEdit::Replace && !textDone_) w_.text(text_.data(), text_.size());
            textDone_ = true;
            return 0;
        }
        return w_.text(chars, n);
    }
    int32_t charFormat(const DocsCharFormat &f, int64_t o) override {
        if (depth_ == 0) lastFormat_ = f;
        if (inTarget_ && textDone_) return 0;
        return drop() ? 0 : w_.charFormat(f, o);
    }
    int32_t specialChar(const DocsSpecialChar &s, int64_t o) override { return drop() ? 0 : w_.specialChar(s, o); }
    int32_t picture(const DocsPicture &p, PictureData &d, int64_t o) override { return drop() ? 0 : w_.picture(p, d, o); }
    int32_t tableStart(const DocsTable &t, int64_t o) override {
        ++depth_;
        return w_.tableStart(t, o);
    }
    int32_t rowStart(const DocsRow &r, int64_t o) override { return w_.rowStart(r, o); }
    int32_t rowEnd(const DocsRowEnd &e) override { return w_.rowEnd(e); }
    int32_t cellStart(const DocsCell &c, int64_t o) override { return w_.cellStart(c, o); }
    int32_t cellEnd() override { return w_.cellEnd(); }
    int32_t tableEnd() override {
        --depth_;
        return w_.tableEnd();
    }
    int32_t listDefinition(const DocsListDefinition &l, int64_t o) override { return w_.listDefinition(l, o); }
    int32_t listReference(const DocsListReference &r, int64_t o) override { return drop() ? 0 : w_.listReference(r, o); }
    int32_t fieldStart(const DocsFieldStart &f, int64_t o) override { return drop() ? 0 : w_.fieldStart(f, o); }
    int32_t fieldEnd(const DocsFieldEnd &f, int64_t o) override { return drop() ? 0 : w_.fieldEnd(f, o); }
    int32_t pageBreak() override { return drop() ? 0 : w_.pageBreak(); }
    int32_t lineBreak() override { return drop() ? 0 : w_.lineBreak(); }
    int32_t columnBreak() override { return drop() ? 0 : w_.columnBreak(); }

private:
    bool drop() const { return inTarget_ && edit_ == DocsEdit::Remove; }

    DocsWriter &w_;
    DocsEdit edit_;
    size_t target_;
    std::u16string text_;
    size_t sections_, sectionsSeen_ = 0, count_ = 0;
    int depth_ = 0;
    bool inTarget_ = false, textDone_ = false;
    DocsParagraph lastBody_;
    DocsCharFormat lastFormat_;
};

}  // namespace

bool editDocsFile(const std::filesystem::path &in, const std::filesystem::path &out, DocsEdit edit, size_t paragraph,
                  const std::u16string &text, std::string &why) {
    Counter counter;
    {
        FileStream source(in.string(), FileStream::kRead);
        DocsReader reader;
        if (!source.isOpen() || reader.run(source, counter) != 0) {
            why = "cannot read " + in.string();
            return false;
        }
    }
    FileStream source(in.string(), FileStream::kRead);
    FileStream target(out.string(), FileStream::kWrite);
    if (!target.isOpen()) {
        why = "cannot write " + out.string();
        return false;
    }
    DocsStream stream(target);
    DocsWriter writer(stream);
    Editor editor(writer, edit, paragraph, text, counter.sections);
    DocsReader reader;
    if (reader.run(source, editor) != 0) {
        why = "cannot edit " + in.string();
        return false;
    }
    return true;
}

}  // namespace mergetest
