/*
 * Builds the update question as a form dialog whose body holds a wrapped sentence and a read-only
 * notes box. Two plain functions make the texts from the offer record, so the wording needs no
 * window. The entry point blocks in the dialog's run and reduces its result to a bool.
 */
#include "app/update_offer_dialog.h"

#include "kit/form_dialog.h"
#include "kit/view_panel.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace sonvela::ui {

namespace {

class UpdateBody final : public kit::ViewPanel {
public:
    UpdateBody(wxWindow* parent, const swapkeeper::AvailableUpdate& offer, std::string currentVersion)
        : kit::ViewPanel(parent), m_offer(offer), m_currentVersion(std::move(currentVersion)) {}

    // Null until initUi has created the notes box.
    wxWindow* focusTarget() override { return m_notes; }

protected:
    void initUi() override {
        auto* about = addLabel({.text = wxString::FromUTF8(updateOfferText(m_offer, m_currentVersion))});
        // Wrap breaks the label as it stands now, so a later text change would need another call.
        // At 150% scaling, 440 becomes 660 pixels.
        about->Wrap(FromDIP(440));
        m_notes = addTextbox({.caption = "&What's new",
                              .value = wxString::FromUTF8(updateNotesText(m_offer)),
                              .multiline = true,
                              .readOnly = true,
                              .proportion = 1});
        m_notes->SetMinSize(wxSize(-1, FromDIP(140)));
    }

private:
    const swapkeeper::AvailableUpdate m_offer;
    const std::string m_currentVersion;
    wxTextCtrl* m_notes = nullptr;
};

} // namespace

std::string updateOfferText(const swapkeeper::AvailableUpdate& offer, const std::string& currentVersion) {
    std::string text = "Sonvela " + offer.version + " is available. You have " + currentVersion +
                       ". Sonvela restarts to update.";
    // The recorded text lands mid-sentence, so it must be a clause without a final full stop: "the
    // disk was full" ends as "because the disk was full."
    if (!offer.previousFailure.empty())
        // The service hands over the recorded sentence of that attempt, not a reason key.
        text += " It was tried on this computer before and put back, because " + offer.previousFailure + ".";
    return text;
}

std::string updateNotesText(const swapkeeper::AvailableUpdate& offer) {
    return offer.notes.empty() ? std::string("No notes came with this version.") : offer.notes;
}

bool showUpdateOffer(wxWindow* parent, const swapkeeper::AvailableUpdate& offer,
                     const std::string& currentVersion) {
    kit::FormDialog dialog(parent,
                           kit::FormDialog::Options{.title = "Update available",
                                                    .affirmativeLabel = "&Update now",
                                                    .cancelLabel = "&Later",
                                                    .submit = {},
                                                    .busyText = wxString::FromUTF8("Working\xE2\x80\xA6")});
    // Made on the heap because a wxWidgets parent deletes its child windows.
    dialog.body = new UpdateBody(&dialog, offer, currentVersion);
    // Any result but wxID_OK counts as "Later".
    return dialog.run() == wxID_OK;
}

} // namespace sonvela::ui
