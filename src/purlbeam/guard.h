#pragma once
// Nothing throws through the C interface: every exported function that can fail runs its body through one
// of these, so a failed allocation answers PB_ERROR_OUT_OF_MEMORY instead of aborting the caller.

#include "purlbeam/purlbeam.h"

#include <new>

namespace purlbeam {

template <class Body> PbResult guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PB_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return PB_ERROR_INVALID_ARGS;
    }
}

template <class T, class Body> T guardedOr(T fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <class Body> void guardedVoid(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

} // namespace purlbeam
