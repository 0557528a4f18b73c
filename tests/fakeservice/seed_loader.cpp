/*
 * Turns seed text into the records the service answers with: it parses the text, replaces relative
 * times throughout the tree, lets an Expander rewrite that same tree in place, and last resolves
 * the sign-in account against it. The expansion steps share two lookup maps, members by username
 * and finished voxlets by public id, so their order matters. The first failed check stops the load
 * and comes back as an error with the code "seed".
 */
#include "fakeservice/seed_loader.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

Error seedError(const std::string& message) {
    return Error{0, "seed", message, {}};
}

// "@-90m", "@-2h", "@-3d": that long before now.
void expandRelativeTimes(json& value, std::chrono::system_clock::time_point now) {
    // Static, so the pattern is compiled once although the function calls itself for every nested
    // value. The limit of six digits keeps std::stol within the range of a long.
    static const std::regex relative(R"(^@-(\d{1,6})([smhd])$)");
    if (value.is_object() || value.is_array()) {
        // Looping over an object visits its values, so keys are never rewritten.
        for (auto& item : value)
            expandRelativeTimes(item, now);
        return;
    }
    if (!value.is_string())
        return;
    std::smatch match;
    // The match holds iterators into this string, so it needs a named copy that lives until the
    // groups are read.
    const std::string text = value.get<std::string>();
    if (!std::regex_match(text, match, relative))
        return;
    const long amount = std::stol(match[1].str());
    const char unit = match[2].str()[0];
    // "@-90m" gives 90 * 60 = 5400 seconds. The pattern lets through s, m, h and d alone, so the
    // last branch can only mean days.
    const long seconds = amount * (unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : 86400);
    value = isoTimestamp(now - std::chrono::seconds(seconds));
}

// Works on the caller's tree by reference, so that tree must outlive it. run() has to come before
// member(), which finds nobody until the member map is filled. A failed run can leave the tree
// partly expanded.
class Expander {
public:
    explicit Expander(json& data) : m_data(data) {}

    // Expands in order of need: voxlets and conversations look up members, and notifications look
    // up the voxlets that expandVoxlets has filed.
    Result<Unit> run() {
        if (!m_data.contains("members") || !m_data["members"].is_array())
            return seedError("The seed has no \"members\" list");
        for (const auto& member : m_data["members"]) {
            // The null default makes a missing key fail the same is_string() test as a wrongly
            // typed one. is_object() is asked first because value() throws on anything but an
            // object.
            if (!member.is_object() || !member.value("username", json()).is_string() ||
                !member.value("id", json()).is_string())
                return seedError("Every member needs a string \"id\" and \"username\"");
            // When a username appears twice, the later record replaces the earlier one.
            m_members[member["username"].get<std::string>()] = member;
        }
        // A list left out becomes an empty one, so the steps below can loop over it; a value of
        // another type is refused, not replaced.
        for (const char* list : {"voxlets", "conversations", "notifications", "reaction_types"}) {
            if (!m_data.contains(list))
                m_data[list] = json::array();
            if (!m_data[list].is_array())
                return seedError(std::string("\"") + list + "\" must be a list");
        }
        if (auto r = expandVoxlets(); !r)
            return r;
        if (auto r = expandConversations(); !r)
            return r;
        return expandNotifications();
    }

    // Counts the entries of the optional top-level "comments" list that name this voxlet, giving 0
    // without a list. Entries that aren't objects add nothing, and the && keeps value() from being
    // called on them.
    std::int64_t seededComments(const std::string& voxletId) const {
        std::int64_t n = 0;
        for (const auto& comment : m_data.value("comments", json::array()))
            n += comment.is_object() && comment.value("voxlet", "") == voxletId ? 1 : 0;
        return n;
    }

    // Gives a copy of the member's full record. `where` is the place in the seed, such as
    // "voxlets[0].author", and opens the error message. Callers pass null for a missing key, which
    // is refused here as not being a text.
    Result<json> member(const std::string& where, const json& name) const {
        if (!name.is_string())
            return seedError(where + ": a member is named by a username text");
        const auto it = m_members.find(name.get<std::string>());
        if (it == m_members.end())
            return seedError(where + ": no member named \"" + name.get<std::string>() + "\"");
        return it->second;
    }

private:
    Result<Unit> expandVoxlets() {
        auto& voxlets = m_data["voxlets"];
        for (std::size_t i = 0; i < voxlets.size(); ++i) {
            auto& voxlet = voxlets[i];
            const std::string where = "voxlets[" + std::to_string(i) + "]";
            if (!voxlet.is_object() || !voxlet.value("public_id", json()).is_string())
                return seedError(where + ": a voxlet needs a string \"public_id\"");
            auto author = member(where + ".author", voxlet.value("author", json()));
            if (!author)
                return author.error();
            voxlet["author"] = author.value();
            // The defaults apply only where the key is absent: one written as null stays null.
            for (const auto& [key, fallback] : std::map<std::string, json>{
                     {"status", "published"}, {"visibility", "public"}, {"comments_closed", false}}) {
                if (!voxlet.contains(key))
                    voxlet[key] = fallback;
            }
            // The relative times are already replaced, so this copies a finished timestamp, or an
            // empty text when there is no "created_at" either.
            if (!voxlet.contains("updated_at"))
                voxlet["updated_at"] = voxlet.value("created_at", json(""));
            // A count the seed leaves out is that of the comments it holds, so the two always agree.
            if (!voxlet.contains("comment_count"))
                voxlet["comment_count"] = seededComments(voxlet["public_id"].get<std::string>());
            // Filed last, because notifications embed this copy and need the author, defaults and
            // count in it.
            m_voxlets[voxlet["public_id"].get<std::string>()] = voxlet;
        }
        return Unit{};
    }

    // Splits each conversation in two: a summary that takes its place in the list, and its
    // messages, which go to the top-level "messages" object under the id as text. Conversation 7
    // ends up with its messages in "messages"["7"].
    Result<Unit> expandConversations() {
        const std::string self = m_data["account"].value("username", "");
        auto& conversations = m_data["conversations"];
        json messages = json::object();
        for (std::size_t i = 0; i < conversations.size(); ++i) {
            auto& conversation = conversations[i];
            const std::string where = "conversations[" + std::to_string(i) + "]";
            if (!conversation.is_object() || !conversation.value("id", json()).is_number_integer())
                return seedError(where + ": a conversation needs a whole-number \"id\"");
            const auto id = conversation["id"].get<std::int64_t>();
            json others = json::array();
            for (const auto& name : conversation.value("participants", json::array())) {
                auto person = member(where + ".participants", name);
                if (!person)
                    return person.error();
                // Skipped only after the lookup, so the account's own name must belong to a known
                // member too.
                if (name == self)
                    continue;
                const auto& p = person.value();
                others.push_back({{"user_id", p["id"]},
                                  {"username", p["username"]},
                                  {"full_name", p.value("full_name", json())},
                                  {"avatar_url", p.value("avatar_url", json())}});
            }
            json list = json::array();
            const json written = conversation.value("messages", json::array());
            for (std::size_t m = 0; m < written.size(); ++m) {
                const auto& message = written[m];
                auto sender = member(where + ".messages[" + std::to_string(m) + "].sender",
                                     message.value("sender", json()));
                if (!sender)
                    return sender.error();
                // A message without an id gets one from the conversation and its position: the
                // first two in conversation 7 become 7001 and 7002. Ids made this way stay apart
                // from those of conversation 8, which start at 8001, for up to 1000 messages.
                list.push_back(
                    {{"id", message.value("id", id * 1000 + static_cast<std::int64_t>(m) + 1)},
                     {"conversation_id", id},
                     {"content", {{"type", "text"}, {"text", message.value("text", "")}}},
                     {"created_at", message.value("created_at", "")},
                     {"sender", sender.value()},
                     {"system",
                      {{"actor_id", ""}, {"target_ids", json::array()}, {"text", ""}, {"type", ""}}},
                     {"reply_count", 0},
                     {"is_edited", false},
                     {"from_blocked", false}});
            }
            // Built afresh, so a key of the seed's conversation that isn't named here does not
            // reach the result.
            json item = {{"id", id},
                         {"type", conversation.value("type", "direct")},
                         {"title", conversation.value("title", "")},
                         {"other_participants", others},
                         {"unread_count", conversation.value("unread_count", 0)},
                         {"updated_at", conversation.value("updated_at", "")}};
            // The last message as written counts, not the latest by date. A conversation without
            // messages gets no "last_message" key at all.
            if (!list.empty()) {
                const auto& last = list.back();
                const auto& sender = last["sender"];
                item["last_message"] = {
                    {"id", last["id"]},
                    {"kind", "text"},
                    {"preview", last["content"]["text"]},
                    {"created_at", last["created_at"]},
                    {"sender_id", sender["id"]},
                    {"sender_display_name", sender.value("full_name", sender["username"].get<std::string>())},
                    {"from_blocked", false}};
                if (item["updated_at"] == "")
                    item["updated_at"] = last["created_at"];
            }
            // Both moves come last: the summary reads from `list`, and the assignment discards the
            // seed's own entry.
            messages[std::to_string(id)] = std::move(list);
            conversation = std::move(item);
        }
        // Replaces whatever the seed itself had under "messages".
        m_data["messages"] = std::move(messages);
        return Unit{};
    }

    // Turns actor usernames into full records and puts a copy of the targeted voxlet beside the
    // notification's own "target", which stays as written.
    Result<Unit> expandNotifications() {
        auto& notifications = m_data["notifications"];
        for (std::size_t i = 0; i < notifications.size(); ++i) {
            auto& notification = notifications[i];
            const std::string where = "notifications[" + std::to_string(i) + "]";
            if (!notification.is_object() || !notification.value("id", json()).is_string())
                return seedError(where + ": a notification needs a string \"id\"");
            json actors = json::array();
            for (const auto& name : notification.value("actors", json::array())) {
                auto person = member(where + ".actors", name);
                if (!person)
                    return person.error();
                actors.push_back(person.value());
            }
            notification["actors"] = std::move(actors);
            if (!notification.contains("read_at"))
                notification["read_at"] = nullptr;
            json entities = json::object();
            const json target = notification.value("target", json::object());
            // Only a voxlet target has to resolve, and an unknown id fails the whole load. Other
            // types, or no target, leave "target_entities" an empty object.
            if (target.value("type", "") == "voxlet") {
                const auto it = m_voxlets.find(target.value("id", ""));
                if (it == m_voxlets.end())
                    return seedError(where + ".target: no voxlet \"" + target.value("id", "") + "\"");
                entities["voxlet"] = it->second;
            }
            notification["target_entities"] = std::move(entities);
        }
        return Unit{};
    }

    json& m_data;
    // Both maps hold copies, so a later change to a list in m_data does not show in them.
    std::map<std::string, json> m_members;
    std::map<std::string, json> m_voxlets;
};

} // namespace

// Splits the microseconds since the epoch into whole seconds for the calendar fields and a rest
// for the fraction: 1500000 becomes "1970-01-01T00:00:01.500000+00:00". The offset can be fixed
// text because gmtime_r fills the fields in UTC.
std::string isoTimestamp(std::chrono::system_clock::time_point when) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld+00:00", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(micros % 1000000));
    return text;
}

Result<Seed> parseSeed(const std::string& text, std::chrono::system_clock::time_point now) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so meets the same refusal as a JSON list.
    json data = json::parse(text, nullptr, false);
    if (!data.is_object())
        return seedError("The seed is not a JSON object");
    const json account = data.value("account", json());
    if (!account.is_object() || !account.value("email", json()).is_string() ||
        !account.value("code", json()).is_string() || !account.value("username", json()).is_string())
        return seedError("The seed's \"account\" needs \"email\", \"code\" and \"username\" texts");
    // Has to run before the expander, which copies members and dates into other records: replaced
    // here once, a time is right in every copy.
    expandRelativeTimes(data, now);
    Expander expander(data);
    if (auto expanded = expander.run(); !expanded)
        return expanded.error();
    // The account's username must name a seeded member, whose id becomes the account's userId.
    auto self = expander.member("account.username", account["username"]);
    if (!self)
        return self.error();
    Seed seed;
    seed.account = {account["email"].get<std::string>(), account["code"].get<std::string>(),
                    self.value()["id"].get<std::string>()};
    // The expander still refers to `data`, so it must not be used after this move.
    seed.data = std::move(data);
    return seed;
}

// An empty file opens fine and is then refused by parseSeed, as empty text is no JSON object.
Result<Seed> loadSeedFile(const std::string& path, std::chrono::system_clock::time_point now) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return seedError("Can't read the seed file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parseSeed(text.str(), now);
}

} // namespace sonvela::fakeservice
