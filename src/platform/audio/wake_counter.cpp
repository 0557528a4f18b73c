#include "platform/audio/wake_counter.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace sonvela::audio {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the kernel waits on the counter's own word");

long futex(std::atomic<uint32_t>& word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, nullptr, nullptr, 0);
}

} // namespace

void WakeCounter::bump() {
    // Sequentially consistent on both sides: a sleeper that registered before this add is seen here,
    // and one that registers after it sees the new count, so no wake is lost.
    m_count.fetch_add(1);
    if (m_sleepers.load() != 0)
        futex(m_count, FUTEX_WAKE_PRIVATE, INT_MAX);
}

void WakeCounter::waitWhile(uint32_t seen) {
    m_sleepers.fetch_add(1);
    // The kernel sleeps only while the word still holds `seen`; a spurious return loops.
    while (m_count.load() == seen)
        futex(m_count, FUTEX_WAIT_PRIVATE, seen);
    m_sleepers.fetch_sub(1);
}

} // namespace sonvela::audio
