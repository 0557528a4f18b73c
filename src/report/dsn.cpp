#include "report/dsn.h"

namespace sonvela::report {

std::optional<DsnParts> envelopeEndpoint(std::string_view dsn) {
    if (dsn.empty()) return std::nullopt;
    const auto scheme = dsn.find("://");
    const auto at = dsn.find('@');
    const auto slash = dsn.rfind('/');
    if (scheme == std::string_view::npos || at == std::string_view::npos || slash == std::string_view::npos ||
        at < scheme || slash < at)
        return std::nullopt;
    const auto user = dsn.substr(scheme + 3, at - (scheme + 3));
    const auto publicKey = user.substr(0, user.find(':'));
    const auto host = dsn.substr(at + 1, slash - (at + 1));
    const auto project = dsn.substr(slash + 1);
    if (publicKey.empty() || host.empty() || project.empty()) return std::nullopt;
    DsnParts parts;
    parts.endpoint = std::string(dsn.substr(0, scheme + 3)) + std::string(host) + "/api/" + std::string(project) +
                     "/envelope/";
    parts.publicKey = std::string(publicKey);
    return parts;
}

} // namespace sonvela::report
