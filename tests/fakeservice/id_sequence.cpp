/*
 * Hands out record numbers and keeps them clear of the ones in kept data. Each sequence enlists
 * itself in one process-wide registry when constructed and leaves it when destroyed, so passKept()
 * reaches sequences wherever they are declared. passKept() first gathers the numbers in use in one
 * pass over the JSON, then raises each sequence that lags behind them. The registry's mutex guards
 * the list alone; the counters are atomic.
 */
#include "fakeservice/id_sequence.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

namespace sonvela::fakeservice {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<IdSequence*> sequences;
};

Registry& registry() {
    // Built during the first sequence's constructor, so static sequences of different source files
    // can enlist in any order and the registry outlives them.
    static Registry r;
    return r;
}

void enlist(IdSequence* sequence) {
    std::lock_guard lock(registry().mutex);
    registry().sequences.push_back(sequence);
}

void delist(IdSequence* sequence) {
    std::lock_guard lock(registry().mutex);
    auto& list = registry().sequences;
    list.erase(std::remove(list.begin(), list.end(), sequence), list.end());
}

/// What the kept state uses: every whole-number "id", and every string that is letters and
/// dashes followed by digits, by that prefix.
struct Used {
    std::vector<std::int64_t> numbers;
    std::map<std::string, std::int64_t, std::less<>> byPrefix;

    void text(const std::string& s) {
        // For "cm-12" the last non-digit is at index 2, which gives the prefix "cm-" and the
        // number 12; "cm-", "12" and "cm12" are passed over.
        const auto digits = s.find_last_not_of("0123456789");
        if (digits == std::string::npos || digits + 1 == s.size() || s[digits] != '-')
            return;
        std::int64_t n = 0;
        const char* begin = s.data() + digits + 1;
        if (std::from_chars(begin, s.data() + s.size(), n).ec != std::errc())
            return;
        auto& best = byPrefix[s.substr(0, digits + 1)];
        best = std::max(best, n);
    }

    void walk(const nlohmann::json& node, int depth) {
        if (depth > 64)
            return;
        if (node.is_object()) {
            for (const auto& [key, value] : node.items()) {
                if (key == "id" && value.is_number_integer())
                    numbers.push_back(value.get<std::int64_t>());
                walk(value, depth + 1);
            }
        } else if (node.is_array()) {
            for (const auto& value : node)
                walk(value, depth + 1);
        } else if (node.is_string()) {
            text(node.get_ref<const std::string&>());
        }
    }
};

} // namespace

IdSequence::IdSequence(std::initializer_list<const char*> prefixes, std::int64_t first)
    : IdSequence(std::vector<std::string>(prefixes.begin(), prefixes.end()), first,
                 std::numeric_limits<std::int64_t>::max()) {}

IdSequence::IdSequence(std::vector<std::string> prefixes, std::int64_t first, std::int64_t limit)
    : m_prefixes(std::move(prefixes)), m_first(first), m_limit(limit), m_next(first) {
    enlist(this);
}

IdSequence IdSequence::numbers(std::int64_t first, std::int64_t limit) {
    return IdSequence(std::vector<std::string>{}, first, limit);
}

IdSequence::~IdSequence() {
    delist(this);
}

void IdSequence::passKept(const nlohmann::json& data) {
    Used used;
    used.walk(data, 0);
    std::lock_guard lock(registry().mutex);
    for (IdSequence* sequence : registry().sequences) {
        std::int64_t past = sequence->m_first;
        if (sequence->m_prefixes.empty()) {
            // A number outside first to limit belongs to another sequence. Being below the limit
            // also means that n + 1 can't overflow.
            for (const auto n : used.numbers)
                if (n >= sequence->m_first && n < sequence->m_limit)
                    past = std::max(past, n + 1);
        } else {
            for (const auto& prefix : sequence->m_prefixes)
                if (const auto found = used.byPrefix.find(prefix); found != used.byPrefix.end())
                    past = std::max(past, found->second + 1);
        }
        std::int64_t now = sequence->m_next.load();
        // next() takes no lock, so the counter may rise meanwhile: the exchange then fails,
        // reloads `now` and tries again. A sequence already past the kept ids stays where it is.
        while (now < past && !sequence->m_next.compare_exchange_weak(now, past)) {
        }
    }
}

} // namespace sonvela::fakeservice
