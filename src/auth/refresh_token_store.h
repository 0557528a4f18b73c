#pragma once
// Where the one secret that outlives a run, the refresh token, is kept between starts.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::auth {

/// Keeps one refresh token per target name (the profile's client name, so profiles stay apart).
class RefreshTokenStore {
public:
    virtual ~RefreshTokenStore() = default;
    /// Writes or replaces the token; false when it could not be kept.
    virtual bool storeRefreshToken(const std::string& target, const std::string& token) = 0;
    /// The stored token; empty when none is stored or it could not be read.
    virtual std::optional<std::string> readStoredRefreshToken(const std::string& target) = 0;
    /// Forgets the token; a missing one is fine.
    virtual void deleteStoredRefreshToken(const std::string& target) = 0;

    using TokenRead = std::function<void(std::optional<std::string>)>;
    /// Reads the token and hands it to `done` on whichever thread has it, maybe inside the call. A
    /// store whose reads can wait (an unlock prompt, a keyring starting) answers from its own thread.
    virtual void readStoredRefreshTokenLater(const std::string& target, TokenRead done) {
        done(readStoredRefreshToken(target));
    }
};

/// Holds tokens for this run only.
class MemoryTokenStore final : public RefreshTokenStore {
public:
    bool storeRefreshToken(const std::string& target, const std::string& token) override;
    std::optional<std::string> readStoredRefreshToken(const std::string& target) override;
    void deleteStoredRefreshToken(const std::string& target) override;

private:
    std::map<std::string, std::string> m_tokens;
};

/// Why a sign-in is kept for this run only.
enum class KeyringTrouble {
    Cancelled,  ///< the keyring's unlock or save prompt was dismissed
    Unavailable ///< no Secret Service answered, or it failed
};
/// Said when a keyring call waits past a moment: the keyring's own prompt may be asking.
inline constexpr const char* kKeyringWaitText =
    "Waiting for the keyring, which may be asking for its password.";
/// The sentence the member hears once when the sign-in won't be remembered after this run.
std::string notRememberedText(KeyringTrouble why);
/// Told once, on the store's thread, with notRememberedText, when a token could only be kept in
/// memory; may be empty.
using NotRememberedNotice = std::function<void(const std::string& sentence)>;

/// The desktop's Secret Service through libsecret, blocking (the program wraps it in a SerialTokenStore);
/// while none answers, tokens are kept in memory for the run: the log says so once, and `notice` hears
/// it when the first token goes to memory instead.
std::unique_ptr<RefreshTokenStore> makeSystemTokenStore(NotRememberedNotice notice = {});

} // namespace sonvela::auth
