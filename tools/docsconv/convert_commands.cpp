// docsconv word2docs and docs2word: convert between Word 97 documents and
// Tarvoc Docs files. On failure the conversion's message and its reason go
// to the error output and an existing output file stays as it was.
#include "commands.h"

#include "conversion_results.h"
#include "docs_to_word.h"
#include "output_file.h"
#include "word_to_docs.h"

namespace docsconv {

namespace {

using Converter = uint32_t (*)(const std::string &source, const std::string &destination,
                               conv::ConversionFailure *failure);

// Exactly two arguments are taken, input then output. The conversion writes to output.path(), and
// only a zero result is committed to args[1]; every other path returns 1 without a commit.
int runConversion(const std::vector<std::string> &args, std::FILE *err, const char *usage, Converter convert) {
    if (args.size() != 2) {
        std::fprintf(err, "usage: docsconv %s\n", usage);
        return 1;
    }
    // A conflict between the output and the input is reported before any output file is created.
    if (const auto conflict = tooloutput::outputConflict(args[1], {args[0]})) {
        std::fprintf(err, "docsconv: %s\n", conflict->c_str());
        return 1;
    }
    tooloutput::OutputFile output(args[1]);
    std::string error;
    if (!output.create(error)) {
        std::fprintf(err, "docsconv: %s\n", error.c_str());
        return 1;
    }
    conv::ConversionFailure failure;
    uint32_t result = convert(args[0], output.path(), &failure);
    if (result == 0) {
        if (output.commit(error)) return 0;
        std::fprintf(err, "docsconv: %s\n", error.c_str());
        return 1;
    }
    // Open and create failures get their own message naming the path; any other result prints its
    // result text and the failure's recorded reason.
    if (result == conv::kResultCannotOpenSource)
        std::fprintf(err, "docsconv: cannot open %s\n", args[0].c_str());
    else if (result == conv::kResultCannotCreateDestination)
        std::fprintf(err, "docsconv: cannot create %s\n", args[1].c_str());
    else
        std::fprintf(err, "%s: %s\n", conv::resultText(result), failure.describe().c_str());
    return 1;
}

}  // namespace

// The standard output argument is not used; only errors are printed.
int runWord2Docs(const std::vector<std::string> &args, std::FILE *, std::FILE *err) {
    return runConversion(args, err, "word2docs IN.doc OUT.mwd", conv::convertWordToDocs);
}

int runDocs2Word(const std::vector<std::string> &args, std::FILE *, std::FILE *err) {
    return runConversion(args, err, "docs2word IN.mwd OUT.doc", conv::convertDocsToWord);
}

}  // namespace docsconv
