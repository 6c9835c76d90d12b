/*
 * Turns a PowerPoint 97 presentation into a Slides file by driving LibreOffice over a working copy
 * in the run folder. runPresentationToSlides copies the source, makes sure a Qt GUI application
 * exists for drawing metafile text, starts LibreOffice if needed, then checks the filter and the
 * detected type before loading the copy editable. Two layout pictures are made first, each on a
 * temporary extra slide. Then each slide's text shapes are read into records and removed, so
 * pictureOf exports only what remains. The last picture's dimensions carry over to slides that
 * draw nothing, and the finished file is checked, written and delivered.
 */
#include "presentation_import.h"

#include "office_instance.h"
#include "office_protocol.h"
#include "presentation_text.h"
#include "presentation_values.h"
#include "slide_picture.h"
#include "slides_writeback.h"
#include "uno_support.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/XExporter.hpp>
#include <com/sun/star/document/XFilter.hpp>
#include <com/sun/star/drawing/XMasterPageTarget.hpp>

#include <QGuiApplication>

#include <cstdlib>

namespace qvoffice {

namespace fs = std::filesystem;
using namespace css;
using namespace qvimage;
using rtl::OUString;

namespace {

// Installed as Qt's message handler: every message except a fatal one is dropped, and a fatal one
// is printed to standard error as local 8-bit text.
void quietQtMessages(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Drawing metafile text needs the font database of a GUI application; the
// offscreen platform shows nothing. Made once and kept for the life of the
// process (a serving qvoffice runs many commands); never destroyed, as Qt
// must not be torn down among the exit handlers.
void ensureGuiApplication() {
    // The static pointer makes every later call return at once, so one application serves every
    // command of the process.
    static QGuiApplication *application = nullptr;
    if (application) return;
    // A platform already chosen in the environment is kept; only when none is set is the offscreen
    // one used.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quietQtMessages);
    // argc and argv are static because QGuiApplication requires them to stay valid for its whole
    // life.
    static int argc = 1;
    static char name[] = "qvoffice";
    static char *argv[] = {name, nullptr};
    application = new QGuiApplication(argc, argv);
}

// The page as a Windows metafile in `file`, drawn into a slide picture;
// nullopt when LibreOffice wrote nothing drawable.
std::optional<SlidesPicture> pictureOf(const uno::Reference<uno::XComponentContext> &context,
                                       const uno::Reference<drawing::XDrawPage> &page, const fs::path &file) {
    // The export filter takes the page itself as its source document, so only that page is
    // written, in the WMF media type.
    const uno::Reference<document::XExporter> exporter(service(context, "com.sun.star.drawing.GraphicExportFilter"),
                                                       uno::UNO_QUERY_THROW);
    exporter->setSourceDocument(uno::Reference<lang::XComponent>(page, uno::UNO_QUERY_THROW));
    const uno::Reference<document::XFilter> filter(exporter, uno::UNO_QUERY_THROW);
    filter->filter(properties({property("URL", uno::Any(fileUrl(file))),
                               property("MediaType", uno::Any(OUString("image/x-wmf")))}));
    // The metafile is read back into a picture and then deleted whether or not it could be read; a
    // failed removal is ignored.
    std::optional<SlidesPicture> picture = makeSlidePicture(file.string());
    std::error_code ec;
    fs::remove(file, ec);
    return picture;
}

// The picture of a slide of the first slide's master with this layout,
// added at the end for the picture and removed again.
std::vector<uint8_t> layoutPicture(const uno::Reference<uno::XComponentContext> &context,
                                   const uno::Reference<drawing::XDrawPages> &pages, sal_Int16 autoLayout,
                                   const fs::path &file, SlidesPicture &made) {
    // Page 0 must exist, since it supplies the master; the caller inserts a page into an empty
    // document before calling.
    const sal_Int32 count = pages->getCount();
    const uno::Reference<drawing::XDrawPage> added = pages->insertNewByIndex(count - 1);
    const uno::Reference<drawing::XMasterPageTarget> first(pages->getByIndex(0), uno::UNO_QUERY_THROW);
    uno::Reference<drawing::XMasterPageTarget>(added, uno::UNO_QUERY_THROW)->setMasterPage(first->getMasterPage());
    uno::Reference<beans::XPropertySet>(added, uno::UNO_QUERY_THROW)
        ->setPropertyValue("Layout", uno::Any(autoLayout));
    std::optional<SlidesPicture> picture = pictureOf(context, added, file);
    // The temporary page is removed before any return, so the slide count seen by the caller's
    // loop is unchanged.
    pages->remove(added);
    // With nothing drawable the result is empty and `made` keeps its earlier dimensions.
    if (!picture) return {};
    made = *picture;
    return picture->data;
}

}  // namespace

int runPresentationToSlides(const fs::path &runFolder, OfficeInstance &office, const fs::path &presentation,
                            const fs::path &slides, PhaseTimes &times, std::string &why) {
    fs::path copy;
    // LibreOffice only ever opens the copy; the source presentation is not written.
    if (!copyIntoRun(runFolder, presentation, "source.ppt", copy, why)) return kExitFailed;
    const fs::path work = copy.parent_path();
    // The GUI application is made before LibreOffice starts and before any picture is drawn.
    ensureGuiApplication();
    Stopwatch clock;
    if (!office.running() && !office.start(why)) return kExitUnavailable;
    times.start = clock.lap();

    const fs::path written = work / "converted.qvs";
    try {
        const auto &context = office.context();
        if (!hasFilter(context, kPowerPointFilter)) {
            why = "this LibreOffice lacks the PowerPoint filter (Impress)";
            return kExitUnavailable;
        }
        // The detected type picks the import filter; any type outside the three PowerPoint 97 ones
        // is refused, with the recognised type, if any, in `why`.
        const std::string type = detectedType(context, copy);
        const char *filter = powerPointImportFilter(type);
        if (!filter) {
            why = presentation.string() + " is not a PowerPoint presentation" +
                  (type.empty() ? std::string(" (not recognised)") : " (recognised as " + type + ")");
            return kExitFailed;
        }
        // Not read-only: text shapes are removed from the working copy
        // before each slide's picture; the copy is never stored.
        ScopedDocument document(loadDocument(context, kPresentationService, filter, copy, false));
        if (!document.is()) {
            why = "LibreOffice could not load " + presentation.string();
            return kExitFailed;
        }
        times.load = clock.lap();

        const uno::Reference<drawing::XDrawPages> pages = pagesOf(document);
        // An empty presentation gets one slide, which layoutPicture needs for its master and the
        // loop then turns into one record.
        if (pages->getCount() == 0) pages->insertNewByIndex(0);
        SlidesFile file;
        file.templateName = templateNameOf(pages);
        const fs::path metafile = work / "slide.wmf";
        SlidesPicture last;  // the dimensions a slide without a picture repeats
        last.width = kSlidePictureWidth, last.height = kSlidePictureHeight;
        // Both layout pictures are made before the slides, so a first slide without a picture
        // repeats the title picture's dimensions if there was one, else the blank one's, else the
        // default size.
        file.blankPicture = layoutPicture(context, pages, kAutoLayoutNone, metafile, last);
        file.titlePicture = layoutPicture(context, pages, kAutoLayoutTitle, metafile, last);

        for (sal_Int32 i = 0; i < pages->getCount(); ++i) {
            const uno::Reference<drawing::XDrawPage> page = pageAt(pages, i);
            std::vector<uno::Reference<drawing::XShape>> textShapes;
            // Slide numbers count from 1 and saturate: the 70000th slide is numbered 65535, as is
            // every slide from the 65535th on.
            SlidesSlide slide = readSlideText(page, uint16_t(std::min<sal_Int32>(i + 1, 65535)), &textShapes);
            // The shapes turned into records are removed from the working copy, so the picture
            // shows only what the records do not carry.
            for (const auto &shape : textShapes) page->remove(shape);
            std::optional<SlidesPicture> picture;
            // A page left with only empty placeholders, or with no shapes at all, is not exported.
            if (drawsSomething(page)) picture = pictureOf(context, page, metafile);
            if (picture) {
                last = *picture;
                slide.picture = std::move(*picture);
            } else {
                // No picture data, only the dimensions of the last picture made.
                slide.picture = {last.height, last.width, last.bitsPerPixel, {}};
            }
            file.slides.push_back(std::move(slide));
        }
        // The document is closed before the file is checked and written; any UNO exception up to
        // here becomes kExitFailed with its message.
        document.close();
        times.exportStep = clock.lap();
        if (!slidesFileFits(file, why) || !writeSlidesFile(written.string(), file, why)) return kExitFailed;
    } catch (const uno::Exception &e) {
        why = "LibreOffice failed: " + utf8(e.Message);
        return kExitFailed;
    }
    // The written file is moved into the destination outside the try, after LibreOffice is done
    // with the document.
    return deliverResult(clock, times, written, slides, why);
}

}  // namespace qvoffice
