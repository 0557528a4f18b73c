/*
 * Turns the composer's values into decisions and texts, with no window and no state kept between
 * calls. publishRefusal and voxletBody are two halves of one step: the first finds what still
 * blocks publishing, the second builds the request and checks nothing itself, so it relies on the
 * first having passed. Both go through trimTitle, so the title that is checked is the title that
 * is sent. What must be remembered, such as the last spoken quarter or the earlier destination,
 * comes in as an argument and goes back in the result.
 */
#include "ui/compose/compose_rules.h"

#include "ui/compose/visibility_choices.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace sonvela::ui {

// The order decides what the member hears: with a take still recording and no title, only "Stop
// recording first" comes back.
std::optional<PublishRefusal> publishRefusal(const PublishState& state) {
    if (!state.postLimitText.empty())
        return PublishRefusal{state.postLimitText, ""};
    if (state.recording)
        return PublishRefusal{"Stop recording first", "record"};
    if (state.preparing)
        return PublishRefusal{"Still preparing the audio. Publish when it says ready.", "audio_status"};
    // After a failed upload "Add audio first" alone would read as if none had been chosen.
    if ((!state.audioFileId || state.audioFileId->empty()) && !state.audioFailure.empty())
        return PublishRefusal{"Add audio first. The last try failed: " + state.audioFailure, "source"};
    // An empty id counts as no audio, just like an absent one.
    if (!state.audioFileId || state.audioFileId->empty())
        return PublishRefusal{"Add audio first", "source"};
    if (trimTitle(state.title).empty())
        return PublishRefusal{"Add a title", "title"};
    if (!state.target)
        return PublishRefusal{"Choose where this goes", "target"};
    return std::nullopt;
}

std::string trimTitle(const std::string& title) {
    constexpr const char* kBlanks = " \t\n\v\f\r";
    const auto first = title.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    // The search from the end can't fail here, since a non-blank was found above. For "  Hi "
    // first is 2 and the last is 3, so 3 - 2 + 1 keeps two characters.
    return title.substr(first, title.find_last_not_of(kBlanks) - first + 1);
}

sdk::models::CreateVoxletRequest voxletBody(const std::string& audioFileId, const std::string& title,
                                            const format::PostTarget& target, const std::string& visibility,
                                            bool explicitContent, bool ai) {
    sdk::models::CreateVoxletRequest body;
    body.audio_file_id = audioFileId;
    body.title = trimTitle(title);
    body.status = "published";
    body.visibility = visibility;
    format::applyPostTarget(body, target, visibility);
    body.is_explicit = explicitContent;
    body.is_ai = ai;
    return body;
}

TargetChoice chooseTarget(const std::vector<format::PostTarget>& targets,
                          const std::optional<format::PostTarget>& before,
                          const std::string& preferredBubble) {
    TargetChoice choice;
    if (before)
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].isBubble == before->isBubble && targets[i].key == before->key) {
                choice.selection = i;
                break;
            }
    if (!choice.selection)
        choice.selection = format::firstZoneIndex(targets);
    if (!preferredBubble.empty()) {
        // Assumed missing until a match clears it; without one, the selection made above stands.
        choice.preferredMissing = true;
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].isBubble && targets[i].key == preferredBubble) {
                choice.selection = i;
                choice.preferredMissing = false;
                break;
            }
    }
    return choice;
}

std::optional<int> defaultVisibilityRow(const std::vector<sdk::models::UserSetting>& settings) {
    for (const auto& setting : settings) {
        // The type is tested first because get<std::string>() throws on any other JSON type. An
        // unusable entry doesn't end the search.
        if (setting.key != "privacy.default_visibility" || !setting.value.is_string())
            continue;
        const int row = findVisibility(setting.value.get<std::string>());
        if (row >= 0)
            return row;
    }
    return std::nullopt;
}

UploadProgressText uploadProgressText(double fraction, int spokenQuarter) {
    const int percent = int(fraction * 100.0);
    const int quarter = percent / 25;
    UploadProgressText out{"Uploading " + std::to_string(percent) + "%", false, spokenQuarter};
    // With quarter 1 spoken, 0.6 gives 60 / 25 = 2 and is said; 0.7 is still quarter 2 and stays
    // silent. A jump from 10% to 80% speaks once.
    if (quarter > spokenQuarter && percent < 100) {
        out.speak = true;
        out.quarter = quarter;
    }
    return out;
}

std::string audioFileStartFolder(const std::string& lastUsed, const std::string& music,
                                 const std::string& home) {
    for (const auto* folder : {&lastUsed, &music}) {
        std::error_code ec;
        // With the error code, a folder that can't be read is passed over instead of throwing.
        if (!folder->empty() && std::filesystem::is_directory(std::filesystem::path(*folder), ec))
            return *folder;
    }
    return home;
}

} // namespace sonvela::ui
