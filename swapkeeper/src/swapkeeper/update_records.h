#pragma once

#include "swapkeeper/crypto.h"

#include <cstdint>
#include <string>

namespace swapkeeper {

/// An offered update: the signed package facts plus one local remark.
struct AvailableUpdate {
    std::string version;
    std::string notes;
    std::string platform;
    std::string url;
    std::uint64_t size = 0;
    Digest sha256{};
    Signature signature{};
    /// Why this same version was put back on this computer before; empty when it never was.
    std::string previousFailure;
    friend bool operator==(const AvailableUpdate&, const AvailableUpdate&) = default;
};

/// Progress of a long step: 0 receiving, 1 checking a package file, 2 unpacking.
struct Progress {
    std::int32_t stage = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

} // namespace swapkeeper
