#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace swapkeeper::test {

/// Builds a zip file with libzip, then lets a test damage its headers.
class ZipFixture {
public:
    enum class Method { stored, deflated };

    void file(std::string name, std::string data, Method method = Method::deflated,
              std::uint32_t mode = 0100644);
    void folder(std::string name);
    void symlink(std::string name, std::string target);
    /// Writes the archive and returns its bytes.
    std::string build(const std::filesystem::path& path);

    // Header damage, applied to both the local header and the central directory entry.
    static void renameEntry(std::string& zip, const std::string& from, const std::string& to);
    static void setDeclaredSize(std::string& zip, const std::string& name, std::uint32_t size);
    static void breakCrc(std::string& zip, const std::string& name);

private:
    struct Entry {
        std::string name;
        std::string data;
        Method method = Method::deflated;
        std::uint32_t mode = 0;
        bool isFolder = false;
    };
    std::deque<Entry> m_entries;
};

} // namespace swapkeeper::test
