/*
 * Serves the rows of a voxlet list from items, wording labels and cells at each call instead of
 * storing them. Row lookups go through indexOf, so reversing changes only what is shown, while
 * append, find and update work on items directly. Labels combine the record with the playback
 * state, the reaction types and a moment in time, and update compares two such labels to tell
 * whether a row now reads differently.
 */
#include "ui/voxlets/voxlet_list_source.h"

#include "context/app_context.h"
#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"

#include <unordered_set>

namespace sonvela::ui {

using kit::fromUtf8;

namespace {

int playbackStateOf(const app::AppContext& context, const std::string& publicId) {
    return context.playback->stateOf(publicId);
}

} // namespace

VoxletListSource::VoxletListSource(app::AppContext& context)
    : context(&context), clock(&platform::systemClock()) {}

std::size_t VoxletListSource::count() const {
    return items.size();
}

std::size_t VoxletListSource::indexOf(std::size_t row) const {
    // With 5 items reversed, row 0 gives 4 and row 4 gives 0. The row must be below count(): the
    // subtraction is unsigned and would wrap.
    return reversed ? items.size() - 1 - row : row;
}

std::string VoxletListSource::key(std::size_t row) const {
    return at(row).public_id;
}

wxString VoxletListSource::text(std::size_t row) const {
    return fromUtf8(rowLabel(at(row)));
}

wxString VoxletListSource::steadyText(std::size_t row) const {
    // Ages are worded against a constant moment, so passing time alone does not alter this text.
    // The raw created_at is added so that a different posting time does. The playback state still
    // counts.
    return fromUtf8(rowLabelAt(at(row), kit::kSteadyMoment) + "\n" + at(row).created_at);
}

wxString VoxletListSource::cellText(std::size_t row, std::size_t column) const {
    const auto& voxlet = at(row);
    switch (column) {
    case 0:
        return fromUtf8(format::displayNameOf(voxlet.author));
    case 1: {
        std::string title = format::trim(voxlet.title);
        // Loading shows no mark: only what the member hears counts as playing.
        switch (playbackStateOf(*context, voxlet.public_id)) {
        case 2:
            title += " (playing)";
            break;
        case 3:
            title += " (paused)";
            break;
        default:
            break;
        }
        return fromUtf8(title);
    }
    case 2:
        // An unknown length leaves the cell blank, whereas missing comment and reaction counts
        // below show as 0.
        return voxlet.duration_seconds ? fromUtf8(format::durationText(double(*voxlet.duration_seconds)))
                                       : wxString();
    case 3: {
        const auto posted = format::parseTimestamp(voxlet.created_at);
        return posted ? fromUtf8(format::relativeTimeText(*posted, clock->wallNow())) : wxString();
    }
    case 4:
        return fromUtf8(std::to_string(voxlet.comment_count.value_or(0)));
    case 5:
        return fromUtf8(
            std::to_string(voxlet.reaction_counts ? format::totalReactions(*voxlet.reaction_counts) : 0));
    default:
        return {};
    }
}

kit::ListImages* VoxletListSource::images() const {
    return context->avatars;
}

int VoxletListSource::imageIndex(std::size_t row) const {
    return imageFor(context->avatars, avatarRefOfUser(at(row).author));
}

void VoxletListSource::append(const std::vector<sdk::models::Voxlet>& batch) {
    std::unordered_set<std::string> listed;
    listed.reserve(items.size() + batch.size());
    for (const auto& voxlet : items)
        listed.insert(voxlet.public_id);
    // insert reports whether the id was new, and the set grows along the way, so repeats inside
    // the batch are dropped too: with A and B listed, a batch of B, C, C adds one C.
    for (const auto& voxlet : batch)
        if (listed.insert(voxlet.public_id).second)
            items.push_back(voxlet);
}

sdk::models::Voxlet* VoxletListSource::find(const std::string& publicId) {
    for (auto& voxlet : items)
        if (voxlet.public_id == publicId)
            return &voxlet;
    return nullptr;
}

const sdk::models::Voxlet* VoxletListSource::find(const std::string& publicId) const {
    // The non-const overload only searches, so sharing its loop through the cast modifies nothing.
    return const_cast<VoxletListSource*>(this)->find(publicId);
}

bool VoxletListSource::update(const sdk::models::Voxlet& fresh) {
    sdk::models::Voxlet* listed = find(fresh.public_id);
    if (!listed)
        return false;
    // Taken before the assignment overwrites the old record. The record is replaced even when both
    // labels match, so false can also mean that only data outside the label changed.
    const std::string before = rowLabel(*listed);
    *listed = fresh;
    return rowLabel(*listed) != before;
}

std::string VoxletListSource::rowLabel(const sdk::models::Voxlet& voxlet) const {
    return rowLabelAt(voxlet, clock->wallNow());
}

std::string VoxletListSource::rowLabelAt(const sdk::models::Voxlet& voxlet, format::TimePoint now) const {
    format::VoxletRowContext row;
    row.now = now;
    row.reactionTypes = &context->reactionTypes;
    row.state = playbackStateOf(*context, voxlet.public_id);
    row.pinned = false;
    return format::voxletRowLabel(voxlet, row);
}

// The order must match the case numbers in cellText, from 0 for Author to 5 for Reactions.
std::vector<kit::ListColumn> VoxletListSource::columns() {
    return {{"Author", 140}, {"Title", 320},   {"Length", 70},
            {"Posted", 130}, {"Comments", 80}, {"Reactions", 80}};
}

} // namespace sonvela::ui
