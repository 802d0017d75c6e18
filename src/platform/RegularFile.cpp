#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {
namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a plain file";
}

} // namespace

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes) {
    RegularFileRead result;
    // Without blocking: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.status = errno == ENOENT || errno == ENOTDIR ? RegularFileRead::Status::Missing
                                                            : RegularFileRead::Status::Refused;
        result.reason = errno == ENOENT ? std::string("not found") : std::strerror(errno);
        return result;
    }
    struct stat info {};
    result.status = RegularFileRead::Status::Refused;
    if (::fstat(fd, &info) != 0) {
        result.reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.reason = std::string(KindOf(info.st_mode)) + ", not a regular file";
    } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        result.reason = "larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        // Read to the end, and no further than the limit even if the file grows meanwhile. One
        // byte more than the file holds: the read that finds its end then needs no larger buffer
        // (growing it copied the whole file once more).
        result.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t done = 0;
        bool failed = false;
        for (;;) {
            if (done == result.bytes.size()) {
                if (result.bytes.size() > maxBytes) break;
                result.bytes.resize(result.bytes.size() + 4096);
            }
            const ssize_t n = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.reason = std::strerror(errno);
                failed = true;
                break;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        result.bytes.resize(done);
        if (!failed && done > maxBytes) {
            result.reason = "larger than " + std::to_string(maxBytes) + " bytes";
        } else if (!failed) {
            result.status = RegularFileRead::Status::Read;
        }
    }
    ::close(fd);
    if (!result.Ok()) result.bytes.clear();
    return result;
}

} // namespace engine
