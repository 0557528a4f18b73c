/*
 * Converts the update journal between its struct and JSON text, and holds the rules for its state
 * names, location names and timeout ranges. readJournal fills a Journal through small Reader
 * objects, one for the root and one for each nested object; a nested complaint is passed up to the
 * root reader, and one test at the end decides between the journal and a damaged-journal error.
 * writeJournal builds the document anew from the struct, so members that readJournal doesn't know
 * are lost when a journal is read and written again.
 */
#include "swapkeeper/journal.h"

#include "swapkeeper/strict_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace swapkeeper {
namespace {

using nlohmann::json;

// The position in the table is the enumerator's value, in both directions: index 1 is written and
// read as "swapping". The order must follow JournalState, and a changed name makes existing
// journals unreadable.
constexpr std::array<std::string_view, 6> kStateNames = {"staged",    "swapping",     "swapped",
                                                         "confirmed", "rolling-back", "rolled-back"};
// Tied to Location by position in the same way.
constexpr std::array<std::string_view, 4> kLocationNames = {"target", "stage", "backup", "replaced"};

// Reads the members of one object; only the first message stays.
class Reader {
public:
    // The prefix places a message in a nested object: "relaunch." and the key cwd give
    // "relaunch.cwd must be a string". The object is held by reference and must outlive the
    // reader.
    Reader(const json& object, std::string prefix) : m_object(object), m_prefix(std::move(prefix)) {}

    std::string text(const char* key, bool required) {
        const auto it = m_object.find(key);
        if (it == m_object.end()) {
            if (required)
                note(key, " is missing");
            return {};
        }
        if (!it->is_string()) {
            note(key, " must be a string");
            return {};
        }
        return it->get<std::string>();
    }

    std::int64_t integer(const char* key, std::int64_t fallback) {
        const auto it = m_object.find(key);
        if (it == m_object.end())
            return fallback;
        if (!it->is_number_integer()) {
            note(key, " must be an integer");
            return fallback;
        }
        // Values above the signed range are cut to its top, as a plain conversion would turn them
        // negative: 18446744073709551615 becomes 9223372036854775807.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
            return std::numeric_limits<std::int64_t>::max();
        return it->get<std::int64_t>();
    }

    std::vector<std::string> texts(const char* key) {
        const auto it = m_object.find(key);
        if (it == m_object.end())
            return {};
        if (!it->is_array()) {
            note(key, " must be an array");
            return {};
        }
        std::vector<std::string> out;
        for (const auto& element : *it) {
            if (!element.is_string()) {
                note(key, " must hold strings");
                return {};
            }
            out.push_back(element.get<std::string>());
        }
        return out;
    }

    void note(std::string_view key, std::string_view ending) {
        if (m_message.empty())
            m_message = m_prefix + std::string(key) + std::string(ending);
    }
    // Takes a finished sentence, so a message from a nested reader moves up without a second
    // prefix. It shares the slot with note(), and the first of either kind stays.
    void noteMessage(std::string message) {
        if (m_message.empty())
            m_message = std::move(message);
    }
    const std::string& message() const { return m_message; }
    const json& object() const { return m_object; }

private:
    const json& m_object;
    std::string m_prefix;
    std::string m_message;
};

UpdateError damaged(std::string_view reason) {
    return fail(ErrorKind::io, "the update journal is damaged: " + std::string(reason));
}

// Clamps before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a negative
// number.
std::int32_t toInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

Result<Journal> readJournal(std::string_view text) {
    auto parsed = parseStrictJson(text, 8);
    if (!parsed)
        return damaged(parsed.error().message);
    const json& root = *parsed;
    if (!root.is_object())
        return damaged("not an object");
    Reader top(root, "");
    {
        // A separate reader, whose own message is thrown away: a missing or mistyped number falls
        // back to 0 and is reported as an unknown version. This comes first so that a journal of
        // another version isn't judged by the fields of this one.
        Reader version(root, "");
        if (version.integer("journal", 0) != 1)
            return damaged("unknown journal version");
    }
    Journal journal;
    journal.id = top.text("id", true);
    journal.app = top.text("app", true);
    journal.from = top.text("from", true);
    journal.to = top.text("to", true);
    // "unknown state" is meant for a name that is present but not in the table; a missing member
    // was already noted by text().
    const bool hadState = root.contains("state");
    const auto state = top.text("state", true);
    if (const auto known = parseStateName(state))
        journal.state = *known;
    else if (hadState)
        top.noteMessage("unknown state");
    const bool hadLayout = root.contains("layout");
    const auto layout = top.text("layout", true);
    // "folder" sets nothing and relies on the default of Journal::layout.
    if (layout == "bundle")
        journal.layout = Layout::bundle;
    else if (layout != "folder" && hadLayout)
        top.noteMessage("unknown layout");
    journal.executable = top.text("executable", true);
    journal.package = top.text("package", false);
    journal.preserve = top.texts("preserve");
    journal.lastError = top.text("lastError", false);

    // A relaunch member that is absent or not an object is passed over and the defaults stay, but
    // a wrong type inside the object makes the journal damaged.
    if (const auto it = root.find("relaunch"); it != root.end() && it->is_object()) {
        Reader inner(*it, "relaunch.");
        journal.relaunch.args = inner.texts("args");
        journal.relaunch.cwd = inner.text("cwd", false);
        if (!inner.message().empty())
            top.noteMessage(inner.message());
    }
    if (const auto it = root.find("timeouts"); it != root.end() && it->is_object()) {
        Reader inner(*it, "timeouts.");
        Timeouts defaults;
        // Each absent timeout takes its default on its own. The numbers are not limited to a
        // sensible range here; that is the work of clampTimeouts.
        journal.timeouts.exitMs = inner.integer("exitMs", defaults.exitMs);
        journal.timeouts.confirmMs = inner.integer("confirmMs", defaults.confirmMs);
        journal.timeouts.retryAttempts = toInt32(inner.integer("retryAttempts", defaults.retryAttempts));
        journal.timeouts.retryDelayMs = inner.integer("retryDelayMs", defaults.retryDelayMs);
        journal.timeouts.retryMaxDelayMs = inner.integer("retryMaxDelayMs", defaults.retryMaxDelayMs);
        if (!inner.message().empty())
            top.noteMessage(inner.message());
    }
    if (const auto it = root.find("moves"); it != root.end()) {
        if (!it->is_array()) {
            top.noteMessage("moves must be an array");
        } else {
            // The moves keep their order from the file. One bad move makes the whole journal
            // damaged instead of being left out, so a caller can't receive a partial list; the
            // loop can stop there because the result is already decided.
            for (const auto& element : *it) {
                if (!element.is_object()) {
                    top.noteMessage("a move must be an object");
                    break;
                }
                // A fresh reader for each move, so its message concerns this element alone. A
                // missing location reads as empty text, which is in no table and gives no value.
                Reader inner(element, "");
                const auto from = parseLocationName(inner.text("from", true));
                const auto to = parseLocationName(inner.text("to", true));
                auto path = inner.text("path", true);
                if (!from || !to || !inner.message().empty() || path.empty()) {
                    top.noteMessage("a move is malformed");
                    break;
                }
                journal.moves.push_back(Move{*from, *to, std::move(path)});
            }
        }
    }
    // The outcome is optional, but once the object is there it must have a result.
    if (const auto it = root.find("outcome"); it != root.end() && it->is_object()) {
        Reader inner(*it, "outcome.");
        JournalOutcome outcome;
        outcome.result = inner.text("result", true);
        outcome.reason = inner.text("reason", false);
        outcome.detail = inner.text("detail", false);
        if (!inner.message().empty())
            top.noteMessage(inner.message());
        journal.outcome = std::move(outcome);
    }
    if (const auto it = root.find("reported"); it != root.end() && it->is_boolean())
        journal.reported = it->get<bool>();

    // Every complaint noted above ends here, so a half-filled journal is not returned.
    if (!top.message().empty())
        return damaged(top.message());
    return journal;
}

std::string writeJournal(const Journal& journal) {
    json root = json::object();
    root["journal"] = 1;
    root["id"] = journal.id;
    root["app"] = journal.app;
    root["from"] = journal.from;
    root["to"] = journal.to;
    // A value outside the table is written as an empty name, which readJournal refuses as an
    // unknown state.
    root["state"] = stateName(journal.state);
    root["layout"] = journal.layout == Layout::bundle ? "bundle" : "folder";
    root["executable"] = journal.executable;
    root["package"] = journal.package;
    root["preserve"] = journal.preserve;
    // Left out when empty; readJournal turns the missing member back into an empty string. An
    // absent outcome is handled alike.
    if (!journal.lastError.empty())
        root["lastError"] = journal.lastError;
    root["relaunch"] = {{"args", journal.relaunch.args}, {"cwd", journal.relaunch.cwd}};
    root["timeouts"] = {
        {"exitMs", journal.timeouts.exitMs},
        {"confirmMs", journal.timeouts.confirmMs},
        {"retryAttempts", journal.timeouts.retryAttempts},
        {"retryDelayMs", journal.timeouts.retryDelayMs},
        {"retryMaxDelayMs", journal.timeouts.retryMaxDelayMs},
    };
    json moves = json::array();
    for (const auto& move : journal.moves)
        moves.push_back(
            {{"from", locationName(move.from)}, {"to", locationName(move.to)}, {"path", move.path}});
    root["moves"] = std::move(moves);
    if (journal.outcome)
        root["outcome"] = {
            {"result", journal.outcome->result},
            {"reason", journal.outcome->reason},
            {"detail", journal.outcome->detail},
        };
    root["reported"] = journal.reported;
    return root.dump(2) + "\n";
}

// Limits each field by itself: an exitMs of 7200000 becomes 3600000, a retryDelayMs of -5 becomes
// 0. The two retry delays are not compared with each other. A field added to Timeouts needs a line
// here, or the result carries its default instead of the given value.
Timeouts clampTimeouts(const Timeouts& timeouts) {
    constexpr std::int64_t kHour = 3600000;
    constexpr std::int64_t kMinute = 60000;
    Timeouts out;
    out.exitMs = std::clamp<std::int64_t>(timeouts.exitMs, 0, kHour);
    out.confirmMs = std::clamp<std::int64_t>(timeouts.confirmMs, 0, kHour);
    out.retryAttempts = std::clamp<std::int32_t>(timeouts.retryAttempts, 0, 1000);
    out.retryDelayMs = std::clamp<std::int64_t>(timeouts.retryDelayMs, 0, kMinute);
    out.retryMaxDelayMs = std::clamp<std::int64_t>(timeouts.retryMaxDelayMs, 0, kMinute);
    return out;
}

bool isFinalState(JournalState state) {
    return state == JournalState::confirmed || state == JournalState::rolledBack;
}

std::string stateName(JournalState state) {
    // A negative value turns into a huge index, so the one comparison covers both ends of the
    // table.
    const auto index = static_cast<std::size_t>(state);
    return index < kStateNames.size() ? std::string(kStateNames[index]) : std::string();
}

std::string locationName(Location location) {
    const auto index = static_cast<std::size_t>(location);
    return index < kLocationNames.size() ? std::string(kLocationNames[index]) : std::string();
}

// The match is exact, including case; empty or unlisted text gives no value, and the caller
// decides whether that is an error.
std::optional<JournalState> parseStateName(std::string_view text) {
    for (std::size_t i = 0; i < kStateNames.size(); ++i)
        if (kStateNames[i] == text)
            return static_cast<JournalState>(i);
    return std::nullopt;
}

std::optional<Location> parseLocationName(std::string_view text) {
    for (std::size_t i = 0; i < kLocationNames.size(); ++i)
        if (kLocationNames[i] == text)
            return static_cast<Location>(i);
    return std::nullopt;
}

} // namespace swapkeeper
