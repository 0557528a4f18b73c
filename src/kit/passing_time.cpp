/*
 * Hands every caller the same signal, made at the first call.
 */
#include "kit/passing_time.h"

namespace kit {

sonvela::Signal<>& timePassed() {
    static sonvela::Signal<> signal;
    return signal;
}

} // namespace kit
