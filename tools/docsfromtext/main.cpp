// docsfromtext OUT.mwd [TEXT.txt]
// Writes a Tarvoc Docs file with one paragraph per line of the UTF-8 text
// (standard input when no text file is named). The first line becomes a
// bold title. Exit 0, or 1 with a message on stderr; a refused text leaves
// an existing OUT.mwd as it was.
#include "byte_stream.h"
#include "docs_model.h"
#include "docs_stream.h"
#include "output_file.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Decodes one line of UTF-8 into UTF-16 with DocsStream's reader. It is true only when every byte
// of the line was consumed, so a stray or cut-off byte refuses the line.
bool decodeUtf8(const std::string &line, std::u16string &out) {
    conv::MemoryStream bytes(line.data(), line.size());
    conv::DocsStream stream(bytes);
    // Room for line.size() units is enough, since UTF-8 never yields more UTF-16 units than it has
    // bytes; the string is then cut to what was read.
    out.assign(line.size() + 1, u'\0');
    size_t consumed = 0;
    out.resize(stream.readUtf8(out.data(), line.size(), line.size(), &consumed));
    return consumed == line.size();
}

// Writes the paragraph properties, then a bold run for the title, then the text unless the line is
// empty, then the paragraph end. The first nonzero code skips the remaining steps and is returned.
int32_t writeParagraph(conv::DocsStream &out, const std::u16string &text, bool title) {
    int32_t rc = out.writeParagraph(conv::DocsParagraph());
    if (rc == 0 && title) {
        conv::DocsCharFormat bold;
        bold.formatFlags |= conv::DocsCharFormat::kBold;
        conv::DocsCharFormatWriter runs;
        rc = runs.writeRun(out, bold);
    }
    if (rc == 0 && !text.empty()) rc = out.writeText(text);
    if (rc == 0) rc = out.writeParagraphEnd();
    return rc;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: docsfromtext OUT.mwd [TEXT.txt]\n");
        return 1;
    }
    std::ifstream file;
    if (argc == 3) {
        file.open(argv[2]);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
    }
    std::istream &in = argc == 3 ? static_cast<std::istream &>(file) : std::cin;

    const std::string outputPath = argv[1];
    // Standard input may be the output file itself, redirected.
    const std::vector<std::string> inputs = {argc == 3 ? argv[2] : "/dev/stdin"};
    if (const auto conflict = tooloutput::outputConflict(outputPath, inputs)) {
        std::fprintf(stderr, "docsfromtext: %s\n", conflict->c_str());
        return 1;
    }
    tooloutput::OutputFile output(outputPath);
    std::string error;
    if (!output.create(error)) {
        std::fprintf(stderr, "docsfromtext: %s\n", error.c_str());
        return 1;
    }
    int32_t rc = 0;
    {
        conv::FileStream target(output.path(), conv::FileStream::kWrite);
        if (!target.isOpen()) {
            std::fprintf(stderr, "cannot write %s\n", outputPath.c_str());
            return 1;
        }
        conv::DocsStream out(target);
        // Header and section open the document; after the loop, writeSectionEnd and then
        // writeEndOfDocument close it.
        rc = out.writeHeader();
        if (rc == 0) rc = out.writeSection(conv::DocsSection());
        std::string line;
        // Only the first line read becomes the title, even when that line is empty.
        bool first = true;
        while (rc == 0 && std::getline(in, line)) {
            // Drops the carriage return of a CRLF line, so such text gives the same paragraphs as
            // LF text.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::u16string text;
            if (!decodeUtf8(line, text)) {
                std::fprintf(stderr, "the text is not UTF-8: %s\n", line.c_str());
                return 1;
            }
            rc = writeParagraph(out, text, first);
            first = false;
        }
        if (rc == 0) rc = out.writeSectionEnd();
        if (rc == 0) rc = out.writeEndOfDocument();
    }
    if (rc != 0) {
        // The failing code from the Docs stream is shown in hex.
        std::fprintf(stderr, "cannot write %s (code 0x%X)\n", outputPath.c_str(), unsigned(rc));
        return 1;
    }
    // Only after every write succeeded does the new file take the place of OUT.mwd.
    if (!output.commit(error)) {
        std::fprintf(stderr, "docsfromtext: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
