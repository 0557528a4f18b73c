/*
 * Turns the server's JSON for a table into records, leaving defaults where a value is missing or
 * has the wrong type. readTableState reads a whole state and readUpdate the smaller answer to a
 * request; both use readView for the view and readEventLine for events. The sounds and layout
 * objects are carried over as raw JSON for other code to interpret. readRules stands apart and
 * flattens a rules document into plain text.
 */
#include "games/table_records.h"

#include "games/json_access.h"

namespace sonvela::games {

namespace {

using json = nlohmann::json;

} // namespace

TableSummary readTableSummary(const json& value) {
    TableSummary summary;
    if (!value.is_object())
        return summary;
    summary.publicId = stringAt(value, "public_id");
    summary.gameKey = stringAt(value, "game_key");
    summary.name = stringAt(value, "name");
    summary.status = stringAt(value, "status");
    summary.pace = stringAt(value, "pace");
    if (const json* venue = objectAt(value, "venue")) {
        summary.venueType = stringAt(*venue, "type");
        summary.hangoutId = stringAt(*venue, "hangout_id");
        summary.conversationId = int64At(*venue, "conversation_id", 0);
    }
    if (const json* creator = objectAt(value, "created_by")) {
        summary.creatorId = stringAt(*creator, "id");
        summary.creatorName = stringAt(*creator, "name");
    }
    return summary;
}

EventLine readEventLine(const json& value) {
    EventLine line;
    line.type = stringAt(value, "type");
    line.cue = stringAt(value, "cue");
    line.token = stringAt(value, "token");
    // Text stays unset unless it is a string, which differs from an empty string: soundForEvent
    // drops a line with neither text nor cue, but goes on with one whose text is empty.
    if (const json* text = memberAt(value, "text"); text && text->is_string())
        line.text = text->get<std::string>();
    return line;
}

// A value that is not an object gives a default state, so callers get no error to tell it from an
// empty table.
TableState readTableState(const json& value) {
    TableState state;
    if (!value.is_object())
        return state;
    if (const json* table = memberAt(value, "table"))
        state.table = readTableSummary(*table);
    if (const json* channel = memberAt(value, "channel"); channel && channel->is_string())
        state.channel = channel->get<std::string>();
    state.seq = int64At(value, "seq", 0);
    // The view stays unset when the member is not found, so a state without a view can be told
    // from one whose view is empty.
    if (const json* view = memberAt(value, "view"))
        state.view = readView(*view);
    // Elements that are not objects are skipped, so recent can be shorter than the array. Each
    // event keeps its own sequence number beside its line.
    for (const auto& element : arrayAt(value, "recent"))
        if (element.is_object())
            state.recent.push_back(RecentEvent{int64At(element, "seq", 0), readEventLine(element)});
    if (const json* seat = objectAt(value, "my_seat"))
        state.mySeat = intAt(*seat, "seat", 0);
    if (const json* sounds = objectAt(value, "sounds"))
        state.sounds = *sounds;
    if (const json* layout = objectAt(value, "layout"))
        state.layout = *layout;
    return state;
}

// The session's request callbacks pass the answer's payload through here before applying it.
ViewUpdate readUpdate(const json& value) {
    ViewUpdate update;
    if (!value.is_object())
        return update;
    update.seq = int64At(value, "seq", 0);
    if (const json* view = memberAt(value, "view"))
        update.view = readView(*view);
    for (const auto& element : arrayAt(value, "events"))
        if (element.is_object())
            update.events.push_back(readEventLine(element));
    return update;
}

// A summary "S" and a section titled "T" with a text block "x" and a list holding "a" give "S", a
// blank line, "T", "x" and "- a", each on its own line.
std::string readRules(const json& rules) {
    std::string text = stringAt(rules, "summary");
    for (const auto& section : arrayAt(rules, "sections")) {
        if (!section.is_object())
            continue;
        // The blank line only separates, so rules without a summary do not begin with one.
        if (!text.empty())
            text += "\n\n";
        text += stringAt(section, "title");
        for (const auto& block : arrayAt(section, "body")) {
            if (!block.is_object())
                continue;
            if (stringAt(block, "kind") == "list") {
                for (const auto& item : arrayAt(block, "items"))
                    if (item.is_string())
                        text += "\n- " + item.get<std::string>();
            } else {
                // Any block kind other than "list" is read as a paragraph, including one with no
                // kind.
                text += "\n" + stringAt(block, "text");
            }
        }
    }
    return text;
}

} // namespace sonvela::games
