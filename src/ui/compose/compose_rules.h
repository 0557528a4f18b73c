#pragma once
// The composer's rules without a window: what publishing refuses and in which order, the body it
// sends, which "Post to" entry stays selected when the destinations change, the saved default
// visibility, and the upload progress texts. Tested plainly, beside the view.

#include "sdk/models/create_requests.h"
#include "sdk/models/settings.h"
#include "text/composer_text.h"

#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

/// What the composer holds when the member presses "Publish".
struct PublishState {
    std::string postLimitText; ///< the cool-down sentence, empty when posting is allowed
    bool recording = false;    ///< the recorder is recording or paused
    bool preparing = false;    ///< an upload or import runs
    std::optional<std::string> audioFileId;
    std::string audioFailure;                   ///< why the last upload or import failed, empty when none did
    std::string title;                          ///< as typed
    const format::PostTarget* target = nullptr; ///< the "Post to" entry, null when none
};

/// A refusal: what is said and the control that takes the focus (empty: the focus stays).
struct PublishRefusal {
    std::string text;
    std::string focus;
    bool operator==(const PublishRefusal&) const = default;
};

/// The first check publishing fails, in order, or nothing when it may go.
std::optional<PublishRefusal> publishRefusal(const PublishState& state);

/// The title without ASCII white space at either end.
std::string trimTitle(const std::string& title);

/// The POST /voxlets body: the audio, the trimmed title, "published", the destination (with the
/// visibility for a zone) and the two content flags.
sdk::models::CreateVoxletRequest voxletBody(const std::string& audioFileId, const std::string& title,
                                            const format::PostTarget& target, const std::string& visibility,
                                            bool explicitContent, bool ai);

/// Where the "Post to" choice lands after its entries were rebuilt.
struct TargetChoice {
    std::optional<std::size_t> selection;
    bool preferredMissing = false; ///< a preferred bubble was asked for and is not offered
};
/// The entry equal in kind and id to the one selected before, else the first zone; a preferred
/// bubble that is offered wins over both.
TargetChoice chooseTarget(const std::vector<format::PostTarget>& targets,
                          const std::optional<format::PostTarget>& before,
                          const std::string& preferredBubble);

/// The saved default visibility's row: the first "privacy.default_visibility" whose value is a
/// string naming a row; nothing when the settings hold none that is usable.
std::optional<int> defaultVisibilityRow(const std::vector<sdk::models::UserSetting>& settings);

/// "Uploading 30%" and whether to say it: once per quarter reached, never at 100 %.
struct UploadProgressText {
    std::string text;
    bool speak = false;
    int quarter = 0; ///< the quarter to remember
};
UploadProgressText uploadProgressText(double fraction, int spokenQuarter);

/// Where the audio file chooser opens: the folder a file was last chosen from, else the member's
/// music folder, else their home; the first of them that is still a folder.
std::string audioFileStartFolder(const std::string& lastUsed, const std::string& music,
                                 const std::string& home);

} // namespace sonvela::ui
