#pragma once
// The numbers in the ids of records the routes make. A service that keeps its state between runs
// must never hand out an id a kept record carries, so every sequence is moved past the numbers
// the kept state holds before the servers start.

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace sonvela::fakeservice {

class IdSequence {
public:
    /// Numbers for ids written as one of `prefixes` followed by the number ("cm-12").
    IdSequence(std::initializer_list<const char*> prefixes, std::int64_t first);
    /// Numbers used as whole-number "id" members, from `first` up to (not with) `limit`; sequences
    /// of one kind of record keep to their own range.
    static IdSequence numbers(std::int64_t first, std::int64_t limit);
    IdSequence(const IdSequence&) = delete;
    IdSequence& operator=(const IdSequence&) = delete;
    ~IdSequence();

    std::int64_t next() { return m_next++; }

    /// Moves every sequence past the largest number of its ids that `data` holds.
    static void passKept(const nlohmann::json& data);

private:
    IdSequence(std::vector<std::string> prefixes, std::int64_t first, std::int64_t limit);

    std::vector<std::string> m_prefixes; ///< empty: whole-number ids
    std::int64_t m_first;
    std::int64_t m_limit = std::numeric_limits<std::int64_t>::max();
    std::atomic<std::int64_t> m_next;
};

} // namespace sonvela::fakeservice
