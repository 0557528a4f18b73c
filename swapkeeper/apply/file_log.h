#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace swapkeeper {

/// The time-stamped log of one run: each line goes to the file (when it could be made) and to
/// standard error.
class FileLog {
public:
    /// Never fails: without a file the lines go to standard error only.
    explicit FileLog(const std::filesystem::path& path);
    ~FileLog();
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;

    void write(std::string_view text);
    /// A callback writing to this log; the log must outlive it.
    std::function<void(std::string_view)> fn();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace swapkeeper
