// The composer's voxlet in the context's store of work that didn't go out (app::KeptTakes): a record
// from its first take or word, changed as the member changes it, so a crash loses none of it; kept
// for the next composer when this one goes without the member's say.

#include "ui/compose/compose_view.h"

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "context/kept_takes.h"
#include "kit/text_helpers.h"
#include "text/time_text.h"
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

app::KeptVoxlet ComposeView::currentVoxlet() const {
    app::KeptVoxlet voxlet;
    voxlet.owner = memberOf(m_ctx);
    voxlet.title = m_title ? kit::toUtf8(m_title->GetValue()) : std::string();
    voxlet.take = m_takePath;
    const double recorded = m_recorder.status().seconds;
    voxlet.seconds = m_takeSeconds > 0 ? m_takeSeconds : recorded;
    voxlet.audioFileId = m_audioFileId;
    // Who may see it goes with it: the next composer must not put it back as the default visibility.
    if (m_visibility)
        voxlet.visibility = std::string(visibilityAt(m_visibility->GetSelection()).key);
    voxlet.explicitContent = m_explicit && m_explicit->GetValue();
    voxlet.aiGenerated = m_ai && m_ai->GetValue();
    if (const auto* target = currentTarget()) {
        voxlet.toBubble = target->isBubble;
        voxlet.target = target->key;
    } else if (m_keptTarget) {
        voxlet.target = m_keptTarget->key;
    } else if (!m_preferredBubble.empty()) {
        voxlet.toBubble = true;
        voxlet.target = m_preferredBubble;
    }
    return voxlet;
}

void ComposeView::keepNow() {
    if (m_finished || m_publishing)
        return;
    auto& store = app::KeptTakes::of(m_ctx);
    const bool content =
        !m_takePath.empty() || m_audioFileId.has_value() || (m_title && !m_title->GetValue().empty());
    if (!content) {
        if (m_keptId != 0) // nothing left of it: the member took it all back
            store.discardVoxlet(std::exchange(m_keptId, 0));
        return;
    }
    if (m_keptId == 0)
        m_keptId = store.keepVoxlet(currentVoxlet());
    else
        store.updateVoxlet(m_keptId, currentVoxlet());
}

void ComposeView::keepUnfinished() {
    if (m_finished || !m_title)
        return;
    m_finished = true;
    m_recorder.stop(); // a take still recording is finished and closed first
    auto& store = app::KeptTakes::of(m_ctx);
    if (m_publishing) {
        // Its record says it may have gone; the publish's answer settles it, wherever it comes.
        if (m_keptId != 0)
            store.releaseVoxlet(m_keptId);
        spdlog::info("compose: the voxlet is kept for the next composer until its publish is answered");
        return;
    }
    m_finished = false;
    keepNow();
    m_finished = true;
    if (m_keptId != 0) {
        store.releaseVoxlet(m_keptId);
        spdlog::info("compose: the voxlet is kept for the next composer");
    }
}

void ComposeView::discardKept() {
    if (m_keptId != 0)
        app::KeptTakes::of(m_ctx).discardVoxlet(std::exchange(m_keptId, 0));
}

void ComposeView::restoreKept() {
    auto kept = app::KeptTakes::of(m_ctx).claimVoxlet(memberOf(m_ctx));
    if (!kept)
        return;
    m_keptId = kept->id;
    m_title->ChangeValue(kit::fromUtf8(kept->title));
    std::error_code ec;
    if (!kept->take.empty() && std::filesystem::is_regular_file(kept->take, ec)) {
        m_takePath = kept->take;
        m_takeSeconds = kept->seconds;
        m_elapsed->ChangeValue(kit::fromUtf8(format::durationText(kept->seconds)));
        m_record->SetLabel("Record again");
    }
    if (kept->audioFileId) {
        m_audioFileId = kept->audioFileId;
        setStatus("Ready to publish", false);
    } else if (!m_takePath.empty()) {
        m_takeUploadFailed = true; // offered again through "Upload again"
        setStatus(kept->found ? "Found in the kept folder: Upload again sends it up."
                              : "Kept from last time: Upload again sends it up.",
                  false);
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
    say(kept->found
            ? "A recording found in the kept folder is back, " + format::durationText(kept->seconds) + "."
            : "Your voxlet from last time is back.",
        a11y::kQueue);
}

} // namespace sonvela::ui
