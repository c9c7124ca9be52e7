#include "platform/served_child.h"

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int CaptureStandardOutput() {
    const int memory = ::memfd_create("answer", MFD_CLOEXEC);
    if (memory < 0) return -1;
    const int real = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (real < 0 || ::dup2(memory, 1) < 0) {
        ::close(memory);
        if (real >= 0) ::close(real);
        return -1;
    }
    ::close(memory);
    return real;
}

bool TakeCapturedOutput(std::vector<uint8_t>& bytes) {
    // The file's size, as the parent of a real import takes it: the child
    // may have placed its answer through a mapping rather than written it.
    struct stat s;
    if (::fstat(1, &s) != 0 || s.st_size < 0) return false;
    bytes.resize(static_cast<size_t>(s.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(1, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return ::ftruncate(1, 0) == 0 && ::lseek(1, 0, SEEK_SET) == 0;
}

void LimitProcessorSeconds(double seconds) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Whole seconds, as the limit of a fresh child: the used part rounded up.
    const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    rlimit time{};
    ::getrlimit(RLIMIT_CPU, &time);
    time.rlim_cur = used + static_cast<rlim_t>(seconds) + 1;
    if (time.rlim_max != RLIM_INFINITY && time.rlim_cur > time.rlim_max) time.rlim_cur = time.rlim_max;
    ::setrlimit(RLIMIT_CPU, &time);
}

uint64_t OwnPeakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss);
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
