/*
 * Keeps refresh tokens in the desktop's Secret Service through blocking libsecret calls, and
 * switches to memory for the rest of the run at the first call that fails. Store, read and delete
 * share one mutex and one fallback flag: the keyring is tried only while the flag is clear, and a
 * failure sets it, notes the kind of trouble and logs it. The member hears of it later, when a
 * token first goes to memory. That sentence is chosen by sorting the GError into a dismissed
 * prompt or a keyring that didn't answer.
 */
#include "auth/keyring_trouble.h"
#include "auth/refresh_token_store.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <string>

namespace sonvela::auth {

namespace {

constexpr const char* kUserName = "refresh_token";

// Static, so the returned pointer stays valid for the run. With no flags set, a lookup must match
// the schema name as well as the attributes; the entry with a null name ends the attribute list.
const SecretSchema* tokenSchema() {
    static const SecretSchema schema = {"com.sonvela.desktop.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// The secret is wiped before it is freed.
struct SecretFree {
    void operator()(gchar* text) const { secret_password_free(text); }
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

/// Stores in the Secret Service and falls back to memory for the rest of the run once it fails,
/// so a desktop without a keyring still keeps the user signed in until exit.
class SecretServiceStore final : public RefreshTokenStore {
public:
    explicit SecretServiceStore(NotRememberedNotice notice) : m_notice(std::move(notice)) {}

    bool storeRefreshToken(const std::string& target, const std::string& token) override {
        // Held through the blocking call, so other callers wait as long as a keyring prompt does.
        // It also keeps two calls from failing over at once.
        std::lock_guard lock(m_mutex);
        if (!m_fallback) {
            GError* raw = nullptr;
            const auto label = target + " refresh token";
            const gboolean stored = secret_password_store_sync(
                tokenSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), token.c_str(), nullptr, &raw,
                "target", target.c_str(), "user", kUserName, nullptr);
            // Owned from here, so the error is freed on both the early return and the way to
            // memory.
            ErrorPtr error(raw);
            if (stored)
                return true;
            fallBack(error.get());
        }
        // Said once, when a sign-in first goes to memory: that is when it won't be there next time.
        if (m_notice && !m_told) {
            // The notice runs under the lock, and the mutex is not recursive: it must not call
            // back into this store.
            m_told = true;
            m_notice(notRememberedText(m_trouble));
        }
        return m_memory.storeRefreshToken(target, token);
    }

    std::optional<std::string> readStoredRefreshToken(const std::string& target) override {
        std::lock_guard lock(m_mutex);
        if (!m_fallback) {
            GError* raw = nullptr;
            SecretPtr secret(secret_password_lookup_sync(tokenSchema(), nullptr, &raw, "target",
                                                         target.c_str(), "user", kUserName, nullptr));
            ErrorPtr error(raw);
            // No error and no secret means nothing is stored under this target. That is an
            // ordinary answer, so the keyring stays in use.
            if (!error)
                return secret ? std::optional<std::string>(secret.get()) : std::nullopt;
            fallBack(error.get());
        }
        return m_memory.readStoredRefreshToken(target);
    }

    void deleteStoredRefreshToken(const std::string& target) override {
        std::lock_guard lock(m_mutex);
        m_memory.deleteStoredRefreshToken(target);
        if (m_fallback)
            return;
        GError* raw = nullptr;
        secret_password_clear_sync(tokenSchema(), nullptr, &raw, "target", target.c_str(), "user", kUserName,
                                   nullptr);
        ErrorPtr error(raw);
        // Judged by the error, not the returned flag, which is also false when there was nothing
        // to clear.
        if (error)
            fallBack(error.get());
    }

private:
    // Runs at most once per store, because the callers check the flag under the same lock and
    // nothing clears it. A null error is logged as "unknown error".
    void fallBack(const GError* error) {
        m_fallback = true;
        m_trouble = keyringTroubleOf(error);
        spdlog::warn("auth: no Secret Service ({}); the sign-in is kept for this run only",
                     error ? error->message : "unknown error");
    }

    std::mutex m_mutex;
    bool m_fallback = false;
    // Kept from the failing call until a store needs it: a read that fails at start-up decides the
    // sentence said at the next sign-in.
    KeyringTrouble m_trouble = KeyringTrouble::Unavailable;
    bool m_told = false;
    NotRememberedNotice m_notice;
    MemoryTokenStore m_memory;
};

} // namespace

KeyringTrouble keyringTroubleOf(const GError* error) {
    // A failed store that left no error lands here, so the member reads that the prompt was
    // cancelled.
    if (!error)
        return KeyringTrouble::Cancelled;
    // A keyring left locked, or a first keyring never made, is what a dismissed prompt leaves; its
    // error may come by its D-Bus name alone when libsecret had not yet registered its own.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
        g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
        return KeyringTrouble::Cancelled;
    if (g_dbus_error_is_remote_error(error)) {
        gchar* name = g_dbus_error_get_remote_error(error);
        // Copied before the GLib string is freed, since the comparisons below still need it.
        const std::string remote = name ? name : "";
        g_free(name);
        if (remote == "org.freedesktop.Secret.Error.IsLocked" ||
            remote == "org.freedesktop.Secret.Error.NoSuchObject")
            return KeyringTrouble::Cancelled;
    }
    return KeyringTrouble::Unavailable;
}

std::string notRememberedText(KeyringTrouble why) {
    if (why == KeyringTrouble::Cancelled)
        return "Your sign-in won't be remembered after Sonvela closes: the keyring's prompt was cancelled, "
               "so it couldn't be saved. You'll sign in again next time.";
    return "Your sign-in won't be remembered after Sonvela closes: no keyring answered, so it couldn't be "
           "saved. You'll sign in again next time.";
}

std::unique_ptr<RefreshTokenStore> makeSystemTokenStore(NotRememberedNotice notice) {
    return std::make_unique<SecretServiceStore>(std::move(notice));
}

} // namespace sonvela::auth
