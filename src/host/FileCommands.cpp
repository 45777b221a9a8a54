/*
 * Reads whole files into strings and replaces files by way of a temporary one. Both readers share
 * readAll; readTextFile adds the UTF-8 check and puts the path into the message. writeTextFile
 * resolves a link, checks what is already there, writes and syncs the temporary file and renames
 * it over the target, in that order, so that the target's name leads to complete content
 * throughout.
 */
#include "FileCommands.h"

#include "HugePages.h"

#include "TextDecoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quillmar::host {
namespace {

std::string osError(int error) {
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

Error pathError(const std::string& path, const std::string& description) {
    return Error{path + ": " + description};
}

// Closes its descriptor on every way out. Setting fd to -1 gives up ownership; a copy would close
// the same number twice, so it must not be copied.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

Result<std::string> readAll(const std::string& path) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return Error{osError(errno)};
    struct stat info {};
    std::string data;
    // The size is just a hint for the reservation: a file of 1000 bytes gets room for at least
    // 1064. The loop below reads to the end of the file, so one that grows or reports size 0 is
    // still read whole.
    if (::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        // Room for the padding that the JSON readers read past the end, so that a large
        // description is parsed where it lies instead of copied once more.
        data.reserve(static_cast<std::size_t>(info.st_size) + kFileReadPadding);
        adviseHugePages(data.data(), data.capacity());
    }
    char buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{osError(errno)};
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// write may take less than it was given: if 60 of 100 bytes go out, p moves on by 60 and 40 are
// left. On false, errno still holds the reason for the caller.
bool writeAll(int fd, const std::string& content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A link to the project file stays a link: the new file replaces the link's target.
std::string resolveTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) return resolved;
    }
    return path;
}

}  // namespace

Result<std::string> readFileBytes(const std::string& path) {
    return readAll(path);
}

Result<std::string> readTextFile(const std::string& path) {
    auto data = readAll(path);
    if (!data) return pathError(path, data.error());
    if (!isValidUtf8(*data)) return pathError(path, "stream did not contain valid UTF-8");
    return data;
}

Result<void> writeTextFile(const std::string& path, const std::string& content) {
    const std::string target = resolveTarget(path);
    // "/a/b.json" splits into "/a/" and "b.json"; a bare "b.json" gets "." as its directory. A
    // path ending in a slash leaves no name and is reported as a directory.
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return pathError(path, osError(EISDIR));

    mode_t mode = 0666;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) return pathError(path, osError(EISDIR));
        // A file marked read-only is not replaced, even where the directory would allow it.
        if ((existing.st_mode & 0222) == 0) return pathError(path, osError(EACCES));
        // Drops the file type bits and keeps the permissions: 0100644 becomes 0644.
        mode = existing.st_mode & 07777;
    }

    // The temporary file has to be in the target's directory, because rename cannot cross file
    // systems.
    const std::string temporary =
        (slash == std::string::npos ? std::string() : directory) + "." + name + ".tmp";
    Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (file.fd < 0) return pathError(path, osError(errno));
    // The error comes in by value, so errno is read before close and unlink can change it.
    auto fail = [&](int error) {
        ::close(file.fd);
        file.fd = -1;
        ::unlink(temporary.c_str());
        return pathError(path, osError(error));
    };
    // The mode given to open is cut by the umask and ignored for a leftover temporary file, so the
    // old permissions are set explicitly.
    if (exists && ::fchmod(file.fd, mode) != 0) return fail(errno);
    if (!writeAll(file.fd, content)) return fail(errno);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (::fsync(file.fd) != 0) return fail(errno);
    if (::close(file.fd) != 0) {
        file.fd = -1;
        const int error = errno;
        ::unlink(temporary.c_str());
        return pathError(path, osError(error));
    }
    file.fd = -1;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return pathError(path, osError(error));
    }
    // Make the rename itself durable.
    Descriptor dir{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // The file is already replaced at this point, so a failure here is not reported.
    if (dir.fd >= 0) ::fsync(dir.fd);
    return {};
}

}  // namespace quillmar::host
