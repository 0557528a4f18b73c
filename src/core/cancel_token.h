#pragma once

#include <atomic>
#include <memory>

namespace sonvela {

/// A shared one-way flag by which a requester withdraws its interest in an outcome.
/// Copies share the flag; an owner that wants a live token again assigns a new one.
class CancelToken {
public:
    CancelToken() : flag(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() { flag->exchange(true, std::memory_order_seq_cst); }
    bool isCancelled() const { return flag->load(std::memory_order_seq_cst); }

    std::shared_ptr<std::atomic<bool>> flag;
};

} // namespace sonvela
