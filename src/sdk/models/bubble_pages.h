#pragma once
// The member's bubbles and bubble invitations.

#include "sdk/models/bubble.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// A page of the bubbles the signed-in member belongs to (cursor paging).
struct MyBubblesPage {
    bool has_more = false;
    std::vector<Bubble> items;
    std::optional<std::string> next_cursor;

    bool operator==(const MyBubblesPage&) const = default;
};
void from_json(const nlohmann::json& j, MyBubblesPage& v);
void to_json(nlohmann::json& j, const MyBubblesPage& v);

/// The result of GET `/bubbles/mine` (no query keys).
struct ListMyBubblesResponse {
    MyBubblesPage data;
    bool success = false;

    bool operator==(const ListMyBubblesResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListMyBubblesResponse& v);
void to_json(nlohmann::json& j, const ListMyBubblesResponse& v);

/// A page of the bubbles the signed-in member has been invited to (cursor paging).
struct MyBubbleInvitesPage {
    bool has_more = false;
    std::vector<Bubble> items;
    std::optional<std::string> next_cursor;

    bool operator==(const MyBubbleInvitesPage&) const = default;
};
void from_json(const nlohmann::json& j, MyBubbleInvitesPage& v);
void to_json(nlohmann::json& j, const MyBubbleInvitesPage& v);

/// The result of GET `/bubbles/invites` (no query keys), read by the bubbles screen on each reload.
struct ListMyBubbleInvitesResponse {
    MyBubbleInvitesPage data;
    bool success = false;

    bool operator==(const ListMyBubbleInvitesResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListMyBubbleInvitesResponse& v);
void to_json(nlohmann::json& j, const ListMyBubbleInvitesResponse& v);

} // namespace sonvela::sdk::models
