#pragma once
// One piece of the member's work that did not go out yet, as the kept store holds it: a voice take
// (a voice message or an audio comment), the composer's voxlet, or the text in a message or comment
// box. Each is written to a small file of its own beside its recording at every change of its
// state, so what a crash leaves is always one whole state of each piece. The readers take files
// from the disk as outside data: any text, any depth, any name.

#include "context/send_mark.h"

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sonvela::app {

/// Where a take or a text goes: a conversation's message or a voxlet's comment.
enum class TakeKind { Message, Comment };

/// A take's way from the microphone to the service. A take `Posting` as a run ended may have gone
/// out: its post was sent and no answer was heard.
enum class TakeState { Recording, Recorded, Uploading, Posting };

struct KeptTake {
    std::uint64_t id = 0; ///< this run's number for it
    TakeKind kind = TakeKind::Message;
    std::string place;     ///< the conversation id in decimal, or the voxlet's public id
    std::string placeName; ///< what the member calls the place ("Jonas Berg", a voxlet's title)
    std::string owner;     ///< the member who recorded it: only they are offered it
    std::filesystem::path file;
    double seconds = 0;
    std::optional<std::string> parent; ///< the message id (decimal) or comment public id it answers
    TakeState state = TakeState::Recorded;
    /// With Posting: what the service held of the place before the post; none from an old index.
    std::optional<SendMark> mark;
    bool sending = false; ///< on its way in this run (never on disk)
    /// Its post went out and no look has yet settled whether the service holds it.
    bool mayHaveGone() const { return state == TakeState::Posting && !sending; }
};

/// The composer's voxlet: `Publishing` once its publish went out without an answer heard.
enum class VoxletState { Editing, Publishing };

struct KeptVoxlet {
    std::uint64_t id = 0; ///< this run's number for it
    std::string owner;
    std::string title;
    std::filesystem::path take; ///< its recording; empty when it has none
    double seconds = 0;
    std::optional<std::string> audioFileId; ///< the audio the service already holds for it
    VoxletState state = VoxletState::Editing;
    std::optional<SendMark> mark; ///< with Publishing: the member's newest voxlets before the publish
    /// What the member chose for it; empty where an earlier run kept none.
    std::string visibility;
    bool explicitContent = false;
    bool aiGenerated = false;
    bool toBubble = false; ///< `target` is a bubble's public id, else a zone's slug
    std::string target;    ///< where it was to be posted
    bool found = false;    ///< a recording no record named, found in the folder
    bool mayHaveGone() const { return state == VoxletState::Publishing; }
};

/// The text in a box (`Typing`), or one sent whose answer never came (`Sending`).
enum class TextState { Typing, Sending };

struct KeptText {
    std::uint64_t id = 0;
    TakeKind kind = TakeKind::Message;
    std::string place; ///< the conversation id in decimal, or the voxlet's public id
    std::string placeName;
    std::string owner;
    std::string text;
    std::optional<std::string> parent;
    TextState state = TextState::Typing;
    std::optional<SendMark> mark; ///< with Sending: what the service held before the send
};

using KeptRecord = std::variant<KeptTake, KeptVoxlet, KeptText>;

/// The longest take the store takes back: an hour.
inline constexpr double kLongestKeptTake = 3600;
/// The largest record file read: far beyond any text a box holds.
inline constexpr std::size_t kLargestRecord = 1 << 20;

/// A file name of the store's own: no folder part, no "." or "..", no NUL, not a record's or the
/// store's own files (so a record can never name another record, or the lock, as its recording).
bool plainRecordingName(std::string_view name);

/// A conversation's or message's id as a record keeps it (in decimal), or empty when it isn't one.
std::optional<std::int64_t> decimalId(std::string_view text);

/// The record as it is written. Recording files are named by their file name alone.
std::string recordText(const KeptRecord& record);
/// Reads a record written by `recordText`; `folder` is joined to the names it holds. Refuses
/// (Error "damaged") a text too large or nested too deep, of the wrong shape, or naming a file
/// outside the folder; a number out of range is taken as unknown (0).
Result<KeptRecord> readRecord(std::string_view text, const std::filesystem::path& folder);

/// What an index of an earlier version ("takes.json") held, as records: the takes, the composer's
/// voxlets and the texts left in boxes. The same refusals as `readRecord`; an entry of the wrong
/// shape is left out, and counted in `skipped`.
struct LegacyIndex {
    std::vector<KeptRecord> records;
    std::size_t skipped = 0;
};
Result<LegacyIndex> readLegacyIndex(std::string_view text, const std::filesystem::path& folder);

} // namespace sonvela::app
