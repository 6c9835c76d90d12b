// slidesconv: command-line access to Tarvoc Slides files and pictures.
//   slidesconv dump FILE.qvs                        one line per record
//   slidesconv picture FILE.qvs blank|title|N OUT.bmp   a slide picture as a bitmap
//   slidesconv image IN OUT.bmp [W H [MODE]]        a bitmap or metafile, resampled, as a bitmap
//   slidesconv ppt2qvs IN.ppt OUT.qvs               a presentation as a Slides file (LibreOffice)
//   slidesconv qvs2ppt IN.qvs OUT.ppt [ONTO.ppt]    a Slides file applied back onto a presentation
//   slidesconv office SOURCE DESTINATION FROM TO   the office conversion between two format ids
#include "office_commands.h"
#include "slides_commands.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace {

// Qt's own notices (such as a missing runtime folder) would mix with the
// error text on stderr.
void quietQtMessages(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void printUsage(std::FILE *to) {
    std::fprintf(to,
                 "usage: slidesconv COMMAND ARGUMENTS\n"
                 "  slidesconv dump FILE.qvs\n"
                 "      every record: offset, tag, length and fields; pictures marked compressed or raw\n"
                 "  slidesconv picture FILE.qvs blank|title|N OUT.bmp\n"
                 "      a layout picture or the picture of slide N (from 1) as a Windows bitmap\n"
                 "  slidesconv image IN OUT.bmp [W H [MODE]]\n"
                 "      a bitmap or metafile, resampled to W x H (mode 0, 1 or 2), as a Windows bitmap\n"
                 "  slidesconv ppt2qvs IN.ppt OUT.qvs\n"
                 "      a PowerPoint presentation as a Slides file, through LibreOffice\n"
                 "  slidesconv qvs2ppt IN.qvs OUT.ppt [ONTO.ppt]\n"
                 "      a Slides file applied onto ONTO (or onto OUT when it exists), else a new presentation\n"
                 "  slidesconv office SOURCE DESTINATION FROM TO\n"
                 "      the office conversion between two format ids (spreadsheets, documents)\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    // Drawing metafile text needs the font database of a GUI application;
    // no window is ever shown.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quietQtMessages);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "dump") == 0) return slidesconv::dumpCommand(args, stdout, stderr);
    if (std::strcmp(argv[1], "picture") == 0) return slidesconv::pictureCommand(args, stdout, stderr);
    if (std::strcmp(argv[1], "image") == 0) return slidesconv::imageCommand(args, stdout, stderr);
    if (std::strcmp(argv[1], "ppt2qvs") == 0) return slidesconv::presentationToSlidesCommand(args, stderr);
    if (std::strcmp(argv[1], "qvs2ppt") == 0) return slidesconv::slidesToPresentationCommand(args, stderr);
    if (std::strcmp(argv[1], "office") == 0) return slidesconv::officeCommand(args, stderr);
    std::fprintf(stderr, "slidesconv: unknown command \"%s\"\n", argv[1]);
    printUsage(stderr);
    return 1;
}
