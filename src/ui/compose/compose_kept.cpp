// The composer's voxlet when the composer has to go without the member's say: kept in the context's
// store of work that didn't go out (app::KeptTakes), on disk, and given to the next composer.

#include "ui/compose/compose_view.h"

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "context/kept_takes.h"
#include "kit/text_helpers.h"
#include "ui/compose/visibility_choices.h"

#include <spdlog/spdlog.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <system_error>
#include <utility>

namespace sonvela::ui {
namespace {

std::string memberOf(const app::AppContext& context) {
    return context.auth ? context.auth->userId() : std::string();
}

} // namespace

void ComposeView::keepUnfinished() {
    if (m_finished || !m_title || (!m_publishing && !hasContent()))
        return;
    m_finished = true;
    m_recorder.stop(); // a take still recording is finished and closed first
    const double recorded = m_recorder.status().seconds;
    app::KeptVoxlet voxlet;
    voxlet.owner = memberOf(m_ctx);
    voxlet.title = kit::toUtf8(m_title->GetValue());
    voxlet.take = std::exchange(m_takePath, {}); // kept with the voxlet, no longer the window's to delete
    voxlet.seconds = recorded > 0 ? recorded : m_takeSeconds;
    voxlet.audioFileId = m_audioFileId;
    voxlet.mayHaveGone = m_publishing;
    // Who may see it goes with it: the next composer must not put it back as the default visibility.
    voxlet.visibility = std::string(visibilityAt(m_visibility->GetSelection()).key);
    voxlet.explicitContent = m_explicit->GetValue();
    voxlet.aiGenerated = m_ai->GetValue();
    if (const auto* target = currentTarget()) {
        voxlet.toBubble = target->isBubble;
        voxlet.target = target->key;
    }
    const auto id = app::KeptTakes::of(m_ctx).keepVoxlet(std::move(voxlet));
    if (m_publishing && m_publishKept)
        *m_publishKept = id;
    spdlog::info("compose: the voxlet is kept for the next composer{}",
                 m_publishing ? " until its publish is answered" : "");
}

void ComposeView::restoreKept() {
    auto kept = app::KeptTakes::of(m_ctx).takeVoxlet(memberOf(m_ctx));
    if (!kept)
        return;
    m_title->ChangeValue(kit::fromUtf8(kept->title));
    std::error_code ec;
    if (!kept->take.empty() && std::filesystem::is_regular_file(kept->take, ec)) {
        m_takePath = kept->take;
        m_takeSeconds = kept->seconds;
        m_record->SetLabel("Record again");
    }
    if (kept->audioFileId) {
        m_audioFileId = kept->audioFileId;
        setStatus("Ready to publish", false);
    } else if (!m_takePath.empty()) {
        m_takeUploadFailed = true; // offered again through "Upload again"
        setStatus("Kept from last time: Upload again sends it up.", false);
    }
    if (const int row = findVisibility(kept->visibility); row >= 0) {
        m_visibility->SetSelection(row);
        m_visibilityKept = true; // the member's choice, over the default read meanwhile
        updateVisibilityDescription();
    }
    m_explicit->SetValue(kept->explicitContent);
    m_ai->SetValue(kept->aiGenerated);
    if (!kept->target.empty()) {
        if (kept->toBubble)
            m_preferredBubble = kept->target;
        else
            m_keptTarget = format::PostTarget{false, kept->target, {}};
    }
    showSourceRows();
    say(kept->mayHaveGone
            ? "Your voxlet from last time is back. Sonvela closed while it was being published, so "
              "it may have gone out: look at your voxlets before you publish it again."
            : "Your voxlet from last time is back.",
        a11y::kQueue);
}

} // namespace sonvela::ui
