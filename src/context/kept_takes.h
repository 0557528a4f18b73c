#pragma once
// Voice messages and audio comments from the moment they are recorded until the service has them,
// the composer's voxlet when the composer had to close on it unsent, and the texts left in message and
// comment boxes. Every take that did not go
// out stays here, one beside the other, until it is sent or the member throws it away; none is sent
// twice at once. Kept on disk in a private folder (0700) with an index, so an exit, a terminate
// request or a crash loses none: the next start offers them again. The store is a piece of the
// context's work shelf (`of`), so answers reach it only while the context stands.

#include "core/signal.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela {
class Executor;
}

namespace sonvela::app {

struct AppContext;

/// Where a take goes: a conversation's voice message or a voxlet's audio comment.
enum class TakeKind { Message, Comment };

struct KeptTake {
    std::uint64_t id = 0; ///< this run's number for it
    TakeKind kind = TakeKind::Message;
    std::string place; ///< the conversation id in decimal, or the voxlet's public id
    std::string owner; ///< the member who recorded it: only they are offered it
    std::filesystem::path file;
    double seconds = 0;
    std::optional<std::string> parent; ///< the message id (decimal) or comment public id it answers
    bool sending = false;              ///< on its way now
    bool posting = false;              ///< uploaded; the post itself is on its way
    bool mayHaveGone = false;          ///< was being posted as an earlier run ended: it may be there
};

/// The composer's voxlet that had to close unsent: the program ended, or the member signed out.
struct KeptVoxlet {
    std::uint64_t id = 0; ///< this run's number for it
    std::string owner;
    std::string title;
    std::filesystem::path take; ///< its recording; empty when it had none
    double seconds = 0;
    std::optional<std::string> audioFileId; ///< the audio the service already held for it
    bool mayHaveGone = false;               ///< it was being published as the composer closed
    /// What the member chose for it; empty where an earlier run kept none.
    std::string visibility;
    bool explicitContent = false;
    bool aiGenerated = false;
    bool toBubble = false; ///< `target` is a bubble's public id, else a zone's slug
    std::string target;    ///< where it was to be posted
};

/// The texts one member left in message and comment boxes.
struct KeptDrafts {
    std::map<std::int64_t, std::string> messages; ///< by conversation id
    std::map<std::string, std::string> comments;  ///< by voxlet public id
};

class KeptTakes {
public:
    /// The store of the context, made empty (in memory only) when nobody opened one.
    static KeptTakes& of(AppContext& context);
    /// The store as answers reach it: empty once the context has gone.
    static std::weak_ptr<KeptTakes> weakOf(AppContext& context);

    KeptTakes() = default;
    /// Writes what is still unwritten, so an exit loses nothing.
    ~KeptTakes();
    KeptTakes(const KeptTakes&) = delete;
    KeptTakes& operator=(const KeptTakes&) = delete;

    /// Keeps takes in `folder` from now on (made 0700) and reads those an earlier run left there.
    /// The index is written on `executor`'s workers. Files no take names are deleted.
    void open(const std::filesystem::path& folder, Executor* executor);
    /// Where a new take of that prefix is recorded: the store's folder when open, else empty.
    std::optional<std::filesystem::path> newTakePath(const std::string& prefix) const;

    /// Keeps a recorded take, not sending; returns its id.
    std::uint64_t add(KeptTake take);
    /// Marks the take as on its way; false when it is gone or already on its way.
    bool beginSend(std::uint64_t id);
    /// The take is uploaded and its post is on its way.
    void posting(std::uint64_t id);
    /// Its send failed: it stays, to be sent again.
    void failed(std::uint64_t id);
    /// The service has it: it goes, with its file.
    void sent(std::uint64_t id);
    /// The member threw it away: it goes, with its file.
    void discard(std::uint64_t id);

    const KeptTake* find(std::uint64_t id) const;
    /// The takes of one place offered to `owner`, oldest first; `waiting` leaves out those on their way.
    std::vector<KeptTake> at(TakeKind kind, const std::string& place, const std::string& owner,
                             bool waiting = true) const;
    /// How many takes of that kind are kept for `owner` (all owners when empty).
    std::size_t count(TakeKind kind, const std::string& owner = {}) const;
    /// How many were left from an earlier run that was ending while they were being posted.
    std::size_t mayHaveGone(const std::string& owner = {}) const;

    /// Keeps a voxlet the composer had to close on, beside any kept before; returns its id.
    std::uint64_t keepVoxlet(KeptVoxlet voxlet);
    /// A kept voxlet whose publish was out has its answer: published, it goes with its take; else it
    /// stays, no longer maybe gone.
    void settleVoxlet(std::uint64_t id, bool published);
    /// Hands the oldest kept voxlet of `owner` over to a composer; it is no longer kept here.
    std::optional<KeptVoxlet> takeVoxlet(const std::string& owner);
    /// How many voxlets are kept for `owner` (all owners when empty).
    std::size_t voxlets(const std::string& owner = {}) const;

    /// Keeps what `owner` left in message and comment boxes, in place of what was kept for them.
    void keepDrafts(const std::string& owner, KeptDrafts drafts);
    /// Hands `owner`'s kept texts over; they are no longer kept here.
    KeptDrafts takeDrafts(const std::string& owner);

    /// Told after every change, on the UI thread.
    Signal<> changed;

private:
    struct Writer;
    void save();

    std::vector<KeptTake> m_takes;
    std::vector<KeptVoxlet> m_voxlets;
    std::map<std::string, KeptDrafts> m_drafts; ///< by owner
    std::uint64_t m_nextId = 1;
    std::filesystem::path m_folder;
    Executor* m_executor = nullptr;
    std::shared_ptr<Writer> m_writer;
    std::uint64_t m_saved = 0; ///< the snapshot number handed to the writer last
};

} // namespace sonvela::app
