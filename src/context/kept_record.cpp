/*
 * Turns one kept take, voxlet or text into JSON text and back, and turns an index of the old form
 * into the same records. A text read here is first judged by size and nesting, then parsed, and
 * the typed getters of `Fields` hand its values to the reader that `what` chooses. A missing or
 * mistyped field that a record can't do without refuses the record; others fall back to empty,
 * false, 0 or a resting state. The spellings `recordText` writes and the readers match have to
 * change together. Nothing here touches the disk or keeps state between calls.
 */
#include "context/kept_record.h"

#include "core/json_depth.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace sonvela::app {
namespace {

using nlohmann::json;

constexpr int kRecordVersion = 1;

Error damaged(std::string why) {
    return Error{0, "damaged", "A kept record is damaged.", std::move(why)};
}

const char* kindName(TakeKind kind) {
    return kind == TakeKind::Comment ? "comment" : "message";
}

const char* takeStateName(TakeState state) {
    switch (state) {
    case TakeState::Recording:
        return "recording";
    case TakeState::Uploading:
        return "uploading";
    case TakeState::Posting:
        return "posting";
    case TakeState::Recorded:
        break;
    }
    return "recorded";
}

json markJson(const SendMark& mark) {
    return json{{"newest_at", mark.newestAt}, {"ids", mark.idsAtNewest}};
}

/// Reads the fields of one record or index entry, each checked for its type: nothing here throws
/// and nothing recurses into what the file holds.
class Fields {
public:
    // Keeps a reference, not a copy, so the JSON value must outlive this object. On a value that
    // isn't an object the library's `find` gives `end()`, and the getters answer as for an absent
    // field.
    explicit Fields(const json& object) : m_object(object) {}

    bool isObject() const { return m_object.is_object(); }

    // Absent and mistyped both give nothing, while an empty string comes back as one. The readers
    // rely on the difference: a take with owner "" is read, a take with no owner is refused.
    std::optional<std::string> text(const char* key) const {
        const auto it = m_object.find(key);
        if (it == m_object.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    }
    std::string textOr(const char* key) const { return text(key).value_or(std::string()); }
    bool flag(const char* key) const {
        const auto it = m_object.find(key);
        return it != m_object.end() && it->is_boolean() && it->get<bool>();
    }
    /// A length in seconds, finite and within the longest take; 0 when absent or out of range.
    double seconds(const char* key) const {
        const auto it = m_object.find(key);
        if (it == m_object.end() || !it->is_number())
            return 0;
        const double value = it->get<double>();
        // Out of range becomes unknown instead of being clamped: 3600 stays 3600, while 3600.5 and
        // -2 give 0.
        return std::isfinite(value) && value > 0 && value <= kLongestKeptTake ? value : 0;
    }
    std::optional<SendMark> mark() const {
        const auto it = m_object.find("mark");
        if (it == m_object.end() || !it->is_object())
            return std::nullopt;
        // A mark with parts missing is still a mark: `{}` gives an empty `newestAt` and no ids.
        // Ids that aren't strings are dropped one by one.
        SendMark mark;
        mark.newestAt = Fields(*it).textOr("newest_at");
        if (const auto ids = it->find("ids"); ids != it->end() && ids->is_array())
            for (const auto& id : *ids)
                if (id.is_string())
                    mark.idsAtNewest.push_back(id.get<std::string>());
        return mark;
    }
    const json* member(const char* key) const {
        const auto it = m_object.find(key);
        return it == m_object.end() ? nullptr : &*it;
    }

private:
    const json& m_object;
};

std::optional<TakeKind> kindOf(const std::string& name) {
    if (name == "message")
        return TakeKind::Message;
    if (name == "comment")
        return TakeKind::Comment;
    return std::nullopt;
}

/// A recording named by a record: a plain name of the folder, or nothing.
Result<std::filesystem::path> recordingOf(const Fields& fields, const std::filesystem::path& folder,
                                          bool required) {
    const auto name = fields.textOr("file");
    // `textOr` has already turned an absent or mistyped name into an empty one, so a voxlet with
    // "file": 5 is read as having no recording. When one is required, the empty name falls through
    // and `plainRecordingName` refuses it.
    if (name.empty() && !required)
        return std::filesystem::path();
    if (!plainRecordingName(name))
        return damaged("names no recording of its folder");
    // The join has to come after the check: "../a.ogg" would lead out of the folder, and an
    // absolute name on the right of `/` would replace it altogether. Whether the file exists isn't
    // asked here.
    return folder / name;
}

Result<KeptRecord> readTake(const Fields& fields, const std::filesystem::path& folder) {
    KeptTake take;
    const auto kind = kindOf(fields.textOr("kind"));
    const auto place = fields.text("place");
    const auto owner = fields.text("owner");
    if (!kind || !place || place->empty() || !owner)
        return damaged("a take without its kind, place or owner");
    auto file = recordingOf(fields, folder, true);
    if (!file)
        return std::move(file).error();
    take.kind = *kind;
    take.place = *place;
    take.placeName = fields.textOr("place_name");
    take.owner = *owner;
    take.file = std::move(file).value();
    take.seconds = fields.seconds("seconds");
    take.parent = fields.text("parent");
    const auto state = fields.textOr("state");
    // An unknown or absent state falls back to `Recorded`. "posting" is restored as it stands, and
    // as `sending` keeps its default false, `mayHaveGone()` is then true for the take.
    take.state = state == "recording"   ? TakeState::Recording
                 : state == "uploading" ? TakeState::Uploading
                 : state == "posting"   ? TakeState::Posting
                                        : TakeState::Recorded;
    take.mark = fields.mark();
    return KeptRecord(std::move(take));
}

Result<KeptRecord> readVoxlet(const Fields& fields, const std::filesystem::path& folder) {
    KeptVoxlet voxlet;
    const auto owner = fields.text("owner");
    if (!owner)
        return damaged("a voxlet without its owner");
    auto file = recordingOf(fields, folder, false);
    if (!file)
        return std::move(file).error();
    voxlet.owner = *owner;
    voxlet.title = fields.textOr("title");
    voxlet.take = std::move(file).value();
    voxlet.seconds = fields.seconds("seconds");
    voxlet.audioFileId = fields.text("audio_file_id");
    // Two spellings lead to `Publishing`: the state `recordText` writes, and the `may_have_gone`
    // flag of old index entries, which come through this same function.
    voxlet.state = fields.textOr("state") == "publishing" || fields.flag("may_have_gone")
                       ? VoxletState::Publishing
                       : VoxletState::Editing;
    voxlet.mark = fields.mark();
    voxlet.visibility = fields.textOr("visibility");
    voxlet.explicitContent = fields.flag("explicit");
    voxlet.aiGenerated = fields.flag("ai_generated");
    if (const auto* target = fields.member("target"); target && target->is_object()) {
        const Fields where(*target);
        voxlet.toBubble = where.flag("bubble");
        voxlet.target = where.textOr("key");
    }
    voxlet.found = fields.flag("found");
    return KeptRecord(std::move(voxlet));
}

Result<KeptRecord> readTextRecord(const Fields& fields) {
    KeptText text;
    const auto kind = kindOf(fields.textOr("kind"));
    const auto place = fields.text("place");
    const auto owner = fields.text("owner");
    const auto words = fields.text("text");
    if (!kind || !place || place->empty() || !owner || !words)
        return damaged("a text without its kind, place, owner or words");
    text.kind = *kind;
    text.place = *place;
    text.placeName = fields.textOr("place_name");
    text.owner = *owner;
    text.text = *words;
    text.parent = fields.text("parent");
    text.state = fields.textOr("state") == "sending" ? TextState::Sending : TextState::Typing;
    text.mark = fields.mark();
    return KeptRecord(std::move(text));
}

/// Parses outside JSON only once its size and nesting are judged.
Result<json> parsed(std::string_view text) {
    // The bound is 16 × 1,048,576 = 16,777,216 bytes. It matters for an old index, which holds
    // many pieces in one text; `readRecord` has already refused anything above 1,048,576.
    if (text.size() > kLargestRecord * 16)
        return damaged("larger than any kept record");
    if (!jsonDepthWithin(text))
        return damaged("nested deeper than any kept record");
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return damaged("not a JSON object");
    return value;
}

} // namespace

bool plainRecordingName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || name.front() == '.')
        return false;
    // Records, the old index and set-aside files are never anybody's recording.
    const auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
    };
    // The last test looks anywhere in the name, not just at its end: "takes.json.old" passes the
    // three suffix tests and is refused here, while "a.json.wav" is accepted.
    return !endsWith(".json") && !endsWith(".damaged") && !endsWith(".lock") &&
           name.find("takes.json") == std::string_view::npos;
}

std::optional<std::int64_t> decimalId(std::string_view text) {
    std::int64_t value = 0;
    const auto end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be the number. For "12a" the parse gives 12 but stops at the "a", so
    // nothing is returned; a number too large for 64 bits sets `ec`. "-5" is accepted.
    if (text.empty() || ec != std::errc() || at != end)
        return std::nullopt;
    return value;
}

std::string recordText(const KeptRecord& record) {
    json out{{"version", kRecordVersion}};
    if (const auto* take = std::get_if<KeptTake>(&record)) {
        out["what"] = "take";
        out["kind"] = kindName(take->kind);
        out["place"] = take->place;
        out["place_name"] = take->placeName;
        out["owner"] = take->owner;
        out["file"] = take->file.filename().string();
        out["seconds"] = take->seconds;
        if (take->parent)
            out["parent"] = *take->parent;
        out["state"] = takeStateName(take->state);
        // A mark is written only beside the state it belongs to, so one left over from an earlier
        // post is dropped once the take is in another state.
        if (take->state == TakeState::Posting && take->mark)
            out["mark"] = markJson(*take->mark);
    } else if (const auto* voxlet = std::get_if<KeptVoxlet>(&record)) {
        out["what"] = "voxlet";
        out["owner"] = voxlet->owner;
        out["title"] = voxlet->title;
        // With no recording `filename()` is empty, and `recordingOf` reads "" back as none.
        out["file"] = voxlet->take.filename().string();
        out["seconds"] = voxlet->seconds;
        if (voxlet->audioFileId)
            out["audio_file_id"] = *voxlet->audioFileId;
        out["state"] = voxlet->state == VoxletState::Publishing ? "publishing" : "editing";
        if (voxlet->state == VoxletState::Publishing && voxlet->mark)
            out["mark"] = markJson(*voxlet->mark);
        out["visibility"] = voxlet->visibility;
        out["explicit"] = voxlet->explicitContent;
        out["ai_generated"] = voxlet->aiGenerated;
        if (!voxlet->target.empty())
            out["target"] = {{"bubble", voxlet->toBubble}, {"key", voxlet->target}};
        if (voxlet->found)
            out["found"] = true;
    } else {
        // Reached only when the record is neither of the two above. A fourth alternative in the
        // variant would land here and make `std::get` throw.
        const auto& text = std::get<KeptText>(record);
        out["what"] = "text";
        out["kind"] = kindName(text.kind);
        out["place"] = text.place;
        out["place_name"] = text.placeName;
        out["owner"] = text.owner;
        out["text"] = text.text;
        if (text.parent)
            out["parent"] = *text.parent;
        out["state"] = text.state == TextState::Sending ? "sending" : "typing";
        if (text.state == TextState::Sending && text.mark)
            out["mark"] = markJson(*text.mark);
    }
    // A text that isn't valid UTF-8 (a box's bytes) is written with replacement characters, never
    // refused: the member's words are kept as near as they can be.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<KeptRecord> readRecord(std::string_view text, const std::filesystem::path& folder) {
    if (text.size() > kLargestRecord)
        return damaged("larger than any kept record");
    auto value = parsed(text);
    if (!value)
        return std::move(value).error();
    // `fields` refers into `value`, which has to stay alive until the reader returns; the record
    // holds its own copies.
    const Fields fields(value.value());
    const auto what = fields.textOr("what");
    if (what == "take")
        return readTake(fields, folder);
    if (what == "voxlet")
        return readVoxlet(fields, folder);
    if (what == "text")
        return readTextRecord(fields);
    return damaged("a record of no known kind");
}

// Only the text as a whole can be refused; a bad entry costs just itself. Records come out as
// takes, then voxlets, then texts, whatever their order in the file.
Result<LegacyIndex> readLegacyIndex(std::string_view text, const std::filesystem::path& folder) {
    auto value = parsed(text);
    if (!value)
        return std::move(value).error();
    const json& index = value.value();
    LegacyIndex out;
    // A list that is missing or isn't an array counts as empty and adds nothing to `skipped`.
    // Entries that aren't objects are counted here; `read` has to count the ones it refuses
    // itself.
    const auto each = [&](const char* key, auto read) {
        const auto it = index.find(key);
        if (it == index.end() || !it->is_array())
            return;
        for (const auto& entry : *it) {
            if (!entry.is_object()) {
                ++out.skipped;
                continue;
            }
            read(Fields(entry));
        }
    };
    each("takes", [&](const Fields& entry) {
        auto take = readTake(entry, folder);
        if (!take) {
            ++out.skipped;
            return;
        }
        // `readTake` succeeds only with a `KeptTake`, so this `get` can't throw. The reference
        // reaches into the result, so the state has to be set before the move below.
        auto& kept = std::get<KeptTake>(take.value());
        // The old index kept a post on its way as "may have gone", with nothing to look it up by.
        kept.state = entry.flag("may_have_gone") ? TakeState::Posting : TakeState::Recorded;
        out.records.push_back(std::move(take).value());
    });
    each("voxlets", [&](const Fields& entry) {
        auto voxlet = readVoxlet(entry, folder);
        if (!voxlet) {
            ++out.skipped;
            return;
        }
        out.records.push_back(std::move(voxlet).value());
    });
    each("drafts", [&](const Fields& entry) {
        // A draft entry without an owner counts once in `skipped`, however many texts it held.
        const auto owner = entry.text("owner");
        if (!owner) {
            ++out.skipped;
            return;
        }
        const auto texts = [&](const char* key, TakeKind kind) {
            const auto* map = entry.member(key);
            if (!map || !map->is_object())
                return;
            // The keys are places and the values are words, so one entry can yield many records.
            // Place name, parent and mark stay empty.
            for (const auto& [place, words] : map->items()) {
                std::int64_t id = 0;
                const auto [at, err] = std::from_chars(place.data(), place.data() + place.size(), id);
                // A message's place must be a whole decimal id: "42" is kept, "42x" is skipped and
                // counted. A comment's place is a public id, so any non-empty key will do and the
                // outcome of the parse is ignored.
                if (!words.is_string() || place.empty() ||
                    (kind == TakeKind::Message &&
                     (err != std::errc() || at != place.data() + place.size()))) {
                    ++out.skipped;
                    continue;
                }
                KeptText text;
                text.kind = kind;
                text.place = place;
                text.owner = *owner;
                text.text = words.get<std::string>();
                out.records.push_back(std::move(text));
            }
        };
        texts("messages", TakeKind::Message);
        texts("comments", TakeKind::Comment);
    });
    return out;
}

} // namespace sonvela::app
