/*
 * Draws a HandheldPage into a square image kScreenSide pixels wide. A picture is scaled to fit and
 * centred; text is laid out paragraph by paragraph in small, unantialiased fonts until the bottom
 * of the screen is reached. A Nothing page gives a null QImage.
 */
#include "handheld_screen.h"

#include <QPainter>
#include <QTextLayout>

namespace preview {

namespace {

constexpr int kMargin = 2;
constexpr int kStandardPixels = 10;   // the handheld's standard font: 11-pixel lines
constexpr int kLargePixels = 13;      // its large font

// Pixel sizes with full hinting and no antialiasing give the hard-edged look of a handheld screen.
QFont handheldFont(bool bold, bool large) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(large ? kLargePixels : kStandardPixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Maps the PageParagraph alignment codes; unknown values fall back to left.
Qt::Alignment alignmentOf(uint8_t docsAlignment) {
    switch (docsAlignment) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignJustify;
    case 3: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// Lays out one paragraph from y on; answers the y below it.
int drawParagraph(QPainter &painter, const PageParagraph &paragraph, int y) {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const PageRun &run : paragraph.runs) {
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        // Newlines from line breaks become Unicode line separators, so QTextLayout breaks the line
        // inside one paragraph.
        text += QString::fromUtf8(run.text).replace(QLatin1Char('\n'), QChar::LineSeparator);
        range.length = int(text.size()) - range.start;
        range.format.setFont(handheldFont(run.bold, run.large));
        formats << range;
    }
    QTextLayout layout(text, handheldFont(false, false));
    layout.setFormats(formats);
    QTextOption option(alignmentOf(paragraph.alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Lines wrap at the screen width minus both margins.
    const int width = kScreenSide - 2 * kMargin;
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        // Stops creating lines once one passes the screen bottom; that last line is still kept and
        // drawn, and the painter's clip cuts it.
        if (y + height > kScreenSide) break;
    }
    layout.endLayout();
    // An empty paragraph still takes up one standard line of height.
    if (text.isEmpty()) height = QFontMetrics(handheldFont(false, false)).height();
    layout.draw(&painter, QPointF(kMargin, y));
    // Rounds the fractional layout height to whole pixels.
    return y + int(height + 0.5);
}

}  // namespace

QImage drawHandheldScreen(const HandheldPage &page) {
    if (page.kind == HandheldPage::Kind::Nothing) return {};
    QImage screen(kScreenSide, kScreenSide, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    if (page.kind == HandheldPage::Kind::Picture) {
        // A stride of width * 3 matches the tightly packed rgb rows; this QImage wraps page.rgb's
        // memory directly, and scaled() produces a separate image.
        const QImage picture(page.rgb.data(), int(page.width), int(page.height), int(page.width) * 3,
                             QImage::Format_RGB888);
        // FastTransformation keeps hard pixel edges rather than smoothing them.
        const QImage fitted = picture.scaled(kScreenSide, kScreenSide, Qt::KeepAspectRatio, Qt::FastTransformation);
        painter.drawImage((kScreenSide - fitted.width()) / 2, (kScreenSide - fitted.height()) / 2, fitted);
        return screen;
    }
    painter.setPen(Qt::black);
    // The clip keeps a partly fitting last line inside the screen.
    painter.setClipRect(0, 0, kScreenSide, kScreenSide);
    int y = kMargin;
    for (const PageParagraph &paragraph : page.paragraphs) {
        // Paragraphs that would start at or below the bottom are not laid out.
        if (y >= kScreenSide) break;
        y = drawParagraph(painter, paragraph, y);
    }
    return screen;
}

}  // namespace preview
