#pragma once
// What the profile and group pages share for their photo: the photo menu, choosing and checking a
// photo file, the description dialog, and two small rules about the service's photo state and errors.

#include "core/result.h"

#include <wx/string.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class wxWindow;

namespace sonvela::a11y {
class Announcer;
}

namespace sonvela::ui {

struct PhotoMenuOptions {
    std::string uploadState; ///< the service's upload_status: "open", "paused" or anything else
    bool hasPhoto = false;
    std::function<void()> onUpload{};
    std::function<void()> onDescribe{};
    std::function<void()> onRemove{};
};

/// A chosen photo.
struct PhotoFile {
    std::string contentType;
    std::string bytes;
};

/// Item labels of the photo menu, in order, with whether each is enabled.
struct PhotoMenuItem {
    wxString label;
    bool enabled = true;
    std::function<void()> run{};
};
std::vector<PhotoMenuItem> photoMenuItems(const PhotoMenuOptions& options);
/// Pops up the photo menu over `window`; the chosen item's callback runs.
void popupPhotoMenu(wxWindow* window, const PhotoMenuOptions& options);
/// True for "open" and "paused", else `otherwise`.
bool isUploadOpenOrPaused(const std::string& state, bool otherwise);
/// "Photos (*.jpg;…)|*.jpg;…"
wxString photoFileFilter();
/// The MIME type for the path's extension (any case), or empty when it is not a photo type we take.
std::string contentTypeOfPhoto(const std::filesystem::path& path);
/// Checks and reads a chosen photo; every refusal is spoken (interrupting) and gives nothing.
std::optional<PhotoFile> loadPhotoFile(const std::filesystem::path& path, a11y::Announcer& announcer);
/// Shows the file dialog and loads the chosen photo; nothing (silently) when cancelled.
std::optional<PhotoFile> choosePhotoFile(wxWindow* parent, a11y::Announcer& announcer);
/// Edits the photo's description (at most 200 characters); nothing when cancelled.
std::optional<std::string> askPhotoDescription(wxWindow* parent, const wxString& message,
                                               const std::string& current);
/// The text to show for a failed photo request: the service's own words for AVATAR_ codes and 4xx.
std::string photoErrorText(const Error& error, const std::string& fallback);

} // namespace sonvela::ui
