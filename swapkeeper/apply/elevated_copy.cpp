/*
 * Opens a file that the user's side named, checks that the opened file is a regular one, and then
 * copies it to a new file or returns it as text. Both public functions go through openRegular
 * first and then loop over readSome until it gives 0 bytes. They count the bytes as they arrive
 * instead of asking for the size beforehand, so the limit also holds for a file that grows during
 * the read.
 */
#include "apply/elevated_copy.h"

#include "swapkeeper/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace swapkeeper {

namespace {

constexpr std::size_t kCopyBlock = 262144;

// Closes the source on every way out of a function; -1 means that nothing was opened, so a failed
// open closes nothing.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// what names the file in the message ("the package " or nothing).
UpdateError notRegular(std::string_view what, const std::filesystem::path& path) {
    return fail(ErrorKind::unsafePackage, std::string(what) + displayPath(path) + " is not a regular file");
}

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOFOLLOW refuses a link.
Result<Unit> openRegular(const std::filesystem::path& path, Descriptor& source, std::string_view what) {
    source.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (source.fd < 0) {
        // ELOOP is how O_NOFOLLOW reports a link, so a link gets the same answer as a folder or
        // device.
        if (errno == ELOOP)
            return notRegular(what, path);
        return systemError(errno, "can't open", path);
    }
    // The details come from the descriptor, not the path: the file that is checked stays the file
    // that is read, even if the name is given to another file meanwhile.
    struct stat info {};
    if (::fstat(source.fd, &info) != 0)
        return systemError(errno, "can't read the details of", path);
    if (!S_ISREG(info.st_mode))
        return notRegular(what, path);
    // O_NONBLOCK was wanted for the open alone; the other flags are kept.
    const int flags = ::fcntl(source.fd, F_GETFL);
    if (flags < 0 || ::fcntl(source.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return systemError(errno, "can't read", path);
    return success();
}

Result<std::size_t> readSome(int fd, std::uint8_t* data, std::size_t size,
                             const std::filesystem::path& path) {
    for (;;) {
        const auto got = ::read(fd, data, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        // A signal that interrupts the read is no error, so the read is tried again.
        if (errno != EINTR)
            return systemError(errno, "can't read", path);
    }
}

} // namespace

Result<Unit> copyUserFile(const std::filesystem::path& from, const std::filesystem::path& to,
                          std::uint64_t maxBytes) {
    Descriptor source;
    if (auto opened = openRegular(from, source, "the package "); !opened)
        return opened;
    // Made only after the source passed its checks, so a refused source leaves no empty target.
    auto target = File::open(to, File::Mode::createNew, 0644);
    if (!target)
        return std::move(target).error();
    std::vector<std::uint8_t> buffer(kCopyBlock);
    std::uint64_t total = 0;
    for (;;) {
        auto got = readSome(source.fd, buffer.data(), buffer.size(), from);
        if (!got)
            return std::move(got).error();
        if (*got == 0)
            break;
        // With maxBytes 300000, a full block of 262144 is written; if 37857 more bytes come, the
        // total is 300001 and the copy stops. The first block stays in the target, and removing it
        // is up to the caller.
        total += *got;
        // The file may have grown since the client verified it: nothing past the signed size.
        if (total > maxBytes)
            return fail(ErrorKind::sizeMismatch, "the package is larger than its signed size");
        if (auto written = target->write(std::span<const std::uint8_t>(buffer.data(), *got)); !written)
            return written;
    }
    return target->flush();
}

Result<std::string> readUserFile(const std::filesystem::path& path, std::uint64_t limit) {
    Descriptor source;
    if (auto opened = openRegular(path, source, ""); !opened)
        return std::move(opened).error();
    std::string text;
    std::uint8_t block[512];
    for (;;) {
        auto got = readSome(source.fd, block, sizeof block, path);
        if (!got)
            return std::move(got).error();
        if (*got == 0)
            return text;
        // A file of exactly limit bytes is accepted: with 64, the 65th byte is what fails.
        if (text.size() + *got > limit)
            return fail(ErrorKind::tooLarge,
                        displayPath(path) + " is larger than " + std::to_string(limit) + " bytes");
        text.append(reinterpret_cast<const char*>(block), *got);
    }
}

} // namespace swapkeeper
