/*
 * Provides three commands that check their arguments and then give intoOutput a lambda that
 * performs one conversion into a path intoOutput chooses. intoOutput refuses an output that
 * clashes with an input, creates the output file, optionally seeds it with a base file, runs the
 * conversion and commits. Any failure along that path writes one line to `err` and answers 1. The
 * plug-in converters report through a QVDP_Error, which describe turns into that line; the office
 * conversion reports a reason string of its own.
 */
#include "office_commands.h"

#include "error_record.h"
#include "office_converters.h"
#include "output_file.h"
#include "status_codes.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace slidesconv {

namespace fs = std::filesystem;

namespace {

// Prints the text with a newline and answers 1, so a command can `return failure(...)` in one
// step.
int failure(std::FILE *err, const std::string &text) {
    std::fprintf(err, "%s\n", text.c_str());
    return 1;
}

// The whole text must be a decimal number that fits int32_t and is not negative: "6" gives 6, "6x"
// fails because parsing stops early, "-1" parses but is refused, and "" fails.
bool parseFormat(const std::string &text, int32_t &format) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), format);
    return ec == std::errc() && end == text.data() + text.size() && format >= 0;
}

// The converter's failure as a line: the file and why, from its error record.
std::string describe(const QVDP_Error &e, const std::string &converted, const std::string &onto = {}) {
    // When the code is kNotFromThisDocument, the line names the base file. For converted "a.qvs",
    // onto "b.ppt" and no reason, it reads "a.qvs does not come from b.ppt".
    const std::string why = qv::reasonFor(e, converted);
    if (e.code == qv::kNotFromThisDocument)
        return converted + " does not come from " + onto + (why.empty() ? "" : " (" + why + ")");
    return "cannot convert " + qv::fileWithReason(converted, why);
}

// Runs `convert` into a temporary file beside the output, which replaces
// the output when it succeeded; `base`, when given, is copied into the
// temporary file first.
template <typename Convert>
int intoOutput(const std::string &output, const std::vector<std::string> &inputs, const std::string &base,
               std::FILE *err, Convert convert) {
    // The clash is checked before anything is created, so a refused output is left untouched.
    if (auto conflict = tooloutput::outputConflict(output, inputs)) return failure(err, *conflict);
    tooloutput::OutputFile file(output);
    std::string error;
    if (!file.create(error)) return failure(err, error);
    std::error_code ec;
    // overwrite_existing lets the copy replace whatever create left at file.path(). A failed copy
    // is reported as an unreadable base.
    if (!base.empty() && !fs::copy_file(base, file.path(), fs::copy_options::overwrite_existing, ec))
        return failure(err, "cannot read " + base);
    if (!convert(file.path(), error)) return failure(err, error);
    if (!file.commit(error)) return failure(err, error);
    return 0;
}

}  // namespace

int presentationToSlidesCommand(const std::vector<std::string> &args, std::FILE *err) {
    // Exactly an input presentation and an output Slides file.
    if (args.size() != 2) return failure(err, "usage: slidesconv ppt2qvs PRESENTATION.ppt OUT.qvs");
    return intoOutput(args[1], {args[0]}, {}, err, [&](const std::string &into, std::string &error) {
        QVDP_Error e{};
        // Only the Written outcome counts as success; every other outcome is described from the
        // error record.
        if (qvplugin::convertPresentationToSlides(&e, args[0], into, args[0]) == qvplugin::OfficeOutcome::Written)
            return true;
        error = describe(e, args[0]);
        return false;
    });
}

int slidesToPresentationCommand(const std::vector<std::string> &args, std::FILE *err) {
    if (args.size() != 2 && args.size() != 3)
        return failure(err, "usage: slidesconv qvs2ppt FILE.qvs OUT.ppt [ONTO.ppt]");
    std::error_code ec;
    // Applied onto ONTO, else onto the output when it holds a presentation.
    std::string base = args.size() == 3 ? args[2] : std::string();
    // Without ONTO, an existing non-empty output becomes the base. With `qvs2ppt a.qvs out.ppt`
    // and a 40 KB out.ppt, out.ppt is copied into the new file, converted onto, and replaced on
    // commit; a missing or empty out.ppt gives no base.
    if (base.empty() && fs::is_regular_file(args[1], ec) && fs::file_size(args[1], ec) > 0) base = args[1];
    std::vector<std::string> inputs = {args[0]};
    // ONTO counts as an input, so the output cannot be ONTO. An output used as its own base is not
    // listed, since replacing it is intended.
    if (args.size() == 3) inputs.push_back(args[2]);
    return intoOutput(args[1], inputs, base, err, [&](const std::string &into, std::string &error) {
        QVDP_Error e{};
        if (qvplugin::convertSlidesToPresentation(&e, args[0], into, args[0]) == qvplugin::OfficeOutcome::Written)
            return true;
        // The base is passed so that a not-from-this-document failure names the presentation the
        // file was applied onto.
        error = describe(e, args[0], base);
        return false;
    });
}

int officeCommand(const std::vector<std::string> &args, std::FILE *err) {
    int32_t from = 0, to = 0;
    // Both format ids are parsed before any file is touched.
    if (args.size() != 4 || !parseFormat(args[2], from) || !parseFormat(args[3], to))
        return failure(err, "usage: slidesconv office SOURCE DESTINATION FROM TO");
    return intoOutput(args[1], {args[0]}, {}, err, [&](const std::string &into, std::string &error) {
        std::string why;
        if (qvplugin::runOfficeConversion(args[0], into, from, to, &why)) return true;
        // The ids are quoted as typed, so "007" stays "007" in the message.
        error = "LibreOffice did not convert " + args[0] + " from format " + args[2] + " to format " + args[3] +
                (why.empty() ? "" : " (" + why + ")");
        return false;
    });
}

}  // namespace slidesconv
