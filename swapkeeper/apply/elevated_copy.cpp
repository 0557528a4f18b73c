#include "apply/elevated_copy.h"

#include "swapkeeper/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace swapkeeper {

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

UpdateError notRegular(const std::filesystem::path& path) {
    return fail(ErrorKind::unsafePackage, "the package " + displayPath(path) + " is not a regular file");
}

} // namespace

Result<Unit> copyUserFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOFOLLOW refuses a link.
    Descriptor source{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (source.fd < 0) {
        if (errno == ELOOP)
            return notRegular(from);
        return systemError(errno, "can't open", from);
    }
    struct stat info {};
    if (::fstat(source.fd, &info) != 0)
        return systemError(errno, "can't read the details of", from);
    if (!S_ISREG(info.st_mode))
        return notRegular(from);
    const int flags = ::fcntl(source.fd, F_GETFL);
    if (flags < 0 || ::fcntl(source.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return systemError(errno, "can't read", from);

    auto target = File::open(to, File::Mode::createNew, 0644);
    if (!target)
        return std::move(target).error();
    std::array<std::uint8_t, 1 << 16> buffer{};
    for (;;) {
        const auto got = ::read(source.fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno, "can't read", from);
        }
        if (got == 0)
            break;
        if (auto written =
                target->write(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
            !written)
            return written;
    }
    return target->flush();
}

} // namespace swapkeeper
