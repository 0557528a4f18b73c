#pragma once
// Work that outlives the page that started it (a playlist's edits on their way), one piece for each
// thing it is about. The context owns the shelf, so each piece lives as long as the context: a page
// of that thing takes its piece from here (a reopened page joins the work of the page before it),
// and answers reach a piece only through a std::weak_ptr, which is empty once the context has gone.

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

namespace sonvela::app {

class WorkShelf {
public:
    /// The piece of type `Work` for `key`; `make()` makes it (a std::shared_ptr<Work>) when there is
    /// none yet.
    template <typename Work, typename Make> std::shared_ptr<Work> take(const std::string& key, Make&& make) {
        auto& slot = m_work[{std::type_index(typeid(Work)), key}];
        if (!slot)
            slot = std::shared_ptr<Work>(std::forward<Make>(make)());
        return std::static_pointer_cast<Work>(slot);
    }

    /// The piece of type `Work` for `key`, or null when none was taken.
    template <typename Work> std::shared_ptr<Work> find(const std::string& key) const {
        const auto it = m_work.find({std::type_index(typeid(Work)), key});
        return it == m_work.end() ? nullptr : std::static_pointer_cast<Work>(it->second);
    }

private:
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> m_work;
};

} // namespace sonvela::app
