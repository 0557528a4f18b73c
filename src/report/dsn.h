#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonvela::report {

/// Where envelopes go and the key that signs their auth header.
struct DsnParts {
    std::string endpoint;
    std::string publicKey;
};

/// Splits "scheme://KEY[:secret]@HOST[/prefix]/PROJECT" into its envelope endpoint
/// "scheme://HOST[/prefix]/api/PROJECT/envelope/" and the key; empty when the text is not a DSN.
std::optional<DsnParts> envelopeEndpoint(std::string_view dsn);

} // namespace sonvela::report
