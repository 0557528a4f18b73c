/*
 * Builds the photo menu from the upload state and the presence of a photo, and turns a picked file
 * into bytes with a MIME type. One table of extensions feeds both the dialog's filter and the type
 * check, so the two agree. choosePhotoFile passes the chosen path to loadPhotoFile, which gives up
 * at the first failed check and speaks the reason through refuse.
 */
#include "kit/pictures/photo_menu.h"

#include "a11y/announcer.h"
#include "kit/accessibility.h"
#include "kit/menus.h"

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/textdlg.h>
#include <wx/window.h>

#include <array>
#include <fstream>
#include <iterator>
#include <utility>

namespace sonvela::ui {

namespace {

// 10 × 1024 × 1024 bytes; a file of exactly this size is still accepted. The text of kTooLarge
// names the same limit and has to change with it.
constexpr std::uintmax_t kMaxPickedPhotoBytes = 10485760;

// Extensions are lower case with their dot, as contentTypeOfPhoto lowers the path's extension
// before comparing. The count must match the entries: one set too high would leave null pointers
// for the loops to read.
constexpr std::array<std::pair<const char*, const char*>, 7> kPhotoTypes{{
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".heic", "image/heic"},
    {".heif", "image/heif"},
}};

const char* const kNotAPhoto = "This file isn't a photo we can use. Choose a JPEG, PNG, WebP, HEIC or GIF.";
const char* const kCannotOpen = "That photo couldn't be opened. Choose a different one.";
const char* const kTooLarge = "This photo is too large. Choose one under 10 MB.";

std::optional<PhotoFile> refuse(a11y::Announcer& announcer, const char* text) {
    announcer.speak(text, a11y::kInterrupt);
    return std::nullopt;
}

} // namespace

// With state "open" and a photo the list is change, edit, remove; with "paused" and no photo it is
// just the disabled notice; with another state and no photo it is empty.
std::vector<PhotoMenuItem> photoMenuItems(const PhotoMenuOptions& o) {
    std::vector<PhotoMenuItem> items;
    if (o.uploadState == "open") {
        items.push_back(
            {wxString::FromUTF8(o.hasPhoto ? "&Change photo\xE2\x80\xA6" : "&Add photo\xE2\x80\xA6"), true,
             o.onUpload});
    }
    if (o.hasPhoto) {
        items.push_back({wxString::FromUTF8("&Edit photo description\xE2\x80\xA6"), true, o.onDescribe});
        items.push_back({wxString::FromUTF8("&Remove photo\xE2\x80\xA6"), true, o.onRemove});
    }
    if (o.uploadState == "paused")
        items.push_back({"Photo uploads are paused. Try again later.", false, [] {}});
    return items;
}

void popupPhotoMenu(wxWindow* window, const PhotoMenuOptions& options) {
    wxMenu menu;
    // The list belongs to this loop, so each callback can be moved out of it into the menu.
    for (auto& item : photoMenuItems(options)) {
        auto* entry = kit::appendMenuItem(menu, item.label, std::move(item.run));
        if (!item.enabled)
            entry->Enable(false);
    }
    kit::popupBelow(*window, menu);
}

bool isUploadOpenOrPaused(const std::string& state, bool otherwise) {
    if (state == "open" || state == "paused")
        return true;
    return otherwise;
}

wxString photoFileFilter() {
    std::string patterns;
    for (const auto& [extension, type] : kPhotoTypes) {
        if (!patterns.empty())
            patterns += ";";
        patterns += std::string("*") + extension;
    }
    return wxString::FromUTF8("Photos (" + patterns + ")|" + patterns);
}

std::string contentTypeOfPhoto(const std::filesystem::path& path) {
    std::string extension = path.filename().extension().string();
    // Lowers ASCII letters only, whatever the locale: ".JPG" becomes ".jpg". A file named just
    // ".jpg" has no extension by std::filesystem's rules and so gets no type.
    for (auto& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [known, type] : kPhotoTypes) {
        if (extension == known)
            return type;
    }
    return {};
}

std::optional<PhotoFile> loadPhotoFile(const std::filesystem::path& path, a11y::Announcer& announcer) {
    const std::string type = contentTypeOfPhoto(path);
    if (type.empty())
        return refuse(announcer, kNotAPhoto);
    std::error_code ec;
    // The error_code overload reports a missing or unreadable entry through ec, where the other
    // one would throw.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return refuse(announcer, kCannotOpen);
    if (size > kMaxPickedPhotoBytes)
        return refuse(announcer, kTooLarge);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return refuse(announcer, kCannotOpen);
    // Read at most one byte past the limit, so a file that grew meanwhile is refused without
    // reading all of it.
    std::string bytes(kMaxPickedPhotoBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file below the limit ends the read early and sets the stream's fail bit, so the count of
    // bytes decides here and not the stream state. An empty file leaves nothing and is refused as
    // one that can't be opened.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.empty())
        return refuse(announcer, kCannotOpen);
    if (bytes.size() > kMaxPickedPhotoBytes)
        return refuse(announcer, kTooLarge);
    return PhotoFile{type, std::move(bytes)};
}

std::optional<PhotoFile> choosePhotoFile(wxWindow* parent, a11y::Announcer& announcer) {
    wxFileDialog dialog(parent, "Choose a photo", wxString(), wxString(), photoFileFilter(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return loadPhotoFile(std::filesystem::path(dialog.GetPath().utf8_string()), announcer);
}

std::optional<std::string> askPhotoDescription(wxWindow* parent, const wxString& message,
                                               const std::string& current) {
    wxTextEntryDialog dialog(parent, message, "Photo description", wxString::FromUTF8(current),
                             wxOK | wxCANCEL | wxCENTRE);
    kit::nameAfterMessage(&dialog);
    dialog.SetMaxLength(200);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    wxString text = dialog.GetValue();
    // Strips the right end, then the left. A text of spaces alone comes back as an empty string,
    // which callers can tell from the nullopt of a cancelled dialog.
    text.Trim(true).Trim(false);
    return text.utf8_string();
}

std::string photoErrorText(const Error& error, const std::string& fallback) {
    // A code that begins with AVATAR_ counts whatever the status. Without one, a 404 shows its own
    // message, while a 503 shows the fallback even if it carries a message.
    if (error.code.rfind("AVATAR_", 0) == 0)
        return error.message.empty() ? fallback : error.message;
    if (error.status >= 400 && error.status <= 499)
        return error.message.empty() ? fallback : error.message;
    return fallback;
}

} // namespace sonvela::ui
