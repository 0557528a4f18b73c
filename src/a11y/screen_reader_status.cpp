/*
 * Follows the desktop's ScreenReaderEnabled property over D-Bus and keeps the last answer in a
 * plain bool, which running() returns without asking the bus. The constructor starts building a
 * proxy and hands the callback a weak reference to the State; proxyReady connects two signals and
 * does the first read, and each later signal reads again. The bool has no lock, so the main loop
 * that delivers the callbacks and the callers of running() must share one thread.
 */
#include "a11y/screen_reader_status.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

namespace sonvela::a11y {

namespace {
constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
constexpr const char* kEnabledProperty = "ScreenReaderEnabled";
} // namespace

struct ScreenReaderStatus::State {
    GCancellable* cancellable = g_cancellable_new();
    GDBusProxy* proxy = nullptr;
    bool running = false;

    // A proxy still being made is cancelled. The handlers go before the reference does, because
    // they hold this State as a raw pointer and the unref need not be the last one.
    ~State() {
        g_cancellable_cancel(cancellable);
        if (proxy) {
            g_signal_handlers_disconnect_by_data(proxy, this);
            g_object_unref(proxy);
        }
        g_object_unref(cancellable);
    }

    // The proxy keeps the property as last told, and reloads it when the bus service comes back.
    void read() {
        // A missing value, as when the service has no owner, or one of another type counts as not
        // running; g_variant_get_boolean may only be called on a boolean, so the type is tested
        // first.
        bool now = false;
        if (GVariant* value = g_dbus_proxy_get_cached_property(proxy, kEnabledProperty)) {
            now = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
        }
        if (now != running)
            spdlog::info("a11y: screen reader {}", now ? "running" : "not running");
        running = now;
    }

    static void propertiesChanged(GDBusProxy*, GVariant*, GStrv, gpointer data) {
        static_cast<State*>(data)->read();
    }

    static void ownerChanged(GObject*, GParamSpec*, gpointer data) { static_cast<State*>(data)->read(); }

    // Runs once, on the main loop; the state may have gone meanwhile, hence the weak reference.
    static void proxyReady(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GError* error = nullptr;
        GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
        auto state = weak->lock();
        if (!proxy) {
            if (state && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                spdlog::info("a11y: can't ask whether a screen reader runs: {}", error->message);
            g_clear_error(&error);
            return;
        }
        if (!state) {
            g_object_unref(proxy);
            return;
        }
        state->proxy = proxy;
        g_signal_connect(proxy, "g-properties-changed", G_CALLBACK(propertiesChanged), state.get());
        g_signal_connect(proxy, "notify::g-name-owner", G_CALLBACK(ownerChanged), state.get());
        state->read();
    }
};

ScreenReaderStatus::ScreenReaderStatus() : m_state(std::make_shared<State>()) {
    // proxyReady takes over this heap copy and frees it. A shared_ptr in its place would keep the
    // State alive until the answer, so its destructor could not cancel the call.
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION,
                             nullptr, kBusName, kBusPath, kStatusInterface, m_state->cancellable,
                             &State::proxyReady, new std::weak_ptr<State>(m_state));
}

ScreenReaderStatus::~ScreenReaderStatus() = default;

bool ScreenReaderStatus::running() const {
    return m_state->running;
}

} // namespace sonvela::a11y
