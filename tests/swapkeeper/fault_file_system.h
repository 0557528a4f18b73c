/*
 * Lets a test break file operations at a chosen point. Reads and queries go straight to a real
 * local file system, while operations that change the disk are counted first. When the count
 * reaches the chosen number, the change is refused with an error or ends in a thrown Crash, and
 * the real operation isn't run. A test can thus repeat a scenario with the fault at 1, 2, 3 and so
 * on.
 */
#pragma once

#include "swapkeeper/file.h"
#include "swapkeeper/file_system.h"

#include <stdexcept>

namespace swapkeeper::test {

/// Thrown where the simulated process dies.
struct Crash : std::runtime_error {
    Crash() : std::runtime_error("crash") {}
};

/// A real file system that fails, or dies, at the n-th change it is asked for. A death inside a
/// replace leaves what a crash during the temporary file's write would: a partial ".tmp".
class FaultFileSystem : public FileSystem {
public:
    enum class Mode { none, fail, crash };

    // `at` counts from 1. With 0 no fault comes, as the counter is raised before it is compared.
    FaultFileSystem(Mode mode, int at) : m_mode(mode), m_at(at) {}

    // Includes the change that was made to fail.
    int changes() const { return m_changes; }

    bool exists(const std::filesystem::path& p) override { return m_real.exists(p); }
    bool isFolder(const std::filesystem::path& p) override { return m_real.isFolder(p); }
    Result<std::vector<std::string>> list(const std::filesystem::path& p) override { return m_real.list(p); }
    Result<std::string> read(const std::filesystem::path& p, std::uint64_t limit) override {
        return m_real.read(p, limit);
    }
    Result<Unit> checkWritable(const std::filesystem::path& p) override { return m_real.checkWritable(p); }

    Result<Unit> move(const std::filesystem::path& a, const std::filesystem::path& b) override {
        // The fault is decided before the real call, so a refused move leaves both paths as they
        // were.
        if (auto injected = change(); !injected)
            return injected;
        return m_real.move(a, b);
    }
    Result<Unit> createFolders(const std::filesystem::path& p) override {
        if (auto injected = change(); !injected)
            return injected;
        return m_real.createFolders(p);
    }
    Result<Unit> remove(const std::filesystem::path& p) override {
        if (auto injected = change(); !injected)
            return injected;
        return m_real.remove(p);
    }
    Result<Unit> replace(const std::filesystem::path& p, std::string_view bytes) override {
        // Counts for itself instead of calling change(), because a crash here must leave a partial
        // file first. The increment stands left of && so that it runs in each mode; the second
        // check must not count again.
        if (++m_changes == m_at && m_mode == Mode::crash) {
            auto temporary = p;
            temporary += ".tmp";
            // Writes the first half, 50 of 101 bytes for example, and leaves the target itself
            // untouched. Crash follows even if the temporary file can't be opened.
            if (auto file = File::open(temporary, File::Mode::createOrTruncate))
                (void)file->write(bytes.substr(0, bytes.size() / 2));
            throw Crash();
        }
        if (m_changes == m_at && m_mode == Mode::fail)
            return fail(ErrorKind::diskFull, "injected failure");
        return m_real.replace(p, bytes);
    }
    Result<Unit> append(const std::filesystem::path& p, std::string_view bytes) override {
        if (auto injected = change(); !injected)
            return injected;
        return m_real.append(p, bytes);
    }
    Result<Unit> copy(const std::filesystem::path& a, const std::filesystem::path& b) override {
        if (auto injected = change(); !injected)
            return injected;
        return m_real.copy(a, b);
    }

private:
    Result<Unit> change() {
        // The fault strikes once: with `at` 3, changes 1 and 2 pass, 3 fails and 4 passes again.
        // Mode none still counts.
        if (++m_changes != m_at || m_mode == Mode::none)
            return success();
        if (m_mode == Mode::crash)
            throw Crash();
        return fail(ErrorKind::diskFull, "injected failure");
    }

    Mode m_mode;
    int m_at;
    int m_changes = 0;
    LocalFileSystem m_real;
};

} // namespace swapkeeper::test
