/*
 * Plans how a handheld's Slides file goes back into the desktop presentation and rewrites the flat
 * document to match. planWriteback drives it. planSlides pairs each record, in presentation order,
 * with a desktop slide by its stored number, and isVersionOf checks by shared words that both
 * sides are one document. Each pair is then compared shape by shape and for notes.
 * pageOrderAfterWriteback yields the page permutation that reorderFlatPages applies to the flat
 * XML. The rest counts records against the 16-bit limit and finds design templates and master
 * pages.
 */
#include "slides_writeback.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>

namespace qvoffice {

using namespace qvimage;

bool planSlides(const SlidesFile &file, size_t desktopCount, std::vector<PlannedSlide> &plan, std::string &why) {
    std::vector<size_t> places;
    if (!slidePlaces(file, places, why)) return false;
    plan.assign(places.size(), {});
    for (size_t record = 0; record < places.size(); ++record) plan[places[record]].record = record;
    std::vector<bool> taken(desktopCount, false);
    for (PlannedSlide &slide : plan) {
        const size_t number = file.slides[slide.record].number;
        if (number < 1 || number > desktopCount || taken[number - 1]) continue;
        taken[number - 1] = true;
        slide.desktopSlide = number - 1;
    }
    return true;
}

// pageAt[place] is the page that ends up in that place, counted in the document after unkept pages
// are gone. Unmatched slides count as pages after all kept ones, in place order. A kept page's
// index is its rank among the kept desktop indices. Example: desktop slides 2, none, 0 give kept
// 0, 2 and pageAt 1, 2, 0.
std::vector<size_t> pageOrderAfterWriteback(const std::vector<PlannedSlide> &plan) {
    std::vector<size_t> kept;
    for (const PlannedSlide &slide : plan)
        if (slide.desktopSlide) kept.push_back(*slide.desktopSlide);
    std::sort(kept.begin(), kept.end());
    std::vector<size_t> pageAt;
    size_t added = kept.size();
    for (const PlannedSlide &slide : plan) {
        if (slide.desktopSlide)
            pageAt.push_back(size_t(std::lower_bound(kept.begin(), kept.end(), *slide.desktopSlide) - kept.begin()));
        else
            pageAt.push_back(added++);
    }
    return pageAt;
}

namespace {

// The words of a slide's text and notes, ASCII letters folded; bytes of
// other scripts are letters.
std::set<std::string> wordsOf(const SlidesSlide &slide) {
    // Every stretch is joined with a space, so neighbouring stretches and shapes never run into
    // one word. An untouched substitute box adds nothing.
    std::string text = slide.notes;
    for (const SlidesTextShape &shape : slide.shapes) {
        if (isUntouchedSubstitute(shape)) continue;
        for (const SlidesTextPiece &piece : shape.pieces)
            for (const SlidesStretch &stretch : piece.stretches) text += " " + stretch.text;
    }
    std::set<std::string> words;
    std::string word;
    // The appended space ends the last word. The set counts each word once, however often it
    // repeats.
    for (const char c : text + " ") {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || std::isalnum(byte)) {
            word += char(std::tolower(byte));
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

// Two versions of one slide share at least half the words of the shorter.
bool sameSlide(const SlidesSlide &a, const SlidesSlide &b) {
    const std::set<std::string> wordsA = wordsOf(a), wordsB = wordsOf(b);
    // Two slides without words match; one without words matches nothing. Example: {a, b, c, d} and
    // {a, b, x} share 2 words, and 2 x 2 >= 3, so they match.
    if (wordsA.empty() || wordsB.empty()) return wordsA.empty() && wordsB.empty();
    size_t shared = 0;
    for (const std::string &word : wordsA) shared += wordsB.count(word);
    return 2 * shared >= std::min(wordsA.size(), wordsB.size());
}

}  // namespace

bool isVersionOf(const SlidesFile &file, const std::vector<PlannedSlide> &plan,
                 const std::vector<SlidesSlide> &desktopSlides) {
    // With nothing on either side it passes. Otherwise one matched pair of like slides is enough.
    if (file.slides.empty() || desktopSlides.empty()) return true;
    return std::any_of(plan.begin(), plan.end(), [&](const PlannedSlide &slide) {
        return slide.desktopSlide && *slide.desktopSlide < desktopSlides.size() &&
               sameSlide(file.slides[slide.record], desktopSlides[*slide.desktopSlide]);
    });
}

bool planWriteback(const SlidesFile &file, const std::vector<SlidesSlide> &desktopSlides, WritebackPlan &plan,
                   std::string &why) {
    plan = {};
    std::vector<PlannedSlide> matched;
    if (!planSlides(file, desktopSlides.size(), matched, why)) return false;
    if (!isVersionOf(file, matched, desktopSlides)) {
        // This is not a failure: the caller gets true with an emptied plan carrying only this
        // flag.
        plan.notThisDocument = true;
        return true;
    }
    std::vector<bool> kept(desktopSlides.size(), false);
    for (const PlannedSlide &planned : matched) {
        WritebackPlan::Slide slide{planned.record, planned.desktopSlide};
        // A record without a desktop slide is a new slide, which always needs a write.
        if (!planned.desktopSlide) {
            plan.writes = true;
        } else {
            const SlidesSlide &record = file.slides[planned.record], &now = desktopSlides[*planned.desktopSlide];
            kept[*planned.desktopSlide] = true;
            // A desktop slide without text reads as the substitute box,
            // which is no shape of its page.
            const bool substitute = std::any_of(now.shapes.begin(), now.shapes.end(),
                                                [](const SlidesTextShape &shape) { return shape.substitute != 0; });
            // changedShapes holds indices of the page's own shapes. These only line up when both
            // sides have as many shapes and no substitute stands in.
            if (record.shapes.size() != now.shapes.size() || (substitute && record.shapes != now.shapes)) {
                slide.replaceAllShapes = true;
            } else {
                for (size_t k = 0; k < record.shapes.size(); ++k)
                    if (record.shapes[k] != now.shapes[k]) slide.changedShapes.push_back(k);
            }
            slide.replaceNotes = record.notes != now.notes;
            plan.writes = plan.writes || slide.replaceAllShapes || !slide.changedShapes.empty() || slide.replaceNotes;
        }
        plan.slides.push_back(std::move(slide));
    }
    // With no handheld slides at all, the first desktop slide is never deleted, so the document
    // keeps a page.
    const bool keepFirst = matched.empty() && !desktopSlides.empty();
    // Listed from the last index down, so deleting in list order leaves the indices still to go
    // unchanged.
    for (size_t d = desktopSlides.size(); d-- > 0;)
        if (!kept[d] && !(keepFirst && d == 0)) plan.deletedSlides.push_back(d);
    plan.pageAt = pageOrderAfterWriteback(matched);
    for (size_t p = 0; p < plan.pageAt.size(); ++p) plan.writes = plan.writes || plan.pageAt[p] != p;
    // A write is also due when pages move or are deleted, and whenever the desktop has no slides.
    plan.writes = plan.writes || !plan.deletedSlides.empty() || desktopSlides.empty();
    return true;
}

std::vector<WritebackParagraph> paragraphsOf(const SlidesTextShape &shape) {
    std::vector<WritebackParagraph> paragraphs;
    for (const SlidesTextPiece &piece : shape.pieces) {
        // A piece with a negative level continues the paragraph before, and its own bullet,
        // spacing and alignment are dropped. Levels 1, -1, 2 make two paragraphs, the first
        // holding the stretches of both pieces. A negative first piece starts a paragraph at its
        // absolute level.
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
    // Only substitute value 1 whose text is still exactly two spaces counts; any change to that
    // text makes it touched.
    if (shape.substitute != 1) return false;
    std::string text;
    for (const SlidesTextPiece &piece : shape.pieces)
        for (const SlidesStretch &stretch : piece.stretches) text += stretch.text;
    return text == "  ";
}

bool sameSlideText(const SlidesSlide &handheld, const SlidesSlide &desktop) {
    // Only shapes and notes are compared; number and layout are not.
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
        // A self-closing page ends at its own '>'. Otherwise it ends at the first closing tag
        // after it, which must lie inside the body.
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
        // Scanning resumes after the page, so nothing inside it is taken for another page.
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
    // Each slot stays where it was in the text and takes the content of page pageAt[place]. The
    // text between slots is copied unchanged. Pages A, B, C with pageAt 1, 2, 0 become B, C, A.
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
    // Every record count must fit in 16 bits. A paragraph counts 4 plus 2 per stretch: 32765
    // stretches give 65534 and fit, while 32766 give 65536 and do not.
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
    // A name with a slash can be no file name, so it finds nothing. Without an extension, both
    // .otp and .pot are tried. The first regular file met in the walk wins, whichever extension it
    // has. Symlinks are skipped, and an error ends the walk.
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

std::vector<std::filesystem::path> designTemplatesUnder(const std::filesystem::path &installation) {
    namespace fs = std::filesystem;
    std::vector<fs::path> templates;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(installation, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        if (it->path().extension() == ".otp") templates.push_back(it->path());
    }
    // Sorted so the list is the same whatever order the walk gives.
    std::sort(templates.begin(), templates.end());
    return templates;
}

namespace {

// The value of an attribute inside one element's tag, XML entities read.
std::optional<std::string> attributeOf(std::string_view tag, std::string_view attribute) {
    // The leading space keeps a longer attribute name ending in the same text from matching.
    const std::string key = " " + std::string(attribute) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t start = at + key.size(), end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    static const std::pair<const char *, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string value;
    // Only the five named XML entities are read; every other byte is copied as it is.
    for (size_t i = start; i < end;) {
        bool replaced = false;
        for (const auto &[entity, character] : kEntities) {
            if (tag.substr(i, std::strlen(entity)) == entity) {
                value += character;
                i += std::strlen(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced) value += tag[i++];
    }
    return value;
}

}  // namespace

bool declaresMasterPage(const std::string &stylesXml, const std::string &name) {
    static const std::string kOpen = "<style:master-page ";
    // Searching again from at + 1 moves on to the next master page. A tag with no '>' ends the
    // search with false.
    for (size_t at = stylesXml.find(kOpen); at != std::string::npos; at = stylesXml.find(kOpen, at + 1)) {
        const size_t end = stylesXml.find('>', at);
        if (end == std::string::npos) return false;
        const std::string_view tag(stylesXml.data() + at, end - at);
        const auto shown = attributeOf(tag, "style:display-name");
        // When a display name is present, it is the only name compared; style:name is used only
        // without one.
        const auto named = shown ? shown : attributeOf(tag, "style:name");
        if (named && *named == name) return true;
    }
    return false;
}

}  // namespace qvoffice
