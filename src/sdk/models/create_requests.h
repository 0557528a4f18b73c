#pragma once
// Bodies that create a hangout, a bubble, a voxlet, a comment, a playlist or a report. Nearly
// every member is optional, so a body holds only what its caller fills.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The body of POST `/hangouts`, made by the new-hangout dialog; the response is read as
/// `HangoutSuccessResponse` (the created hangout).
struct CreateHangoutRequest {
    std::optional<std::string> description;
    std::optional<std::string> pin_until;
    std::string title;
    std::optional<std::string> visibility;

    bool operator==(const CreateHangoutRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateHangoutRequest& v);
void to_json(nlohmann::json& j, const CreateHangoutRequest& v);

/// The body of POST `/bubbles`, made by the new-bubble dialog; the response is read as `BubbleResponse` (the
/// created bubble).
struct CreateBubbleRequest {
    std::optional<std::string> description;
    std::string name;
    std::optional<std::string> visibility;

    bool operator==(const CreateBubbleRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateBubbleRequest& v);
void to_json(nlohmann::json& j, const CreateBubbleRequest& v);

/// The body of POST `/voxlets`, which publishes a voxlet from a processed audio file.
struct CreateVoxletRequest {
    std::string audio_file_id;
    std::optional<std::string> bubble_id;
    std::optional<std::string> content_type_key;
    std::optional<std::string> description;
    std::optional<bool> is_ai;
    std::optional<bool> is_explicit;
    std::optional<std::string> slug;
    std::optional<std::string> status;
    std::string title;
    std::optional<std::string> visibility;
    std::optional<std::string> zone_slug;

    bool operator==(const CreateVoxletRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateVoxletRequest& v);
void to_json(nlohmann::json& j, const CreateVoxletRequest& v);

/// The body of POST `/voxlets/{voxlet_id}/comments`, whose placeholder is the `public_id` of the voxlet
/// commented on.
struct CreateCommentRequest {
    std::optional<std::string> audio_file_id;
    std::optional<std::string> parent_comment_id;
    std::optional<std::string> text_content;

    bool operator==(const CreateCommentRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateCommentRequest& v);
void to_json(nlohmann::json& j, const CreateCommentRequest& v);

/// The body of POST `/playlists`, which creates a playlist owned by the member; the answer is a
/// `PlaylistResponse`.
struct CreatePlaylistRequest {
    std::optional<std::string> description;
    std::string name;
    std::optional<std::string> visibility;

    bool operator==(const CreatePlaylistRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreatePlaylistRequest& v);
void to_json(nlohmann::json& j, const CreatePlaylistRequest& v);

/// The body of POST `/reports`, built by the report dialog when the member submits a report; the answer is a
/// `ReportResponse`.
struct CreateReportRequest {
    std::optional<std::vector<std::string>> evidence_urls;
    std::optional<std::string> free_text;
    std::int64_t reason_id = 0;
    std::string target_id;
    std::string target_type;

    bool operator==(const CreateReportRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateReportRequest& v);
void to_json(nlohmann::json& j, const CreateReportRequest& v);

} // namespace sonvela::sdk::models
