#pragma once
// Update addresses are followed only over TLS.

#include <string>

namespace sonvela::update {

inline bool isHttps(const std::string& url) {
    return url.size() > 7 && url.starts_with("https://");
}

} // namespace sonvela::update
