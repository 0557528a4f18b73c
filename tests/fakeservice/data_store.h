#pragma once
// The service's records, changed by the routes as the real service would change its own, and kept
// in the database after every change before the route goes on to answer.

#include "fakeservice/state_tables.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace sonvela::fakeservice {

/// A change that could not be written: the route answers 500 and the change is undone.
class KeepFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataStore {
public:
    /// `tables` holds `data` as kept already.
    DataStore(nlohmann::json data, std::unique_ptr<StateTables> tables)
        : m_data(std::move(data)), m_tables(std::move(tables)) {}

    /// Runs `fn` with the data under the lock, writes what it changed, and gives back what it
    /// returns. A change that can't be written, or an `fn` that throws, leaves the data as it was
    /// kept and throws on.
    template <typename Fn> auto with(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        Undo undo{*this};
        if constexpr (std::is_void_v<decltype(fn(m_data))>) {
            fn(m_data);
            keep();
            undo.armed = false;
        } else {
            auto result = fn(m_data);
            keep();
            undo.armed = false;
            return result;
        }
    }

    /// The tables under the data, for tests.
    const StateTables& tables() const { return *m_tables; }

private:
    struct Undo {
        DataStore& store;
        bool armed = true;
        ~Undo() {
            if (armed)
                store.m_data = store.m_tables->kept();
        }
    };
    /// Writes the change; throws KeepFailed when it can't.
    void keep();

    std::mutex m_mutex;
    nlohmann::json m_data;
    std::unique_ptr<StateTables> m_tables;
};

} // namespace sonvela::fakeservice
