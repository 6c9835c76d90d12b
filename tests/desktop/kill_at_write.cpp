// Preloaded into a tool to end it as a crash would, at the Nth call that
// changes a file (write, pwrite, ftruncate, rename), counted from the start
// of the process: PAPYRINE_KILL_AT_WRITE=N. Tests run a command once for
// every N in turn and check what each cut leaves behind.
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

void countCall() {
    static unsigned long calls = 0;
    static const unsigned long killAt = [] {
        const char *text = std::getenv("PAPYRINE_KILL_AT_WRITE");
        return text ? std::strtoul(text, nullptr, 10) : 0ul;
    }();
    if (killAt != 0 && ++calls == killAt) ::kill(::getpid(), SIGKILL);
}

template <typename Fn>
Fn next(const char *name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The build hides symbols by default; these must be seen to interpose.
#define QV_INTERPOSE __attribute__((visibility("default")))

extern "C" {

QV_INTERPOSE ssize_t write(int fd, const void *buffer, size_t size) {
    static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    countCall();
    return real(fd, buffer, size);
}

QV_INTERPOSE ssize_t pwrite(int fd, const void *buffer, size_t size, off_t offset) {
    static auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    countCall();
    return real(fd, buffer, size, offset);
}

QV_INTERPOSE ssize_t pwrite64(int fd, const void *buffer, size_t size, off64_t offset) {
    static auto real = next<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    countCall();
    return real(fd, buffer, size, offset);
}

QV_INTERPOSE int ftruncate(int fd, off_t length) {
    static auto real = next<int (*)(int, off_t)>("ftruncate");
    countCall();
    return real(fd, length);
}

QV_INTERPOSE int ftruncate64(int fd, off64_t length) {
    static auto real = next<int (*)(int, off64_t)>("ftruncate64");
    countCall();
    return real(fd, length);
}

QV_INTERPOSE int rename(const char *from, const char *to) {
    static auto real = next<int (*)(const char *, const char *)>("rename");
    countCall();
    return real(from, to);
}

}  // extern "C"
