/*
 * Fills the toolkit's about box from the build's version and the notices file, joining the intro
 * and all notices into the single string the licence page takes.
 */
#include "app/commands/about_box.h"

#include "app/commands/licences_dialog.h"
#include "build_settings.h"
#include "context/prefs.h"

#include <string>

namespace sonvela::ui {

namespace {

// The box's licence page carries the whole notices file, so every licence is one button away.
std::string licenceText(const format::Notices& notices) {
    std::string text = notices.intro;
    for (const auto& notice : notices.entries) {
        text += "\n\n" + std::string(40, '-') + "\n" + format::noticeTitle(notice);
        // Licence name and text are each optional; testing them keeps an empty one from leaving
        // blank lines.
        if (!notice.licence.empty())
            text += "\n" + notice.licence;
        if (!notice.text.empty())
            text += "\n\n" + notice.text;
    }
    return text;
}

} // namespace

wxAboutDialogInfo aboutInfo(const std::filesystem::path& folder) {
    wxAboutDialogInfo info;
    info.SetName("Sonvela");
    info.SetVersion(wxString::FromUTF8(build::kVersion));
    info.SetDescription("The desktop client of the Sonvela social audio service, built for the keyboard "
                        "and screen readers first.");
    const auto notices = readNotices(folder);
    // The test is on the entries, so a file that yields an intro but no notices still shows the
    // missing-notices text.
    info.SetLicence(notices.entries.empty() ? missingNoticesText()
                                            : wxString::FromUTF8(licenceText(notices)));
    return info;
}

void showAbout(wxWindow* parent) {
    wxAboutBox(aboutInfo(app::exeDir()), parent);
}

} // namespace sonvela::ui
