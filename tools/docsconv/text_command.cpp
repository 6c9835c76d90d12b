// docsconv text: every paragraph's text followed by a newline; a line break
// also ends a line. Tables come out cell by cell in document order.
#include "commands.h"
#include "input_file.h"
#include "text_output.h"

#include "byte_stream.h"
#include "content_sink.h"
#include "conversion_results.h"
#include "docs_reader.h"

namespace docsconv {

namespace {

// Gathers the document as UTF-8 text while DocsReader pushes content into it. Every callback
// answers 0, except header, whose kProtected for a protected document is what runText looks for in
// the result of reader.run.
class TextSink : public conv::ContentSink {
public:
    int32_t header(const conv::DocsHeader &header) override {
        protected_ = header.isProtected();
        return protected_ ? kProtected : 0;
    }
    int32_t text(const char16_t *chars, size_t count) override {
        appendUtf8(text_, chars, count);
        return 0;
    }
    int32_t paragraphProps(const conv::DocsParagraph &, int64_t) override {
        inParagraph_ = true;
        return 0;
    }
    int32_t paragraphEnd() override {
        inParagraph_ = false;
        text_ += '\n';
        return 0;
    }
    int32_t lineBreak() override {
        // A line break outside an open paragraph adds nothing, so only breaks between
        // paragraphProps and paragraphEnd start a new line.
        if (inParagraph_) text_ += '\n';
        return 0;
    }
    // A special character stands for itself in the text; an optional hyphen
    // and a note reference show nothing.
    int32_t specialChar(const conv::DocsSpecialChar &special, int64_t) override {
        if (special.charClass == conv::DocsSpecialChar::kOptionalHyphen ||
            special.charClass == conv::DocsSpecialChar::kFootnoteReference)
            return 0;
        // A non-breaking hyphen becomes a plain '-'; every other class is written as its own
        // character value.
        char16_t c = special.charClass == conv::DocsSpecialChar::kNonBreakingHyphen ? u'-' : char16_t(special.character);
        appendUtf8(text_, &c, 1);
        return 0;
    }

    // Equals conv::kFailProtected, so runText can tell a protected document apart from the other
    // failure codes of reader.run.
    static constexpr int32_t kProtected = conv::kFailProtected;
    const std::string &result() const { return text_; }

private:
    std::string text_;
    bool protected_ = false;
    bool inParagraph_ = false;
};

}  // namespace

int runText(const std::vector<std::string> &args, std::FILE *out, std::FILE *err) {
    if (args.size() != 1) {
        std::fprintf(err, "usage: docsconv text FILE.mwd\n");
        return 1;
    }
    const std::string &path = args[0];
    std::unique_ptr<conv::FileStream> file = openInput(path, err);
    if (!file) return 1;
    TextSink sink;
    conv::DocsReader reader;
    int32_t rc = reader.run(*file, sink);
    // Checked before the general failure path, so a protected document gets its own message
    // instead of a damage description.
    if (rc == TextSink::kProtected) {
        std::fprintf(err, "docsconv: %s: the document is protected\n", path.c_str());
        return 1;
    }
    if (rc != 0) {
        conv::ConversionFailure failure;
        // Turns the reader's code and the position where it found damage into readable text.
        failure.note(conv::FailureCode(rc), {}, reader.damagedAt());
        std::fprintf(err, "docsconv: %s: damaged Docs file: %s\n", path.c_str(), failure.describe().c_str());
        return 1;
    }
    // Nothing reaches out until the whole document has been read, so a damaged or protected file
    // prints no partial text.
    std::fwrite(sink.result().data(), 1, sink.result().size(), out);
    // A failed flush still gives exit status 1, even though the text was handed to fwrite.
    return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace docsconv
