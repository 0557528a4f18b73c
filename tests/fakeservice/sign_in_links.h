#pragma once
// The sign-in links the service "e-mails": the latest one waits until a control request opens it
// (as a browser would), which sends its one-time code to the loopback address the client gave, its
// state value kept.
// The code then trades for a session only with the PKCE verifier of the same attempt.

#include <mutex>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

/// Where an opened link goes: the client's loopback port and path with its query, code included.
struct OpenedLink {
    int port = 0;
    std::string target;
};

class SignInLinks {
public:
    /// Keeps the attempt's link; false (and nothing kept) when the address is not on the allow-list.
    bool remember(const std::string& email, const std::string& redirectTo, const std::string& challenge);
    /// Where the waiting link goes, with its one-time code (issued on the first opening); nothing
    /// when no link waits.
    std::optional<OpenedLink> open();
    /// The e-mail address of the attempt when the code is known and the verifier matches; the code
    /// is used up either way.
    std::optional<std::string> exchange(const std::string& code, const std::string& verifier);

private:
    struct Pending {
        std::string email;
        int port = 0;
        std::string target;
        std::string challenge;
        std::string code;
    };

    std::mutex m_mutex;
    std::optional<Pending> m_pending;
};

/// base64url (no padding) of the SHA-256 of the verifier: the S256 challenge.
std::string s256Challenge(const std::string& verifier);

} // namespace sonvela::fakeservice
