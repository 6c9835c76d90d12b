#include "slides_writeback.h"

#include <system_error>

namespace qvoffice {

using namespace qvimage;

bool slidePlaces(const SlidesFile &file, std::vector<size_t> &places, std::string &why) {
    const size_t count = file.slides.size();
    places.assign(count, 0);
    if (!file.slideOrder) {
        for (size_t p = 0; p < count; ++p) places[p] = p;
        return true;
    }
    const std::vector<uint16_t> &order = *file.slideOrder;
    if (order.size() != count) {
        why = "the slide order names " + std::to_string(order.size()) + " places for " + std::to_string(count) +
              " slides";
        return false;
    }
    std::vector<bool> taken(count, false);
    for (size_t p = 0; p < count; ++p) {
        const size_t place = order[p];
        if (place < 1 || place > count || taken[place - 1]) {
            why = "the slide order gives slide " + std::to_string(p + 1) + " the place " + std::to_string(place) +
                  ", which is " + (place < 1 || place > count ? "no place" : "taken");
            return false;
        }
        taken[place - 1] = true;
        places[p] = place - 1;
    }
    return true;
}

std::vector<WritebackParagraph> paragraphsOf(const SlidesTextShape &shape) {
    std::vector<WritebackParagraph> paragraphs;
    for (const SlidesTextPiece &piece : shape.pieces) {
        if (piece.indentLevel < 0 && !paragraphs.empty()) {
            // A wrapped line of the paragraph before: its text continues it.
            auto &stretches = paragraphs.back().stretches;
            stretches.insert(stretches.end(), piece.stretches.begin(), piece.stretches.end());
            continue;
        }
        WritebackParagraph paragraph;
        paragraph.bullet = piece.bullet;
        paragraph.spaceBefore = piece.spaceBefore;
        paragraph.spaceWithin = piece.spaceWithin;
        paragraph.spaceAfter = piece.spaceAfter;
        paragraph.alignment = piece.alignment;
        paragraph.indentLevel = piece.indentLevel < 0 ? -piece.indentLevel : piece.indentLevel;
        paragraph.stretches = piece.stretches;
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

bool isUntouchedSubstitute(const SlidesTextShape &shape) {
    if (shape.substitute != 1) return false;
    std::string text;
    for (const SlidesTextPiece &piece : shape.pieces)
        for (const SlidesStretch &stretch : piece.stretches) text += stretch.text;
    return text == "  ";
}

bool sameSlideText(const SlidesSlide &handheld, const SlidesSlide &desktop) {
    return handheld.shapes == desktop.shapes && handheld.notes == desktop.notes;
}

namespace {

struct Span {
    size_t begin, end;
};

// The draw:page elements of the document's presentation body, in order.
bool findPages(const std::string &document, std::vector<Span> &pages, std::string &why) {
    static const std::string kOpen = "<draw:page";
    static const std::string kClose = "</draw:page>";
    const size_t body = document.find("<office:presentation");
    const size_t bodyEnd = document.find("</office:presentation>");
    if (body == std::string::npos || bodyEnd == std::string::npos || bodyEnd < body) {
        why = "no presentation body in the flat document";
        return false;
    }
    for (size_t at = document.find(kOpen, body); at != std::string::npos && at < bodyEnd;
         at = document.find(kOpen, at)) {
        const char next = at + kOpen.size() < document.size() ? document[at + kOpen.size()] : '\0';
        if (next != ' ' && next != '>' && next != '/' && next != '\n' && next != '\t' && next != '\r') {
            at += kOpen.size();  // draw:page-thumbnail and the like
            continue;
        }
        const size_t tagEnd = document.find('>', at);
        if (tagEnd == std::string::npos) break;
        size_t end;
        if (document[tagEnd - 1] == '/') {
            end = tagEnd + 1;
        } else {
            const size_t close = document.find(kClose, tagEnd);
            if (close == std::string::npos || close > bodyEnd) {
                why = "a page of the flat document has no end";
                return false;
            }
            end = close + kClose.size();
        }
        pages.push_back({at, end});
        at = end;
    }
    return true;
}

}  // namespace

bool reorderFlatPages(std::string &document, const std::vector<size_t> &pageAt, std::string &why) {
    std::vector<Span> pages;
    if (!findPages(document, pages, why)) return false;
    if (pages.size() != pageAt.size()) {
        why = "the flat document has " + std::to_string(pages.size()) + " pages, not " +
              std::to_string(pageAt.size());
        return false;
    }
    std::vector<bool> used(pages.size(), false);
    for (size_t from : pageAt) {
        if (from >= pages.size() || used[from]) {
            why = "the new page order is no permutation";
            return false;
        }
        used[from] = true;
    }
    std::string out;
    out.reserve(document.size());
    size_t copied = 0;
    for (size_t place = 0; place < pages.size(); ++place) {
        out.append(document, copied, pages[place].begin - copied);
        const Span &page = pages[pageAt[place]];
        out.append(document, page.begin, page.end - page.begin);
        copied = pages[place].end;
    }
    out.append(document, copied, std::string::npos);
    document = std::move(out);
    return true;
}

bool slidesFileFits(const SlidesFile &file, std::string &why) {
    constexpr size_t kMost = 0xffff;
    auto tooMany = [&](size_t count, const std::string &what) {
        if (count <= kMost) return false;
        why = what + " holds " + std::to_string(count) + " records, more than a Slides file can count";
        return true;
    };
    if (tooMany(3 + file.slides.size() + (file.slideOrder ? 1 : 0), "the presentation")) return false;
    for (size_t s = 0; s < file.slides.size(); ++s) {
        const std::string slide = "slide " + std::to_string(s + 1);
        if (tooMany(4 + file.slides[s].shapes.size(), slide)) return false;
        for (const SlidesTextShape &shape : file.slides[s].shapes) {
            if (tooMany(7 + shape.pieces.size(), "a text shape of " + slide)) return false;
            for (const SlidesTextPiece &piece : shape.pieces)
                if (tooMany(4 + 2 * piece.stretches.size(), "a paragraph of " + slide)) return false;
        }
    }
    return true;
}

std::filesystem::path findDesignTemplate(const std::filesystem::path &installation, const std::string &name) {
    namespace fs = std::filesystem;
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::vector<std::string> names = {name};
    if (name.find('.') == std::string::npos) names = {name + ".otp", name + ".pot"};
    std::error_code ec;
    for (fs::recursive_directory_iterator it(installation, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const std::string file = it->path().filename().string();
        for (const std::string &wanted : names)
            if (file == wanted) return it->path();
    }
    return {};
}

}  // namespace qvoffice
