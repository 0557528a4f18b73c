#include "kit/row_plan.h"

#include <algorithm>
#include <unordered_map>

namespace kit {

namespace {

// The places of `keys`, or empty when a key comes twice.
std::optional<std::unordered_map<std::string, std::size_t>> placesOf(const std::vector<std::string>& keys) {
    std::unordered_map<std::string, std::size_t> places;
    places.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!places.emplace(keys[i], i).second)
            return std::nullopt;
    return places;
}

// Indexes into `values` of a longest strictly rising run (not necessarily adjacent), in order.
std::vector<std::size_t> longestRising(const std::vector<std::size_t>& values) {
    std::vector<std::size_t> tails; // index of the smallest tail of each run length
    std::vector<std::size_t> before(values.size(), SIZE_MAX);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), values[i],
                             [&values](std::size_t index, std::size_t v) { return values[index] < v; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<std::size_t> run;
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i])
        run.push_back(i);
    std::reverse(run.begin(), run.end());
    return run;
}

} // namespace

std::optional<RowPlan> planRows(const std::vector<std::string>& before, const std::vector<std::string>& after,
                                std::optional<std::size_t> keep) {
    const auto oldPlaces = placesOf(before);
    const auto newPlaces = placesOf(after);
    if (!oldPlaces || !newPlaces)
        return std::nullopt;

    // The rows that are in both lists, in their old order, with their new places.
    struct Survivor {
        std::size_t from;
        std::size_t to;
    };
    std::vector<Survivor> survivors;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (const auto found = newPlaces->find(before[i]); found != newPlaces->end())
            survivors.push_back({i, found->second});
    if (survivors.empty())
        return std::nullopt;

    // Keep the longest run of survivors whose order did not change; the focused row always belongs to
    // it, with the longest runs before and after it that fit around it.
    const auto focused = std::find_if(survivors.begin(), survivors.end(),
                                      [&keep](const Survivor& s) { return keep && s.from == *keep; });
    std::vector<const Survivor*> staying;
    auto addRun = [&staying](const std::vector<const Survivor*>& part) {
        std::vector<std::size_t> places;
        places.reserve(part.size());
        for (const auto* s : part)
            places.push_back(s->to);
        for (const auto index : longestRising(places))
            staying.push_back(part[index]);
    };
    if (focused == survivors.end()) {
        std::vector<const Survivor*> all;
        for (const auto& s : survivors)
            all.push_back(&s);
        addRun(all);
    } else {
        std::vector<const Survivor*> earlier;
        std::vector<const Survivor*> later;
        for (auto it = survivors.begin(); it != focused; ++it)
            if (it->to < focused->to)
                earlier.push_back(&*it);
        for (auto it = focused + 1; it != survivors.end(); ++it)
            if (it->to > focused->to)
                later.push_back(&*it);
        addRun(earlier);
        staying.push_back(&*focused);
        addRun(later);
    }

    RowPlan plan;
    std::vector<bool> oldStays(before.size(), false);
    std::vector<bool> newStays(after.size(), false);
    for (const auto* s : staying) {
        oldStays[s->from] = true;
        newStays[s->to] = true;
        plan.kept.emplace_back(s->from, s->to);
    }
    for (std::size_t i = before.size(); i-- > 0;)
        if (!oldStays[i])
            plan.removed.push_back(i);
    for (std::size_t i = 0; i < after.size(); ++i)
        if (!newStays[i])
            plan.inserted.push_back(i);
    return plan;
}

} // namespace kit
