// The Word reader over the shared corpus: every file converts or fails
// with the result it should; the text of every converted file equals what
// antiword extracts from the same file (after the same normalisation); and
// pictures arrive as the records they should.
#include "word_fixture.h"

#include "corpus_dir.h"
#include "libreoffice_text.h"

#include "byte_order.h"
#include "conversion_results.h"
#include "docs_reader.h"
#include "word_to_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Files that are refused, with the message they are refused with.
const std::map<std::string, std::string> kRefused = {
    // Word 6 and Word 95 documents have no table stream.
    {"52117.doc", "Bad or not supported file format"},
    {"57843.doc", "Bad or not supported file format"},
    {"Bug51944.doc", "Bad or not supported file format"},
    {"TestInvertedClassID.doc", "Bad or not supported file format"},
    {"TestMickey.doc", "Bad or not supported file format"},
    {"Word6.doc", "Bad or not supported file format"},
    {"Word6_sections2.doc", "Bad or not supported file format"},
    {"Word95.doc", "Bad or not supported file format"},
    {"cn.orthodox.www_divenbog_APRIL_30-APRIL.DOC", "Bad or not supported file format"},
    {"password_password_cryptoapi.doc", "Bad parameters for conversion"},
    {"multimedia.doc", "Bad or not supported file format"},        // empty
    {"word2.doc", "Bad or not supported file format"},             // not a compound file
    {"TestRobert_Flaherty.doc", "Bad or not supported file format"},  // a workbook
    // Damaged copies.
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-5074346559012864.doc", "Bad or not supported file format"},
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-5418937293340672.doc", "Bad or not supported file format"},
};

// Converted files whose text is not compared with antiword's, and why.
const std::map<std::string, std::string> kTextDifferences = {
    {"Bug33519.doc", "antiword leaves out table rows that the piece table holds"},
    {"Bug48075.doc", "antiword drops a letter where a paragraph starts without listed properties"},
    {"Bug41898.doc", "its only text lies in text boxes, which antiword appends after the main text"},
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-4951943183990784.doc",
     "a damaged copy whose piece table antiword reads differently"},
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-5050208641482752.doc", "antiword refuses the damaged copy"},
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-6610789829836800.doc", "antiword refuses the damaged copy"},
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-5440721166139392.doc",
     "antiword refuses the damaged copy (a table past its stream is left out, its text converts)"},
    {"47950_upper.doc", "antiword looks its streams up by exact name and refuses the file; LibreOffice reads it"},
    {"ca.kwsymphony.www_education_School_Concert_Seat_Booking_Form_2011-12.doc",
     "its text boxes follow their anchors; antiword appends them after the main text"},
    {"test-fields.doc", "its text box follows its anchor; antiword appends it after the main text"},
    {"saved-by-table.doc", "its text boxes follow their anchors; antiword appends them after the main text"},
    {"clusterfuzz-testcase-minimized-POIHWPFFuzzer-4892412469968896.doc",
     "a damaged copy with a stray field mark, which is dropped; antiword refuses it"},
    {"53446.doc", "antiword shows a deleted table's text, which LibreOffice also marks deleted"},
    {"Bug52032_3.doc", "antiword shows text of a tracked deletion, which LibreOffice also marks deleted"},
};
// antiword refuses documents whose text stream is below its minimum size.
const std::set<std::string> kTooSmallForAntiword = {
    "Bug44431.doc", "Bug45269.doc", "TestNon4ByteBoundary.doc", "WithArtShapes.doc", "documentProperties.doc",
    "endingnote.doc", "footnote.doc", "hyperlink.doc", "lists-margins.doc", "page-break-before.doc",
    "page-break.doc", "pageref.doc", "testRangeDelete.doc", "testRangeInsertion.doc", "testRangeReplacement.doc",
};

std::vector<fs::path> corpusFiles(const fs::path &corpus) {
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(corpus))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

fs::path outputFolder() {
    fs::path dir = fs::temp_directory_path() / ("qv_word_corpus_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

std::vector<uint8_t> readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using lotest::decode;
using lotest::quoted;
using lotest::run;

// Both texts lose white space, table bars and control characters and are
// compared without case (Word's capitals formatting changes only the look).
std::u32string normalise(const std::string &utf8) {
    std::u32string out;
    for (char32_t c : decode(utf8)) {
        if (c <= 0x20 || c == 0x7C || c == 0xA0 || c == 0x2002 || c == 0x2003 || c == 0x2005) continue;
        if (c < 0x80 && c >= 'A' && c <= 'Z') c += 32;
        else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) c += 32;
        else if (c >= 0x400 && c <= 0x40F) c += 80;
        out.push_back(c);
    }
    return out;
}

// antiword's DocBook output as plain text: the chapter only, without
// footnote bodies, the notes and text boxes it appends after a rule,
// markup, picture marks and endnote marks.
std::string antiwordText(const std::string &xml) {
    size_t start = xml.find("<chapter>");
    std::string s = start == std::string::npos ? std::string() : xml.substr(start + 9);
    for (size_t at; (at = s.find("<footnote>")) != std::string::npos;) {
        size_t close = s.find("</footnote>", at);
        s.replace(at, close == std::string::npos ? std::string::npos : close + 11 - at, " ");
    }
    size_t rule = s.find("-----------------------");
    if (rule != std::string::npos) s.resize(rule);

    static const char *const kInline[] = {"emphasis", "superscript", "subscript", "literal", "ulink"};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            size_t close = s.find('>', i);
            if (close == std::string::npos) break;
            std::string name = s.substr(i + 1, close - i - 1);
            if (!name.empty() && name[0] == '/') name.erase(0, 1);
            name = name.substr(0, name.find_first_of(" /"));
            bool inlineTag = std::any_of(std::begin(kInline), std::end(kInline), [&](const char *t) { return name == t; });
            if (!inlineTag) out += ' ';
            i = close + 1;
        } else if (s[i] == '[') {
            size_t close = s.find(']', i);
            std::string inside = close == std::string::npos ? std::string() : s.substr(i + 1, close - i - 1);
            bool mark = inside == "pic" ||
                        (!inside.empty() && inside.find_first_not_of("ivx") == std::string::npos);
            if (mark) {
                out += ' ';
                i = close + 1;
            } else {
                out += s[i++];
            }
        } else {
            out += s[i++];
        }
    }
    const std::pair<std::string, std::string> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto &[from, to] : entities)
        for (size_t at = 0; (at = out.find(from, at)) != std::string::npos; at += to.size()) out.replace(at, from.size(), to);
    return out;
}

// Equal, where a symbol-font character of ours (U+F000 to U+F0FF) stands
// for whatever single character antiword made of it.
bool sameText(const std::u32string &ours, const std::u32string &theirs, size_t &at) {
    size_t i = 0;
    for (; i < ours.size() && i < theirs.size(); ++i)
        if (ours[i] != theirs[i] && !(ours[i] >= 0xF000 && ours[i] <= 0xF0FF)) break;
    at = i;
    return i == ours.size() && i == theirs.size();
}

std::string excerpt(const std::u32string &s, size_t at) {
    std::string out;
    for (size_t i = at > 20 ? at - 20 : 0; i < s.size() && i < at + 40; ++i) {
        char32_t c = s[i];
        if (c < 0x80) out += char(c);
        else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return out;
}

}  // namespace

TEST(WordCorpus, EveryFileConvertsOrFailsWithItsResult) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    fs::path out = outputFolder();
    int converted = 0;
    for (const fs::path &file : corpusFiles(corpus)) {
        std::string name = file.filename().string();
        fs::path target = out / (name + ".mwd");
        uint32_t result = conv::convertWordToDocs(file.string(), target.string());
        auto refused = kRefused.find(name);
        if (refused != kRefused.end()) {
            EXPECT_STREQ(conv::resultText(result), refused->second.c_str()) << name;
            continue;
        }
        EXPECT_EQ(result, 0u) << name << ": " << conv::resultText(result);
        if (result != 0) continue;
        ++converted;
        // The Docs file reads back whole, ending with its end record.
        std::vector<std::string> events = wordtest::docsEvents(readFile(target));
        ASSERT_FALSE(events.empty()) << name;
        EXPECT_EQ(events.back(), "27") << name;
        EXPECT_EQ(std::count(events.begin(), events.end(), "damaged"), 0) << name;
        // Every record stands where the Docs grammar expects it.
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string &e) { return e.rfind("other:", 0) == 0; }), 0)
            << name;
        EXPECT_EQ(std::count(events.begin(), events.end(), "14"), std::count(events.begin(), events.end(), "9"))
            << name;
    }
    EXPECT_GT(converted, 90);
    fs::remove_all(out);
}

TEST(WordCorpus, TextEqualsWhatAntiwordExtracts) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    std::string version;
    ASSERT_TRUE(run("antiword -h 2>&1 | grep -q Version", version))
        << "antiword (Debian package antiword) is needed for this test";
    fs::path docsconv = fs::path(QV_BIN_DIR) / "docsconv";
    ASSERT_TRUE(fs::exists(docsconv));
    fs::path out = outputFolder();
    int compared = 0;
    for (const fs::path &file : corpusFiles(corpus)) {
        std::string name = file.filename().string();
        if (kRefused.count(name) || kTextDifferences.count(name) || kTooSmallForAntiword.count(name)) continue;
        fs::path target = out / "text.mwd";
        ASSERT_EQ(conv::convertWordToDocs(file.string(), target.string()), 0u) << name;
        std::string ours, theirs;
        ASSERT_TRUE(run(quoted(docsconv) + " text " + quoted(target), ours)) << name;
        // Hidden text stays in the Docs text, so antiword shows it too;
        // tracked deletions are left out by both.
        ASSERT_TRUE(run("antiword -s -x db " + quoted(file) + " 2>/dev/null", theirs)) << name;
        std::u32string a = normalise(ours), b = normalise(antiwordText(theirs));
        size_t at = 0;
        EXPECT_TRUE(sameText(a, b, at)) << name << " differs at " << at << "\n  ours:     " << excerpt(a, at)
                                        << "\n  antiword: " << excerpt(b, at);
        ++compared;
    }
    EXPECT_GT(compared, 70);
    fs::remove_all(out);
}

namespace {

struct PictureSeen {
    conv::DocsPicture record;
    std::vector<uint8_t> head;  // the first bytes of its data (up to 256)
};

class PictureSink : public conv::ContentSink {
public:
    std::vector<PictureSeen> pictures;
    int32_t picture(const conv::DocsPicture &p, conv::PictureData &data, int64_t) override {
        PictureSeen seen{p, {}};
        seen.head.resize(std::min<size_t>(p.dataSize, 256));
        seen.head.resize(data.read(seen.head.data(), seen.head.size()));
        pictures.push_back(seen);
        return 0;
    }
};

std::vector<PictureSeen> picturesOf(const fs::path &corpus, const std::string &name) {
    fs::path target = outputFolder() / (name + ".mwd");
    EXPECT_EQ(conv::convertWordToDocs((corpus / name).string(), target.string()), 0u) << name;
    conv::FileStream in(target.string(), conv::FileStream::kRead);
    PictureSink sink;
    conv::DocsReader reader;
    EXPECT_EQ(reader.run(in, sink), 0);
    fs::remove_all(target.parent_path());
    return sink.pictures;
}

// The image inside a picture's data: the prefix gives its offset.
std::vector<uint8_t> imageStart(const PictureSeen &p) {
    if (p.head.size() < 8) return {};
    size_t offset = 8 + qv::loadBE32(p.head.data());
    if (offset >= p.head.size()) return {};
    return std::vector<uint8_t>(p.head.begin() + long(offset), p.head.end());
}

}  // namespace

TEST(WordCorpus, InlineJpegAndPngPicturesCarryTheirWordPictureRegion) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    std::vector<PictureSeen> pics = picturesOf(corpus, "two_images.doc");
    ASSERT_EQ(pics.size(), 2u);
    std::set<int> formats;
    for (const PictureSeen &p : pics) {
        formats.insert(p.record.format);
        EXPECT_EQ(p.record.pixelWidth, 20);
        EXPECT_EQ(p.record.displayWidth, 400);
        uint32_t imageOffset = qv::loadBE32(p.head.data());
        // The region starts with the picture's PICF: its lcb is the data size less the prefix.
        EXPECT_EQ(qv::loadLE32(p.head.data() + 8), p.record.dataSize - 8);
        EXPECT_GT(imageOffset, 68u);
    }
    EXPECT_EQ(formats, (std::set<int>{conv::DocsPicture::kJpeg, conv::DocsPicture::kPng}));
}

TEST(WordCorpus, FloatingPicturesCarryTheBareImage) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    std::vector<PictureSeen> pics = picturesOf(corpus, "FloatingPictures.doc");
    int bare = 0;
    for (const PictureSeen &p : pics) {
        // Inline ones carry their Word picture region (and an offset into it).
        if (p.record.format == conv::DocsPicture::kWordPicture || qv::loadBE32(p.head.data()) != 0) continue;
        ++bare;
        EXPECT_EQ(p.record.format, conv::DocsPicture::kPng);
        std::vector<uint8_t> image = imageStart(p);
        ASSERT_GE(image.size(), 4u);
        EXPECT_EQ(image[1], 'P');
        EXPECT_EQ(qv::loadBE32(p.head.data() + 4), p.record.dataSize - 8);
    }
    EXPECT_EQ(bare, 4);
}

TEST(WordCorpus, OtherPicturesTravelAsWordPictures) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    std::vector<PictureSeen> pics = picturesOf(corpus, "vector_image.doc");
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0].record.format, conv::DocsPicture::kWordPicture);
    EXPECT_EQ(pics[0].record.displayWidth, 1);
    EXPECT_EQ(qv::loadBE32(pics[0].head.data() + 4), pics[0].record.dataSize - 8);
}

TEST(WordCorpus, FloatingMetafilesTravelAsWordPictures) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    // Two floating JPEGs and three floating metafiles, none left without data.
    std::vector<PictureSeen> pics =
        picturesOf(corpus, "ca.kwsymphony.www_education_School_Concert_Seat_Booking_Form_2011-12.doc");
    ASSERT_EQ(pics.size(), 5u);
    int wrapped = 0;
    for (const PictureSeen &p : pics) {
        EXPECT_GT(p.record.dataSize, 0u);
        if (p.record.format != conv::DocsPicture::kWordPicture) continue;
        ++wrapped;
        ASSERT_GE(p.head.size(), 8u + 68 + 48);
        const uint8_t *picf = p.head.data() + 8;
        // A PICF sized as the anchor, then a picture frame shape.
        EXPECT_EQ(qv::loadLE32(picf), p.record.dataSize - 8);
        EXPECT_EQ(qv::loadLE16(picf + 6), 100);
        EXPECT_GT(qv::loadLE16(picf + 28), 0);
        EXPECT_EQ(qv::loadLE16(picf + 68 + 2), 0xF004);
        EXPECT_EQ(qv::loadLE16(picf + 68 + 10), 0xF00A);
        EXPECT_EQ(qv::loadLE16(picf + 68 + 40), 0xF007);
    }
    EXPECT_EQ(wrapped, 3);
}

TEST(WordCorpus, EmbeddedObjectsShowTheirStoredPicture) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    // Two equation objects whose pictures Word keeps as metafiles in their
    // storages, besides three inline pictures.
    std::vector<PictureSeen> pics = picturesOf(corpus, "20-Force-on-a-current-S00.doc");
    ASSERT_EQ(pics.size(), 5u);
    int objects = 0;
    for (const PictureSeen &p : pics) {
        // Ours: a picture frame shape, then the store entry holding a WMF BLIP.
        const uint8_t *picf = p.head.data() + 8;
        const uint8_t *blip = picf + 68 + 38 + 44;
        if (p.head.size() < 8u + 68 + 38 + 44 + 16 + 34 + 2 || qv::loadLE16(picf + 68 + 38 + 2) != 0xF007 ||
            qv::loadLE16(blip + 2) != 0xF01B)
            continue;
        ++objects;
        EXPECT_EQ(qv::loadLE32(picf), p.record.dataSize - 8);
        EXPECT_GT(qv::loadLE16(picf + 28), 0);
        EXPECT_EQ(blip[24 + 32], 0x00);  // deflated
        EXPECT_EQ(blip[58], 0x78);       // as a zlib stream
    }
    EXPECT_EQ(objects, 2);
}

TEST(WordCorpus, TextBoxesOfAGroupFollowTheirAnchor) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    // Two text boxes grouped in one shape, anchored in the only paragraph.
    fs::path target = outputFolder() / "boxes.mwd";
    ASSERT_EQ(conv::convertWordToDocs((corpus / "Bug41898.doc").string(), target.string()), 0u);
    std::u32string text = lotest::docsText(readFile(target));
    fs::remove_all(target.parent_path());
    EXPECT_NE(text.find(lotest::normalise(lotest::decode("This is a line of text."))), std::u32string::npos);
    EXPECT_NE(text.find(lotest::normalise(lotest::decode("すれはテキスト行です。"))), std::u32string::npos);
}

TEST(WordCorpus, FieldsInTextBoxesKeepTheirType) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    // 9 equation objects in the main text and 18 in text boxes, whose field
    // types come from the text boxes' own field table.
    struct FieldSink : conv::ContentSink {
        std::map<int, int> types;
        int32_t fieldStart(const conv::DocsFieldStart &f, int64_t) override {
            if (f.kind == conv::DocsFieldStart::kField) ++types[f.fieldType];
            return 0;
        }
    } sink;
    fs::path target = outputFolder() / "fields.mwd";
    ASSERT_EQ(conv::convertWordToDocs((corpus / "Bug50936_1.doc").string(), target.string()), 0u);
    conv::FileStream in(target.string(), conv::FileStream::kRead);
    conv::DocsReader reader;
    EXPECT_EQ(reader.run(in, sink), 0);
    fs::remove_all(target.parent_path());
    EXPECT_EQ(sink.types, (std::map<int, int>{{58, 27}}));
}

TEST(WordCorpus, ListParagraphsReferToTheirListDefinitions) {
    QV_CORPUS_OR_SKIP(corpus, "word");
    fs::path target = outputFolder() / "list.mwd";
    ASSERT_EQ(conv::convertWordToDocs((corpus / "simple-list.doc").string(), target.string()), 0u);
    std::vector<std::string> events = wordtest::docsEvents(readFile(target));
    fs::remove_all(target.parent_path());
    // Three numbered items, each paragraph start followed by its reference.
    int references = 0;
    for (size_t i = 1; i < events.size(); ++i)
        if (events[i].rfind("38:", 0) == 0) {
            ++references;
            EXPECT_EQ(events[i - 1], "14");
            EXPECT_EQ(events[i], "38:0:0");
        }
    EXPECT_EQ(references, 3);
}
