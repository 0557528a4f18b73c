/*
 * Swaps spdlog's default logger for one whose sink appends to a vector, and puts the previous
 * logger back on destruction. The swap affects the whole process, so nested captures must end in
 * reverse order. Code that kept a pointer to the earlier logger goes on writing there.
 */
#include "support/log_capture.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace sonvela::test {

namespace {
class MemorySink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> snapshot() {
        // This is the mutex the base class holds around sink_it_, so lines can be read while other
        // threads log.
        std::lock_guard lock(mutex_);
        return m_lines;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        m_lines.push_back("[" + std::string(spdlog::level::to_string_view(msg.level).data(),
                                            spdlog::level::to_string_view(msg.level).size()) +
                          "] " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};
} // namespace

struct LogCapture::Impl {
    std::shared_ptr<spdlog::logger> previous;
    std::shared_ptr<MemorySink> sink;
};

LogCapture::LogCapture() : m_impl(std::make_unique<Impl>()) {
    m_impl->previous = spdlog::default_logger();
    m_impl->sink = std::make_shared<MemorySink>();
    auto logger = std::make_shared<spdlog::logger>("capture", m_impl->sink);
    // A new spdlog logger starts at info and would drop debug and trace messages.
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() { spdlog::set_default_logger(m_impl->previous); }

std::vector<std::string> LogCapture::lines() const { return m_impl->sink->snapshot(); }

bool LogCapture::contains(const std::string& text) const {
    for (const auto& line : lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

} // namespace sonvela::test
