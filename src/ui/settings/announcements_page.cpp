/*
 * Builds the Announcements page, where a change of speech output is tried before it is stored. The
 * choice starts a 400 ms timer, and applyOutput then asks the announcer to switch. The outcome is
 * brought to the UI thread, where a success is stored and a failure is spoken, and showOutcome
 * updates the page if it is still there. The notifications checkbox needs none of this and stores
 * its value at once.
 */
#include "ui/settings/announcements_page.h"

#include "a11y/announcer.h"
#include "a11y/speech_backend.h"
#include "context/app_context.h"
#include "context/prefs.h"
#include "kit/replies.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "ui/settings/settings_dialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>

namespace sonvela::ui {

namespace {

class AnnouncementsPage final : public kit::ViewPanel {
public:
    AnnouncementsPage(wxWindow* parent, app::AppContext& context)
        : kit::ViewPanel(parent), m_context(context) {}
    ~AnnouncementsPage() override {
        // A choice made just before the dialog closed still takes effect, without the page.
        if (m_applyTimer && m_applyTimer->running()) {
            // Comes first so that the page's part of the outcome is not run on a destroyed page;
            // the controls still exist here, so applyOutput can read the selection.
            retire();
            applyOutput();
        }
    }

protected:
    void initUi() override {
        // Kept for the life of the page, so an index in the choice always maps to the name it was
        // built from.
        m_backends = m_context.announcer->backendNames();
        m_output = addChoice(
            {.caption = "&Speech output",
             .items = kit::choiceItems("Automatic", m_backends),
             .selection = kit::choiceIndex(m_backends, app::Prefs::speechOutput()),
             .onChange = [this](int) { m_applyTimer->start(std::chrono::milliseconds(400), true); }});
        m_output->SetName("output");
        m_speaking = addLabel({.text = kit::fromUtf8(speakingText(*m_context.announcer))});
        m_speaking->SetName("speaking");
        auto* notifications =
            addCheckbox({.label = "Show &desktop notifications while Sonvela is in the background",
                         .value = app::Prefs::desktopNotifications(),
                         .onToggle = [](bool on) { app::Prefs::setDesktopNotifications(on); }});
        notifications->SetName("notifications");
        addHint({.text = "A new message, or your turn in a game, while another window is in front.",
                 .control = notifications})
            ->SetName("notifications_about");
        m_applyTimer = makePageTimer(*this, [this] { applyOutput(); });
    }

private:
    // Static, so the callbacks in applyOutput can use it without the page.
    static std::string speakingText(a11y::Announcer& announcer) {
        const auto name = announcer.backendName();
        if (!name.empty())
            return "Announcements go through " + name + ".";
        const auto why = announcer.whyNoOutput();
        return why.empty() ? std::string(a11y::kNoSpeechOutputText) : why;
    }

    // The outcome of a switch arrives from the speech thread once the output has opened or failed
    // to, which can take a speech daemon seconds. The choice is stored and confirmed even when the
    // dialog closed meanwhile; the page itself is brought up to date only while it stands.
    void applyOutput() {
        m_applyTimer->stop();
        const int selection = m_output->GetSelection();
        const auto name = kit::choiceName(m_backends, selection);
        // With no selection GetSelection gives -1, which would turn into a huge unsigned index; 0
        // is used instead.
        const std::string item =
            m_output->GetString(static_cast<unsigned>(std::max(selection, 0))).utf8_string();
        // Read before the switch, as the preference is overwritten on success: it is what the
        // announcer is given as the earlier output and what the choice returns to after a failure.
        const auto stored = app::Prefs::speechOutput();
        auto* announcer = m_context.announcer;
        auto page = replies().wrap([this, stored](bool started) { showOutcome(started, stored); });
        // Captures copies and the announcer's pointer but not `this`, since the page may be
        // destroyed before the answer. Only `page` leads back to it, and that is wrapped by
        // replies().
        announcer->switchBackend(name, stored, [=](bool started) mutable {
            kit::runOnUi([=]() mutable {
                if (started) {
                    app::Prefs::setSpeechOutput(name);
                    announcer->speak(speakingText(*announcer), a11y::kQueue);
                } else {
                    // Said through the output the announcer went back to.
                    announcer->speak(item + " didn't start.", a11y::kInterrupt);
                }
                page(started);
            });
        });
    }

    void showOutcome(bool started, const std::string& stored) {
        // Setting the selection from code raises no change event in wxWidgets, so going back does
        // not start the timer again.
        if (!started)
            m_output->SetSelection(kit::choiceIndex(m_backends, stored));
        m_speaking->SetLabelText(kit::fromUtf8(speakingText(*m_context.announcer)));
    }

    app::AppContext& m_context;
    std::vector<std::string> m_backends;
    wxChoice* m_output = nullptr;
    wxStaticText* m_speaking = nullptr;
    std::unique_ptr<ViewTimer> m_applyTimer;
};

} // namespace

// The parent window owns the returned page.
kit::ViewPanel* makeAnnouncementsPage(wxWindow* parent, app::AppContext& context) {
    return new AnnouncementsPage(parent, context);
}

} // namespace sonvela::ui
