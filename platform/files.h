// A regular file held open and read piece by piece, for readers that seek
// about in files they were not given whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The descriptor of a regular file of at most maxBytes (its size in size),
// opened without waiting on a pipe; -1 with a reason in plain words.
int OpenRegularFile(const std::string& path, uint64_t maxBytes, uint64_t& size, std::string& reason);
// Up to size bytes from offset; fewer only at the end or on an error.
size_t ReadFileAt(int fd, uint64_t offset, void* buffer, size_t size);
void CloseFile(int fd);

}  // namespace platform
