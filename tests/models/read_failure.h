#pragma once
// Helpers the record tests share: the message a failing read gives.

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace sonvela::test {

/// The message of the failure reading `body` as T; empty when it reads.
template <typename T> std::string readFailure(const nlohmann::json& body) {
    try {
        (void)body.get<T>();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

inline bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace sonvela::test
