#pragma once
// How a job of the update library's result type ends when its work throws: as an io failure, so
// the update service hears back and never stays busy.

#include "core/executor.h"

#include "swapkeeper/result.h"

#include <string>

namespace sonvela {

/// The update library's failure for work that threw.
template <typename T> struct ThrownWork<swapkeeper::Result<T>> {
    static swapkeeper::Result<T> outcome(const std::string& what) {
        return swapkeeper::fail(swapkeeper::ErrorKind::io, "internal error: " + what);
    }
};

} // namespace sonvela
