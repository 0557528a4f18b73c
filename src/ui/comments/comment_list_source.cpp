/*
 * Turns the comments in the public store into row labels, table cells and avatar indexes for a
 * list. Texts are worked out on request, so whoever changes the store refreshes the list
 * afterwards. The overrides answer a row at or past count() with an empty value or -1, while
 * rowText and at index directly and need a valid row.
 */
#include "ui/comments/comment_list_source.h"

#include "context/app_context.h"
#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "platform/clock.h"
#include "text/comment_text.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"
#include "ui/comments/comment_actions.h"

namespace sonvela::ui {

using kit::fromUtf8;

CommentListSource::CommentListSource(app::AppContext& context, const platform::Clock* clock)
    : m_context(&context), m_clock(clock ? clock : &platform::systemClock()) {}

std::size_t CommentListSource::count() const {
    return comments.size();
}

std::string CommentListSource::key(std::size_t row) const {
    return row < count() ? at(row).public_id : std::string();
}

std::string CommentListSource::rowText(std::size_t row) const {
    return format::commentRowLabel(at(row), m_clock->wallNow(), &m_context->reactionTypes);
}

wxString CommentListSource::text(std::size_t row) const {
    return row < count() ? fromUtf8(rowText(row)) : wxString();
}

wxString CommentListSource::steadyText(std::size_t row) const {
    // The age is worked out against a constant instead of the clock, so this text does not change
    // merely because time passes; created_at is added so that a different posting time still
    // shows.
    return row < count()
               ? fromUtf8(format::commentRowLabel(at(row), kit::kSteadyMoment, &m_context->reactionTypes) +
                          "\n" + at(row).created_at)
               : wxString();
}

wxString CommentListSource::cellText(std::size_t row, std::size_t column) const {
    if (row >= count())
        return {};
    const auto& c = at(row);
    switch (column) {
    case 0:
        return fromUtf8(format::displayNameOf(c.author));
    case 1:
        // A reply names the author it answers: "Thanks" in answer to Sam becomes "↳ Sam: Thanks".
        if (c.replied_to)
            return fromUtf8("↳ " + format::displayNameOf(c.replied_to->author) + ": " + commentText(c));
        return fromUtf8(commentText(c));
    case 2: {
        const auto posted = format::parseTimestamp(c.created_at);
        // A timestamp that cannot be parsed leaves the cell empty.
        return posted ? fromUtf8(format::relativeTimeText(*posted, m_clock->wallNow())) : wxString();
    }
    case 3:
        return fromUtf8(std::to_string(format::totalReactions(c.reaction_counts)));
    default:
        return {};
    }
}

kit::ListImages* CommentListSource::images() const {
    return m_context->avatars;
}

int CommentListSource::imageIndex(std::size_t row) const {
    return row < count() ? imageFor(m_context->avatars, avatarRefOfUser(at(row).author)) : -1;
}

std::vector<kit::ListColumn> CommentListSource::columns() {
    return {{"Author", 140}, {"Comment", 420}, {"Posted", 130}, {"Reactions", 80}};
}

} // namespace sonvela::ui
