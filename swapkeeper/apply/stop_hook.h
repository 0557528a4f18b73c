/*
 * Wraps a real file system and sends the results of its counted changes through one function. The
 * real call is the argument of that function, so it has returned before the process can be killed:
 * a stop falls between two changes, not inside one.
 */
#pragma once

#include "swapkeeper/file_system.h"

#include <optional>

namespace swapkeeper {

/// Passes every call on; counts the changes and kills the process (SIGKILL) right after the
/// armed one. Only a test build of the tool arms it.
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
    // Not counted, so creating a folder doesn't shift the number of a later stop.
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

    // Held by reference, so it has to outlive this wrapper.
    FileSystem& m_real;
    // Counted from one: 3 kills after the third counted call, whether that call succeeded or
    // failed.
    std::optional<int> m_stopAt;
    int m_changes = 0;
};

} // namespace swapkeeper
