#pragma once

#include "swapkeeper/file_system.h"

#include <cstdint>
#include <optional>

namespace swapkeeper {

/// Crash-consistency tests set SWAPKEEPER_APPLY_TEST_STOP_AT=N: the tool then kills itself
/// (SIGKILL) right after the N-th change it makes to the disk. Unset, it is never armed.
std::optional<int> stopHookFromEnvironment();

/// End-to-end tests set SWAPKEEPER_APPLY_TEST_LOCK_WAIT_MS to shorten the wait for the workspace
/// lock (0 to 30,000 ms), so that a busy workspace is tested without waiting the full half minute.
std::optional<std::int64_t> lockWaitFromEnvironment();

/// Passes every call on; counts the changes and dies after the armed one.
class StopHookFileSystem : public FileSystem {
public:
    StopHookFileSystem(FileSystem& real, std::optional<int> stopAt) : m_real(real), m_stopAt(stopAt) {}

    bool exists(const std::filesystem::path& p) override { return m_real.exists(p); }
    bool isFolder(const std::filesystem::path& p) override { return m_real.isFolder(p); }
    Result<std::vector<std::string>> list(const std::filesystem::path& p) override { return m_real.list(p); }
    Result<std::string> read(const std::filesystem::path& p, std::uint64_t limit) override {
        return m_real.read(p, limit);
    }
    Result<Unit> checkWritable(const std::filesystem::path& p) override { return m_real.checkWritable(p); }
    Result<Unit> move(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return changed(m_real.move(a, b));
    }
    Result<Unit> createFolders(const std::filesystem::path& p) override { return m_real.createFolders(p); }
    Result<Unit> remove(const std::filesystem::path& p) override { return changed(m_real.remove(p)); }
    Result<Unit> replace(const std::filesystem::path& p, std::string_view bytes) override {
        return changed(m_real.replace(p, bytes));
    }
    Result<Unit> append(const std::filesystem::path& p, std::string_view bytes) override {
        return changed(m_real.append(p, bytes));
    }
    Result<Unit> copy(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return changed(m_real.copy(a, b));
    }

private:
    Result<Unit> changed(Result<Unit> result);

    FileSystem& m_real;
    std::optional<int> m_stopAt;
    int m_changes = 0;
};

} // namespace swapkeeper
