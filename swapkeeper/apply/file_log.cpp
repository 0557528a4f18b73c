/*
 * Writes each message as one line with a UTC time stamp to a log file and to standard error. If
 * the folder or file can't be made, the state keeps no file and only standard error is used. A
 * mutex covers both outputs, so lines from several threads don't mix.
 */
#include "apply/file_log.h"

#include "swapkeeper/file.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace swapkeeper {

struct FileLog::State {
    std::mutex mutex;
    std::optional<File> file;
};

FileLog::FileLog(const std::filesystem::path& path) : m_state(std::make_unique<State>()) {
    if (!createFolders(path.parent_path()))
        return;
    // An earlier log at this path is emptied.
    if (auto file = File::open(path, File::Mode::createOrTruncate))
        m_state->file = std::move(file).value();
}

FileLog::~FileLog() = default;

void FileLog::write(std::string_view text) {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    // The part below one second: 1700000000123 ms gives 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    std::string line = stamp;
    line.append(text);
    line.push_back('\n');
    std::lock_guard lock(m_state->mutex);
    if (m_state->file)
        (void)m_state->file->write(std::string_view(line));
    // A failed file write is ignored, and the line still gets here.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::function<void(std::string_view)> FileLog::fn() {
    return [log = this](std::string_view text) { log->write(text); };
}

} // namespace swapkeeper
