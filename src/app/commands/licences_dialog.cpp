/*
 * Reads and parses the notices file, then shows either a warning when there are no entries or a
 * modal dialog with a list and a text box. The dialog's body owns the parsed notices, and the list
 * source only refers to them. Selecting a row writes that entry's text into the box. The controls
 * exist only once the body's initUi has run, so focusTarget falls back to the base class before
 * that.
 */
#include "app/commands/licences_dialog.h"

#include "context/prefs.h"
#include "kit/view_panel.h"
#include "text/notices.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <fstream>
#include <iterator>
#include <string>

namespace sonvela::ui {

namespace {

class NoticeListSource final : public kit::ListSource {
public:
    explicit NoticeListSource(const std::vector<format::Notice>& notices) : m_notices(notices) {}
    std::size_t count() const override { return m_notices.size(); }
    // The row number is enough as a key because the entries don't change while the dialog is open.
    std::string key(std::size_t row) const override { return std::to_string(row); }
    wxString text(std::size_t row) const override {
        return wxString::FromUTF8(format::noticeTitle(m_notices.at(row)));
    }
    wxString cellText(std::size_t row, std::size_t) const override { return text(row); }

private:
    // A reference, not a copy, so the vector must outlive this source.
    const std::vector<format::Notice>& m_notices;
};

class LicencesBody final : public kit::ViewPanel {
public:
    LicencesBody(wxWindow* dialog, format::Notices file)
        : ViewPanel(dialog), m_file(std::move(file)), m_source(m_file.entries) {}

    wxWindow* focusTarget() override { return m_list ? m_list->window() : ViewPanel::focusTarget(); }

protected:
    void initUi() override {
        auto* intro = addTextbox({.caption = "&About these notices",
                                  .value = wxString::FromUTF8(m_file.intro),
                                  .multiline = true,
                                  .readOnly = true});
        intro->SetMinSize(wxSize(-1, FromDIP(70)));
        m_list = addList({.caption = "&Software",
                          .source = &m_source,
                          .columns = {{.title = "Software", .width = 420}},
                          .header = false,
                          .proportion = 1});
        // The handler writes to m_licence, which is created just below, so no row may be selected
        // before then.
        m_list->onSelect = [this](std::size_t row) { show(row); };
        m_licence = addTextbox({.caption = "&Licence", .multiline = true, .readOnly = true, .proportion = 2});
        m_list->refresh(false);
        // Calling show directly fills the box whether or not select runs onSelect; a second call
        // would only write the same text again.
        if (m_list->select(0))
            show(0);
    }

private:
    void show(std::size_t row) {
        if (row >= m_file.entries.size())
            return;
        const auto& notice = m_file.entries[row];
        const std::string text = notice.licence.empty() ? notice.text : notice.licence + "\n\n" + notice.text;
        // ChangeValue, unlike SetValue, sends no text event.
        m_licence->ChangeValue(wxString::FromUTF8(text));
    }

    // Must stay declared before m_source, which is constructed with a reference to m_file.entries.
    format::Notices m_file;
    NoticeListSource m_source;
    kit::VirtualList* m_list = nullptr;
    wxTextCtrl* m_licence = nullptr;
};

std::string readAll(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are in the file; one that can't be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

void showLicences(wxWindow* parent) {
    showLicences(parent, app::exeDir());
}

format::Notices readNotices(const std::filesystem::path& folder) {
    return format::parseNotices(readAll(folder / format::kNoticesFileName));
}

wxString missingNoticesText() {
    return wxString::Format("The licence notices are missing from this copy of Sonvela. They belong in "
                            "%s beside sonvela.",
                            format::kNoticesFileName);
}

void showLicences(wxWindow* parent, const std::filesystem::path& folder) {
    auto file = readNotices(folder);
    if (file.entries.empty()) {
        wxMessageBox(missingNoticesText(), "Licences", wxOK | wxICON_WARNING, parent);
        return;
    }
    wxDialog dialog(parent, wxID_ANY, "Licences", wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog");
    // The dialog lives on the stack, but its child windows are made with new because wxWidgets
    // deletes them with their parent.
    auto* body = new LicencesBody(&dialog, std::move(file));
    body->init();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(body, 1, wxEXPAND | wxALL, dialog.FromDIP(8));
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(&dialog, wxID_CLOSE));
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, dialog.FromDIP(8));
    dialog.SetEscapeId(wxID_CLOSE);
    // Fitting also sets the minimum size, so it comes before the larger starting size below.
    dialog.SetSizerAndFit(sizer);
    dialog.SetSize(dialog.FromDIP(wxSize(640, 560)));
    dialog.Centre(wxBOTH);
    // Capturing the local dialog by reference works because ShowModal returns before it goes out
    // of scope.
    dialog.Bind(
        wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_CLOSE); }, wxID_CLOSE);
    if (auto* target = body->focusTarget())
        target->SetFocus();
    dialog.ShowModal();
}

} // namespace sonvela::ui
