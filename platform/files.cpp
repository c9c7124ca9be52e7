/*
 * Opens a regular file within a size bound and then reads pieces of it at chosen offsets; the
 * caller owns the descriptor between the calls and gives it back through CloseFile. Each read
 * carries its own offset, so the descriptor's file position is neither used nor moved.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int OpenRegularFile(const std::string& path, uint64_t maxBytes, uint64_t& size, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = errno == ENOENT || errno == ENOTDIR ? "not found" : std::string("cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        reason = std::string("cannot be measured: ") + std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        reason = "a directory, not a file";
    else if (!S_ISREG(st.st_mode))
        reason = "not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        reason = "too large (" + std::to_string(st.st_size) + " bytes, more than " + std::to_string(maxBytes) + ")";
    else {
        size = static_cast<uint64_t>(st.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

size_t ReadFileAt(int fd, uint64_t offset, void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file, a negative count an error other than EINTR; both end the
        // loop, and the caller sees only a short count.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void CloseFile(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace platform
