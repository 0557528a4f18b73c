/*
 * Composes the summary of a voxlet as lines of plain text, in the order of the calls in
 * summaryText. Helpers return an empty string when they have nothing to say, and addLine drops it,
 * so no blank lines arise from absent parts. The current time is passed in, not read here.
 */
#include "ui/voxlets/voxlet_summary.h"

#include "text/voxlet_text.h"

#include <algorithm>

namespace sonvela::ui {

namespace {

void addLine(std::string& text, const std::string& line) {
    if (line.empty())
        return;
    // The break goes before a line, never after it, so the text neither starts nor ends with an
    // added one.
    if (!text.empty())
        text += '\n';
    text += line;
}

std::string postedLine(const sdk::models::Voxlet& voxlet, format::TimePoint now) {
    std::string line;
    if (const auto posted = format::parseTimestamp(voxlet.created_at))
        line = "Posted " + format::relativeTimeText(*posted, now);
    // Independent of the date: if the timestamp cannot be parsed, the length stands alone without
    // a comma.
    if (voxlet.duration_seconds) {
        if (!line.empty())
            line += ", ";
        line += format::durationText(double(*voxlet.duration_seconds)) + " long";
    }
    return line;
}

std::string flagsLine(const sdk::models::Voxlet& voxlet) {
    std::string line = voxlet.is_explicit ? "Explicit" : "";
    if (voxlet.is_ai)
        line += line.empty() ? "Has AI content" : ", Has AI content";
    return line;
}

} // namespace

bool knownOnlyById(const sdk::models::Voxlet& voxlet) {
    // Both must be empty; an untitled voxlet with a known author still gets a full summary.
    return voxlet.title.empty() && voxlet.author.username.empty();
}

std::string summaryText(const sdk::models::Voxlet& voxlet, format::TimePoint now) {
    if (knownOnlyById(voxlet))
        return "Loading…";
    std::string text;
    addLine(text, format::trim(voxlet.title));
    addLine(text, "By " + format::displayNameOf(voxlet.author) + " (@" + voxlet.author.username + ")");
    // The bubble wins when both are present, so at most one "In" line appears.
    if (voxlet.bubble)
        addLine(text, "In " + format::trim(voxlet.bubble->name));
    else if (voxlet.zone)
        addLine(text, "In " + format::trim(voxlet.zone->name));
    addLine(text, postedLine(voxlet, now));
    addLine(text, flagsLine(voxlet));
    const std::int64_t reactions =
        voxlet.reaction_counts ? format::totalReactions(*voxlet.reaction_counts) : 0;
    // Added even when both counts are missing, which then read as 0.
    addLine(text, format::countNoun(voxlet.comment_count.value_or(0), "comment") + ", " +
                      format::countNoun(reactions, "reaction"));
    if (voxlet.comments_closed)
        addLine(text, "Comments are closed");
    if (voxlet.listen_progress && voxlet.listen_progress->completed)
        addLine(text, "You've listened to this");
    if (voxlet.description)
        addLine(text, format::trim(*voxlet.description));
    return text;
}

} // namespace sonvela::ui
