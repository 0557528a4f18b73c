#pragma once
// The listener registry: a listener stays registered exactly as long as it holds its Connection.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace sonvela {

namespace detail {
/// Type-erased removal so one Connection type serves every Signal.
struct ListenerMapBase {
    virtual ~ListenerMapBase() = default;
    virtual void erase(std::uint64_t id) = 0;
};
} // namespace detail

/// A move-only handle whose destruction removes its listener; safe to outlive its Signal.
class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::ListenerMapBase> registry, std::uint64_t id)
        : m_registry(std::move(registry)), m_id(id) {}
    Connection(Connection&& other) noexcept
        : m_registry(std::move(other.m_registry)), m_id(std::exchange(other.m_id, 0)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_registry = std::move(other.m_registry);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    /// Removes the listener when the registry still exists; a second call does nothing.
    void disconnect() {
        if (auto registry = m_registry.lock())
            registry->erase(m_id);
        m_registry.reset();
    }
    bool connected() const { return !m_registry.expired(); }

private:
    std::weak_ptr<detail::ListenerMapBase> m_registry;
    std::uint64_t m_id = 0;
};

/// Listeners by running id; emit calls a copy of the map and skips ids removed meanwhile.
/// A moved-from Signal is empty and still usable. UI thread only: there is no lock.
template <typename... Args> class Signal {
public:
    using Callback = std::function<void(Args...)>;

    Signal() : m_listeners(std::make_shared<Map>()) {}
    Signal(Signal&&) noexcept = default;
    Signal& operator=(Signal&&) noexcept = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    /// Registers the callback; the returned handle removes it when destroyed.
    [[nodiscard]] Connection connect(Callback callback) {
        if (!m_listeners) // moved from
            m_listeners = std::make_shared<Map>();
        const auto id = m_nextId++;
        m_listeners->entries.emplace(id, std::move(callback));
        return Connection(std::weak_ptr<detail::ListenerMapBase>(m_listeners), id);
    }

    /// Calls every listener registered when the emission began and still registered at its turn.
    void emit(Args... args) const {
        // Held for the whole emission so a callback that destroys this Signal does not pull
        // the map out from under the loop.
        const auto live = m_listeners;
        if (!live)
            return;
        const auto snapshot = live->entries;
        for (const auto& [id, callback] : snapshot) {
            if (live->entries.count(id))
                callback(args...);
        }
    }

    std::size_t size() const { return m_listeners ? m_listeners->entries.size() : 0; }

private:
    struct Map : detail::ListenerMapBase {
        std::map<std::uint64_t, Callback> entries;
        void erase(std::uint64_t id) override { entries.erase(id); }
    };

    std::shared_ptr<Map> m_listeners;
    std::uint64_t m_nextId = 1;
};

} // namespace sonvela
