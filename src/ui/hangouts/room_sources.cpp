/*
 * Answers a list control's questions about the rows of the people, chat and mixer lists. Each
 * source owns a plain vector that its owner fills, and turns a row number into a key, a label or a
 * cell on demand, with the wording left to the format functions. A row past the end gives an empty
 * key or text, so a stale row number does no harm there.
 */
#include "ui/hangouts/room_sources.h"

#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "ui/hangouts/mixer_rows.h"
#include "ui/hangouts/person_menu.h"

namespace sonvela::ui {

std::string RosterSource::key(std::size_t row) const {
    return row < people.size() ? people[row].identity : std::string();
}

namespace {

// This must be tested before the bounds check: the placeholder shows while people is empty, so row
// 0 is already past the end and would otherwise come out blank.
bool isEmptyRow(const RosterSource& source, std::size_t row) {
    return row == 0 && source.showsEmptyRow();
}

} // namespace

format::RosterEntry RosterSource::entry(std::size_t row) const {
    // Unlike the text methods, this throws std::out_of_range for a bad row, the placeholder row
    // included, so callers check the row first.
    const auto& p = people.at(row);
    return {.name = p.name,
            .role = p.role,
            .isOwner = p.isOwner,
            .onStage = p.onStage,
            .handRaised = p.handRaised,
            .muted = p.muted,
            .speaking = p.speaking,
            .volumePercent = p.isMe ? 100 : volumePercent(p.volume),
            .centred = p.centred && spatial};
}

wxString RosterSource::text(std::size_t row) const {
    if (isEmptyRow(*this, row))
        return kit::fromUtf8(emptyText);
    return row < people.size() ? kit::fromUtf8(format::rosterRowLabel(entry(row))) : wxString();
}

wxString RosterSource::cellText(std::size_t row, std::size_t column) const {
    if (isEmptyRow(*this, row))
        return column == 0 ? kit::fromUtf8(emptyText) : wxString();
    if (row >= people.size())
        return {};
    const auto e = entry(row);
    const bool staged = e.isOwner || e.onStage;
    switch (column) {
    case 0:
        return kit::fromUtf8(e.name);
    case 1:
        return kit::fromUtf8(format::rosterRoleText(e));
    case 2: {
        // Someone in the audience starts with no microphone state, so a raised hand fills an empty
        // text. Speaking is then joined on: a staged, unmuted speaker reads "Unmuted, speaking", a
        // listener just "Speaking".
        std::string state = !staged ? "" : e.muted ? "Muted" : "Unmuted";
        if (e.handRaised && !staged)
            state = "Hand raised";
        if (e.speaking)
            state += state.empty() ? "Speaking" : ", speaking";
        return kit::fromUtf8(state);
    }
    default:
        return {};
    }
}

kit::ListImages* RosterSource::images() const {
    return avatars;
}

int RosterSource::imageIndex(std::size_t row) const {
    // The placeholder row ends here as well, since people is empty, and gets no picture.
    if (row >= people.size())
        return -1;
    const auto& p = people[row];
    return imageFor(avatars, AvatarRef{p.identity, p.name, "", p.avatarUrl});
}

wxString HangoutChatSource::text(std::size_t row) const {
    if (row >= lines.size())
        return {};
    const auto& line = lines[row];
    return kit::fromUtf8(format::chatLineText(line.senderName, line.text, line.mine));
}

std::string MixerListSource::key(std::size_t row) const {
    return row < rows.size() ? mixerKey(rows[row]) : std::string();
}

wxString MixerListSource::text(std::size_t row) const {
    return row < rows.size() ? kit::fromUtf8(format::mixerRowLabel(rows[row])) : wxString();
}

} // namespace sonvela::ui
