#pragma once
// One sequence of message ids for the whole service: messages that members send through the API
// and the ones "/dev/messages" posts for others, so a later message always has the higher id, as the
// client's read marks expect.

#include <cstdint>

namespace sonvela::fakeservice {

/// The next message id, above every seeded one (conversation * 1000 + n).
std::int64_t nextMessageId();

} // namespace sonvela::fakeservice
