#pragma once
// Tokens of the local media server (media/token.mjs checks them): JSON Web Tokens signed with
// HMAC-SHA256 by the holder of the API secret. A join token names the participant and the one room
// it may join; an admin token opens the server's control endpoint for one room; a webhook token
// (media/webhook.mjs makes them) vouches for one notice the server posts to the service.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace sonvela::fakeservice {

/// The media server's one key pair: the key travels in every token ("iss"), the secret signs them.
struct MediaKeys {
    std::string apiKey;
    std::string apiSecret;
};

/// Who joins which room, as the room's other participants see them.
struct MediaJoin {
    std::string identity;    ///< the member id
    std::string name;        ///< the member's full name
    std::string metadata;    ///< the text every participant reads as this one's metadata
    std::string room;        ///< the hangout id
    bool canPublish = false; ///< on the stage: the member may send sound
};

/// How long a join token lasts: long enough for a rejoin late in a long hangout.
inline constexpr std::chrono::hours kMediaJoinLifetime{6};
/// How long an admin token for one control call lasts.
inline constexpr std::chrono::minutes kMediaAdminLifetime{10};

/// A join token valid from `now` for `lifetime`, for the room of `join` only.
std::string mediaJoinToken(const MediaKeys& keys, const MediaJoin& join,
                           std::chrono::system_clock::time_point now,
                           std::chrono::seconds lifetime = kMediaJoinLifetime);
/// A token for the control endpoint of `room`.
std::string mediaAdminToken(const MediaKeys& keys, const std::string& room,
                            std::chrono::system_clock::time_point now);

/// How long the media server's signature on one of its notices lasts.
inline constexpr std::chrono::minutes kMediaWebhookLifetime{1};

/// The signature the media server puts on a notice it posts to the service (who joined or left a
/// room): its "sha256" claim is the body's SHA-256, so the token vouches for exactly that body.
std::string mediaWebhookToken(const MediaKeys& keys, std::string_view body,
                              std::chrono::system_clock::time_point now);
/// Whether `token` signs `body` with the key pair and is valid at `now` (10 s of clock skew allowed).
bool mediaWebhookSigned(const MediaKeys& keys, std::string_view token, std::string_view body,
                        std::chrono::system_clock::time_point now);

/// Base64url without padding, as the tokens' three parts are written.
std::string base64Url(std::string_view bytes);
/// Base64url without padding back to bytes; nothing for a text with any other character ("=" too).
std::optional<std::string> fromBase64Url(std::string_view text);

} // namespace sonvela::fakeservice
