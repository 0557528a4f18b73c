#pragma once
// What the member made that did not go out yet: voice messages and audio comments from the moment
// their recording starts until the service has them, the composer's voxlet from its first take or
// word until it is published or thrown away, and the texts in message and comment boxes as they are
// typed. Each piece is one record of its own in a private folder (0700), beside its recording,
// written durably at every change of its state before the step that follows it, so a crash, a
// terminate request or a full disk loses none of it unsaid: the next start offers it again, or
// settles with the service what may have gone out. Nothing a record names is ever deleted but by
// the member's word or once the service holds it; a recording no record names is offered as found.
// One run holds the folder at a time: another run beside it keeps its work in memory and says so.
// The store is a piece of the context's work shelf (`of`): answers reach it only through `weakOf`,
// which is empty once the context has gone, and what it does it does on the UI thread.

#include "context/kept_record.h"
#include "context/send_mark.h"
#include "core/result.h"
#include "core/signal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonvela {
class Executor;
}
namespace sonvela::platform {
class FolderLock;
}

namespace sonvela::app {

struct AppContext;
class KeptWriter;

/// What opening the store found, for the one sentence the start says of it.
struct KeptOpening {
    bool onDisk = false;                  ///< records reach the disk this run
    bool otherRun = false;                ///< another run holds the folder: this one keeps its work in memory
    std::string problem;                  ///< why the store is in memory only (empty when on disk)
    std::size_t damaged = 0;              ///< records (or an old index) that couldn't be read: set aside
    std::size_t setAside = 0;             ///< recordings that hold no sound: set aside, never offered again
    std::size_t found = 0;                ///< recordings no record named: offered as kept voxlets
    std::filesystem::path setAsideFolder; ///< where the set-aside files went
};

class KeptTakes {
public:
    /// The store of the context, made empty (in memory only) when nobody opened one.
    static KeptTakes& of(AppContext& context);
    /// The store as answers reach it: empty once the context has gone.
    static std::weak_ptr<KeptTakes> weakOf(AppContext& context);

    KeptTakes();
    /// Writes what is still unwritten, so an exit loses nothing.
    ~KeptTakes();
    KeptTakes(const KeptTakes&) = delete;
    KeptTakes& operator=(const KeptTakes&) = delete;

    /// Takes the folder's lock and reads what earlier runs kept there (at start, before any window),
    /// then keeps records in `folder` (made 0700), written on a thread of its own whose outcomes
    /// come back through `executor`'s UI queue (at once on the caller's thread without one).
    KeptOpening open(const std::filesystem::path& folder, Executor* executor);
    /// Records reach the disk (the store was opened, on a folder this run holds).
    bool onDisk() const { return !m_folder.empty(); }
    /// Where a new recording of that prefix goes: the store's folder when on disk, else empty.
    std::optional<std::filesystem::path> newTakePath(const std::string& prefix);

    // ----- voice takes -----
    /// A take whose recording starts now into `take.file`: kept from this moment. Returns its id.
    std::uint64_t startTake(KeptTake take);
    /// Its recording is complete at `seconds` (and what it answers, when set).
    void recorded(std::uint64_t id, double seconds, std::optional<std::string> parent);
    /// Keeps a complete take; returns its id.
    std::uint64_t add(KeptTake take);
    /// Marks the take as on its way (uploading); false when it is gone, on its way already, or may
    /// have gone out and is not settled.
    bool beginSend(std::uint64_t id);
    /// The take is uploaded and its post goes next: `then` runs once the disk says so (with its
    /// outcome; a post may go either way, but a failure is told first), on the UI thread.
    void posting(std::uint64_t id, SendMark mark, std::function<void(Result<Unit>)> then);
    /// Its send failed before it reached the service, or the service shows it doesn't hold it: it
    /// stays, to be sent again.
    void failed(std::uint64_t id);
    /// The service has it: it goes, with its recording.
    void sent(std::uint64_t id);
    /// The member threw it away: it goes, with its recording.
    void discard(std::uint64_t id);

    const KeptTake* find(std::uint64_t id) const;
    /// The takes of one place offered to `owner`, oldest first; `waiting` leaves out those on their
    /// way, being recorded or not yet settled.
    std::vector<KeptTake> at(TakeKind kind, const std::string& place, const std::string& owner,
                             bool waiting = true) const;
    /// How many takes of that kind are kept, not being recorded (all owners when `owner` is empty).
    std::size_t count(TakeKind kind, const std::string& owner = {}) const;
    /// How many pieces went out as an earlier run ended and are not settled yet.
    std::size_t mayHaveGone(const std::string& owner = {}) const;

    // ----- the composer's voxlet -----
    /// Keeps a composer's voxlet from now on; returns its id.
    std::uint64_t keepVoxlet(KeptVoxlet voxlet);
    /// What the composer holds now (a title typed, a take recorded): written in place of what the
    /// record held. A recording it no longer names goes once the disk holds the change.
    void updateVoxlet(std::uint64_t id, KeptVoxlet voxlet);
    /// The publish goes next: `then` runs once the disk holds that it may have gone.
    void publishing(std::uint64_t id, SendMark mark, std::function<void(Result<Unit>)> then);
    /// A publish that was out has its answer: published, the voxlet goes with its take; else it is
    /// kept to be published again.
    void settleVoxlet(std::uint64_t id, bool published);
    /// The member threw it away (or it was published): it goes, with its take.
    void discardVoxlet(std::uint64_t id);
    /// Hands the oldest voxlet of `owner` not open in a composer (or a found recording) to a
    /// composer: it stays kept, and the composer's changes go to it through `updateVoxlet`.
    std::optional<KeptVoxlet> claimVoxlet(const std::string& owner);
    /// The composer went without the member's say: the voxlet stays, offered to the next composer.
    void releaseVoxlet(std::uint64_t id);
    const KeptVoxlet* findVoxlet(std::uint64_t id) const;
    /// How many voxlets are kept (all owners when `owner` is empty).
    std::size_t voxlets(const std::string& owner = {}) const;

    /// A look settles the record: neither another look nor a page takes it meanwhile. False when
    /// something holds it already.
    bool claim(std::uint64_t id);
    /// Whether the record is still kept.
    bool contains(std::uint64_t id) const { return m_records.contains(id); }
    /// The look ended without settling it (the member signed out): the next one may.
    void release(std::uint64_t id);

    // ----- texts in boxes -----
    /// The text in a box as the member types it; an empty text takes its record away.
    void keepText(const std::string& owner, TakeKind kind, const std::string& place, const std::string& text,
                  const std::string& placeName = {});
    /// The text kept for a box, or empty.
    std::string textOf(const std::string& owner, TakeKind kind, const std::string& place) const;
    /// A text that was sent: kept apart from the box until the service answers for it; returns its id.
    /// Without a mark it never went out: a later start gives it back to its box.
    std::uint64_t sendingText(KeptText text);
    /// The sent text goes out once its record holds `mark` on disk: `then` runs after.
    void textPosting(std::uint64_t id, SendMark mark, std::function<void(Result<Unit>)> then);
    /// The sent text's answer came: gone (`sent`) or given back to its box, before what was typed since.
    void settleText(std::uint64_t id, bool sent);
    const KeptText* findText(std::uint64_t id) const;
    /// How many boxes of `owner` hold a kept text (all owners when empty).
    std::size_t texts(const std::string& owner = {}) const;

    // ----- what is kept -----
    /// Every piece kept, by id, oldest first.
    const std::map<std::uint64_t, KeptRecord>& records() const { return m_records; }
    /// Everything of `owner` (all owners when empty) that went out as a run ended and awaits a look.
    std::vector<KeptRecord> unsettled(const std::string& owner = {}) const;
    /// Waits until every write asked so far is on the disk, or `deadline` has passed: true when the
    /// disk holds everything. For the exit, which promises only what the disk holds.
    bool flush(std::chrono::milliseconds deadline);
    /// Whether the disk holds the piece as it stands (after `flush`, for the exit); never while the
    /// store is in memory only.
    bool onDiskNow(std::uint64_t id) const;

    /// Told after every change, on the UI thread.
    Signal<> changed;
    /// A write failed: the sentence to say, once until writes succeed again.
    Signal<const std::string&> troubled;

private:
    struct Loaded;
    std::filesystem::path recordPath(std::uint64_t id) const;
    std::string newName(const std::string& prefix, const std::string& extension);
    void write(std::uint64_t id, std::function<void(Result<Unit>)> then = {});
    void erase(std::uint64_t id, std::vector<std::filesystem::path> files);
    void heard(std::uint64_t id, const Result<Unit>& outcome);
    std::string ownerOf(std::uint64_t id) const;
    KeptRecord* record(std::uint64_t id);
    const KeptRecord* record(std::uint64_t id) const;
    bool named(const std::filesystem::path& file, std::uint64_t except) const;

    std::map<std::uint64_t, KeptRecord> m_records; ///< by id, oldest first
    std::map<std::uint64_t, std::string> m_recordNames;
    std::set<std::uint64_t> m_claimed;   ///< voxlets open in a composer
    std::set<std::uint64_t> m_unwritten; ///< whose last write failed
    std::set<std::string> m_names;       ///< every name the folder holds or this run gave out
    std::uint64_t m_nextId = 1;
    std::uint64_t m_nameSerial = 0;
    bool m_troubleSaid = false;
    std::filesystem::path m_folder;
    std::unique_ptr<platform::FolderLock> m_lock;
    std::unique_ptr<KeptWriter> m_writer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sonvela::app
