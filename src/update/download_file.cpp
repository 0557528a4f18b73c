/*
 * Writes a download to disk through a raw POSIX file descriptor. The function returned at the end
 * opens the file and hands the descriptor to an object that owns it from then on.
 */
#include "update/download_file.h"

#include "swapkeeper/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {
class LocalDownloadFile final : public DownloadFile {
public:
    LocalDownloadFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    LocalDownloadFile(const LocalDownloadFile&) = delete;
    LocalDownloadFile& operator=(const LocalDownloadFile&) = delete;
    ~LocalDownloadFile() override { close(); }

    sk::Result<sk::Unit> write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            // The system may take fewer bytes than offered: if 4 of 10 are taken, the next turn
            // offers the other 6. A result of 0 counts as a full disk, so the loop can't spin
            // without progress.
            const auto n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return sk::systemError(n < 0 ? errno : ENOSPC, "can't write", m_path);
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return sk::success();
    }
    void close() override {
        if (m_fd >= 0)
            ::close(m_fd);
        // Makes a second call do nothing, so the destructor can follow an explicit close.
        m_fd = -1;
    }

private:
    int m_fd = -1;
    std::filesystem::path m_path;
};
} // namespace

OpenDownloadFile localDownloadFiles() {
    return [](const std::filesystem::path& path) -> sk::Result<std::unique_ptr<DownloadFile>> {
        const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
        const int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0)
            return sk::systemError(errno, "can't create", path);
        return std::unique_ptr<DownloadFile>(std::make_unique<LocalDownloadFile>(fd, path));
    };
}

} // namespace sonvela::update
