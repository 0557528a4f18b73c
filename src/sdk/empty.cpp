#include "sdk/envelope.h"

namespace sonvela::sdk {
// Instantiated once here so the library has an object and the headers are checked on their own.
template struct Envelope<nlohmann::json>;
} // namespace sonvela::sdk
