// One LibreOffice for one run of qvoffice: soffice.bin started on a fresh
// profile inside the run's private folder, in qvoffice's process group and
// dying with it, listening on a pipe no other run uses, and reached over
// UNO. A new profile's first start ends with 81 and is started again.
// Stopping asks LibreOffice to terminate and kills it after 10 seconds.
// The serve mode keeps one instance for many conversions and starts it
// again when it is no longer there. What LibreOffice prints goes to a file
// of the run, not to qvoffice's own output.
#pragma once

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qvoffice {

class OfficeInstance {
public:
    explicit OfficeInstance(std::filesystem::path runFolder);
    ~OfficeInstance();
    OfficeInstance(const OfficeInstance &) = delete;
    OfficeInstance &operator=(const OfficeInstance &) = delete;

    // Starts LibreOffice and connects within 30 seconds; false with the
    // reason when it is missing, does not start or cannot be reached.
    bool start(std::string &why);
    // Terminates LibreOffice (killed when it has not ended within 10
    // seconds). Also done by the destructor.
    void stop();
    // Started, still there and still answering; one that ended or stopped
    // answering is cleaned up, so that start() may be called again.
    bool running();

    const css::uno::Reference<css::uno::XComponentContext> &context() const { return remote_; }
    const css::uno::Reference<css::frame::XDesktop2> &desktop() const { return desktop_; }

private:
    bool launch(std::string &why);
    bool connect(std::chrono::steady_clock::time_point deadline, std::string &why);
    // Kills LibreOffice and whatever it started, and waits for it.
    void abandon();
    // After LibreOffice ended, however: removes the pipe sockets it left.
    void removeSockets();
    // The socket of the pipe LibreOffice accepts on, in /tmp.
    std::filesystem::path acceptSocket() const;
    // Where LibreOffice's standard output and error go: a file of the run.
    std::filesystem::path outputFile() const;
    // The last line LibreOffice wrote there, shortened; "" when none.
    std::string lastOutputLine() const;

    std::filesystem::path runFolder_;
    std::filesystem::path programFolder_;
    std::string pipeName_;
    pid_t office_ = 0;
    std::vector<std::filesystem::path> sockets_;  // bound by LibreOffice once reached
    css::uno::Reference<css::uno::XComponentContext> local_;
    css::uno::Reference<css::uno::XComponentContext> remote_;
    css::uno::Reference<css::frame::XDesktop2> desktop_;
};

// LibreOffice's program folder (where soffice.bin lies): found through
// "soffice" on the PATH, else the Debian location; empty when neither is
// there.
std::filesystem::path officeProgramFolder();

}  // namespace qvoffice
