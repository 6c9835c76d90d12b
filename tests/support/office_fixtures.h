// Small files in the formats LibreOffice converts for the plug-in, written
// field by field from the formats' published layouts, for tests and
// benchmarks that must run without the corpus: Lotus 1-2-3 worksheets
// (WKS, WK1, WK3, WK4), a Quattro Pro worksheet (WQ1), a Word Perfect 5 document and
// an HTML page. Each holds the words of kFixtureWords, so a converted file
// shows whether the text came through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

inline const std::vector<std::string> kFixtureWords = {"Apples", "Quinces"};

namespace office_detail {

inline void putLe16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
inline void putLe32(std::vector<uint8_t> &out, uint32_t value) {
    putLe16(out, uint16_t(value));
    putLe16(out, uint16_t(value >> 16));
}

// One worksheet record: type, length, then the body (all little-endian).
inline void putRecord(std::vector<uint8_t> &out, uint16_t type, const std::vector<uint8_t> &body) {
    putLe16(out, type);
    putLe16(out, uint16_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// A cell's head: format byte (0xFF: the sheet default), column, row.
inline std::vector<uint8_t> cellHead(uint16_t column, uint16_t row) {
    std::vector<uint8_t> body{0xFF};
    putLe16(body, column);
    putLe16(body, row);
    return body;
}

inline std::vector<uint8_t> label(uint16_t column, uint16_t row, const std::string &prefix, const std::string &text) {
    std::vector<uint8_t> body = cellHead(column, row);
    body.insert(body.end(), prefix.begin(), prefix.end());
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return body;
}

inline std::vector<uint8_t> integer(uint16_t column, uint16_t row, int16_t value) {
    std::vector<uint8_t> body = cellHead(column, row);
    putLe16(body, uint16_t(value));
    return body;
}

}  // namespace office_detail

// A worksheet of two labelled rows: BOF (0x0000) with the file's version,
// the range in use (0x0006), labels (0x000F), integers (0x000D), EOF (0x0001).
// Lotus 1-2-3: version 0x0404 (WKS), 0x0406 (WK1); Quattro Pro: 0x5120 (WQ1).
inline std::vector<uint8_t> worksheetFile(uint16_t version) {
    using namespace office_detail;
    std::vector<uint8_t> out;
    std::vector<uint8_t> bof;
    putLe16(bof, version);
    putRecord(out, 0x0000, bof);
    std::vector<uint8_t> range;
    for (uint16_t value : {0, 0, 1, 1}) putLe16(range, value);
    putRecord(out, 0x0006, range);
    // A label begins with its alignment prefix ("'" left). LibreOffice's
    // Quattro Pro reader takes two characters before the text.
    const std::string prefix = version == 0x5120 ? "''" : "'";
    for (uint16_t row = 0; row < kFixtureWords.size(); ++row) {
        putRecord(out, 0x000F, label(0, row, prefix, kFixtureWords[row]));
        putRecord(out, 0x000D, integer(1, row, int16_t(42 + row)));
    }
    putRecord(out, 0x0001, {});
    return out;
}

inline std::vector<uint8_t> wksFile() { return worksheetFile(0x0404); }
inline std::vector<uint8_t> wk1File() { return worksheetFile(0x0406); }
inline std::vector<uint8_t> wq1File() { return worksheetFile(0x5120); }

// A Lotus 1-2-3 Release 3 or 4 worksheet: BOF (0x0000, 26 bytes: the
// version, 0x1000 for WK3 and 0x1002 for WK4, subcode 4, the rest left 0),
// labels (0x0016) and small numbers (0x0018, the value shifted left by one),
// each cell addressed by row (16 bits), sheet and column (8 bits each);
// EOF (0x0001).
inline std::vector<uint8_t> release3Worksheet(uint16_t version) {
    using namespace office_detail;
    std::vector<uint8_t> out;
    std::vector<uint8_t> bof;
    putLe16(bof, version);
    putLe16(bof, 4);
    bof.resize(26, 0);
    putRecord(out, 0x0000, bof);
    for (uint16_t row = 0; row < kFixtureWords.size(); ++row) {
        std::vector<uint8_t> labelBody;
        putLe16(labelBody, row);
        labelBody.insert(labelBody.end(), {0, 0});
        labelBody.push_back('\'');
        labelBody.insert(labelBody.end(), kFixtureWords[row].begin(), kFixtureWords[row].end());
        labelBody.push_back(0);
        putRecord(out, 0x0016, labelBody);
        std::vector<uint8_t> numberBody;
        putLe16(numberBody, row);
        numberBody.insert(numberBody.end(), {0, 1});
        putLe16(numberBody, uint16_t((42 + row) << 1));
        putRecord(out, 0x0018, numberBody);
    }
    putRecord(out, 0x0001, {});
    return out;
}

inline std::vector<uint8_t> wk3File() { return release3Worksheet(0x1000); }
inline std::vector<uint8_t> wk4File() { return release3Worksheet(0x1002); }

// A Word Perfect 5 document: the 16-byte prefix (0xFF "WPC", the document's
// offset, product 1, file type 10 = document, version 0.0, not encrypted),
// then the text, each paragraph ended by a hard return (0x0A).
inline std::vector<uint8_t> wordPerfectFile() {
    using namespace office_detail;
    std::vector<uint8_t> out = {0xFF, 'W', 'P', 'C'};
    putLe32(out, 16);
    out.insert(out.end(), {1, 10, 0, 0});
    putLe16(out, 0);  // encryption
    putLe16(out, 0);  // reserved
    for (const std::string &word : kFixtureWords) {
        out.insert(out.end(), word.begin(), word.end());
        out.push_back(0x0A);
    }
    return out;
}

inline std::vector<uint8_t> htmlFile() {
    std::string page = "<!DOCTYPE html>\n<html><head><title>Fruit</title></head><body>\n";
    for (const std::string &word : kFixtureWords) page += "<p>" + word + "</p>\n";
    page += "</body></html>\n";
    return std::vector<uint8_t>(page.begin(), page.end());
}

}  // namespace qvtest
