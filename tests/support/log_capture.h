#pragma once

#include <memory>
#include <string>
#include <vector>

namespace spdlog { class logger; }

namespace sonvela::test {

/// Replaces the default logger with one that keeps formatted lines ("[level] message") in memory
/// for the lifetime of this object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::test
