/*
 * Holds voice takes, voxlets and box texts in one map by id and mirrors them as record files in
 * the store's folder. A change edits the record in the map and then calls `write`, which emits
 * `changed`, turns the record into text and queues it on the KeptWriter; the outcome comes back to
 * `heard` and then to the caller's `then`. Pieces leave through `erase`, which queues their files
 * for removal behind writes already asked. `open` loads earlier records and sets the folder; until
 * it succeeds the same calls work in memory and report success at once. `m_claimed` marks pieces
 * that something in this run holds, so that `unsettled` and `claimVoxlet` pass over them.
 */
#include "context/kept_takes.h"

#include "context/app_context.h"
#include "context/kept_opening.h"
#include "context/kept_writer.h"
#include "core/executor.h"
#include "platform/durable_files.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace sonvela::app {
namespace {

// `heard` fills the one placeholder with the failed write's message; it passes a single argument,
// so a second placeholder would have nothing to take.
constexpr const char* kTroubleText =
    "Sonvela couldn't keep your work on the disk: {} Until it can, what you make is kept only while "
    "Sonvela runs.";

// Null both for a record that is gone and for one of another kind, so the callers below cover a
// stale id and a wrong id with one test.
template <typename Piece> Piece* as(KeptRecord* record) {
    return record ? std::get_if<Piece>(record) : nullptr;
}
template <typename Piece> const Piece* as(const KeptRecord* record) {
    return record ? std::get_if<Piece>(record) : nullptr;
}

// The lambda spells out its reference return type: without it the owner would be copied and the
// returned reference would point at a dead temporary.
const std::string& ownerIn(const KeptRecord& record) {
    return std::visit([](const auto& piece) -> const std::string& { return piece.owner; }, record);
}

// An empty `owner` matches every record, not just those without an owner.
bool ownedBy(const KeptRecord& record, const std::string& owner) {
    return owner.empty() || ownerIn(record) == owner;
}

} // namespace

KeptTakes& KeptTakes::of(AppContext& context) {
    return *context.work.take<KeptTakes>("", [] { return std::make_shared<KeptTakes>(); });
}

// Calls `of` first so that the store exists before it is looked up.
std::weak_ptr<KeptTakes> KeptTakes::weakOf(AppContext& context) {
    of(context);
    return context.work.find<KeptTakes>("");
}

// A writer without a UI queue has no thread: its steps run at once on the caller's thread, so
// `m_writer` is never null, even before `open`.
KeptTakes::KeptTakes() : m_writer(std::make_unique<KeptWriter>(nullptr)) {}

// The writer finishes what was asked before it goes: the exit loses nothing written so far.
KeptTakes::~KeptTakes() = default;

// On failure `m_folder` stays empty, so `onDisk` stays false and the store goes on in memory.
// Meant to run before anything is kept, since it moves the whole set of loaded names over
// `m_names`.
KeptOpening KeptTakes::open(const std::filesystem::path& folder, Executor* executor) {
    auto opened = openKeptFolder(folder);
    KeptOpening& report = opened.report;
    if (!report.onDisk) {
        spdlog::warn("takes: {} ({}): what is made is kept for this run only", report.problem,
                     folder.string());
        return report;
    }
    m_folder = folder;
    m_lock = std::move(opened.lock);
    m_names = std::move(opened.names);
    for (auto& [name, record] : opened.records) {
        // Ids are dealt anew in each run, in the order the records were loaded; what ties a record
        // to its file from run to run is its name in `m_recordNames`.
        const auto id = m_nextId++;
        std::visit([id](auto& piece) { piece.id = id; }, record);
        m_recordNames[id] = name;
        m_records.emplace(id, std::move(record));
    }
    // Without an executor the writer from the constructor stays, and records reach the disk on the
    // caller's thread before `write` returns.
    if (executor)
        m_writer = std::make_unique<KeptWriter>(
            [executor](std::function<void()> task) { executor->postToUi(std::move(task)); });
    spdlog::info("takes: work is kept in {}; {} pieces from an earlier run", folder.string(),
                 m_records.size());
    return report;
}

// Reserves the stem for the recording and its record together, so that `write` can later turn a
// take's name into its record's name without asking again. With prefix "voice" and n = 500, if
// "voice-500.json" is already in `m_names` the loop goes on to 501 and returns "voice-501.opus",
// with "voice-501.json" reserved beside it.
std::string KeptTakes::newName(const std::string& prefix, const std::string& extension) {
    // The system time in 100-nanosecond ticks, then the next number free: two names never meet,
    // also when the clock went back since an earlier run.
    const auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The serial grows with each call, so calls within one clock tick start from different
    // numbers; the name check settles whatever still collides.
    for (std::int64_t n = ticks + static_cast<std::int64_t>(m_nameSerial++);; ++n) {
        const auto stem = prefix + "-" + std::to_string(n);
        if (!m_names.contains(stem + extension) && !m_names.contains(stem + ".json") &&
            !m_names.contains(stem + extension + ".part")) {
            m_names.insert(stem + extension);
            m_names.insert(stem + ".json");
            return stem + extension;
        }
    }
}

std::optional<std::filesystem::path> KeptTakes::newTakePath(const std::string& prefix) {
    if (!onDisk())
        return std::nullopt;
    return m_folder / newName(prefix, ".opus");
}

// Empty while the record has no name yet, which is the case until its first `write` on disk;
// `onDiskNow` relies on that.
std::filesystem::path KeptTakes::recordPath(std::uint64_t id) const {
    const auto it = m_recordNames.find(id);
    return it == m_recordNames.end() ? std::filesystem::path() : m_folder / it->second;
}

// The pointer stays good while other records come and go, as a map's nodes don't move; it ends
// with the record's own `erase`.
KeptRecord* KeptTakes::record(std::uint64_t id) {
    const auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : &it->second;
}

const KeptRecord* KeptTakes::record(std::uint64_t id) const {
    const auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : &it->second;
}

std::string KeptTakes::ownerOf(std::uint64_t id) const {
    const auto* kept = record(id);
    return kept ? ownerIn(*kept) : std::string();
}

// Whether a record other than `except` names this file. Ids start at 1, so an `except` of 0 leaves
// out no record.
bool KeptTakes::named(const std::filesystem::path& file, std::uint64_t except) const {
    if (file.empty())
        return false;
    for (const auto& [id, kept] : m_records) {
        if (id == except)
            continue;
        if (const auto* take = std::get_if<KeptTake>(&kept); take && take->file == file)
            return true;
        if (const auto* voxlet = std::get_if<KeptVoxlet>(&kept); voxlet && voxlet->take == file)
            return true;
    }
    return false;
}

// Keeps the warning to one per spell of trouble. If records 3 and 5 both fail, only the first
// failure emits; when 3 is written the store stays quiet, and only when 5 is written too does the
// flag drop, so that a later failure speaks again.
void KeptTakes::heard(std::uint64_t id, const Result<Unit>& outcome) {
    if (outcome) {
        m_unwritten.erase(id);
        if (m_unwritten.empty())
            m_troubleSaid = false;
        return;
    }
    m_unwritten.insert(id);
    if (m_troubleSaid)
        return;
    m_troubleSaid = true;
    troubled.emit(fmt::format(kTroubleText, outcome.error().message));
}

// Queues the record as it stands now; a later change needs a `write` of its own. When the record
// is gone or the store is in memory only, `then` runs with success before this returns, so callers
// must be ready for it to run inside their own call.
void KeptTakes::write(std::uint64_t id, std::function<void(Result<Unit>)> then) {
    changed.emit();
    // Looked up only after `changed` went out, since a listener may have altered the records.
    const auto* kept = record(id);
    if (!kept || !onDisk()) {
        if (then)
            then(Unit{});
        return;
    }
    // The name is given once and then kept, so later writes replace the same file. A take borrows
    // its recording's stem, "voice-501.opus" giving "voice-501.json"; a voxlet or text has no such
    // name to borrow and gets a new one.
    if (!m_recordNames.contains(id)) {
        const auto* take = std::get_if<KeptTake>(kept);
        m_recordNames[id] =
            take ? take->file.stem().string() + ".json"
                 : newName(std::holds_alternative<KeptVoxlet>(*kept) ? "voxlet" : "text", ".json");
    }
    m_writer->write(
        recordPath(id), recordText(*kept),
        [this, alive = std::weak_ptr<bool>(m_alive), id, then = std::move(then)](Result<Unit> outcome) {
            // The outcome may arrive through the UI queue after the store has gone. The weak flag
            // is tested before `this` is touched, and `then` is dropped in that case.
            if (!alive.lock())
                return;
            heard(id, outcome);
            if (then)
                then(std::move(outcome));
        });
}

// Forgets the piece in memory at once and removes its files afterwards. The files are taken by
// value, because callers build the list from the very record that goes here.
void KeptTakes::erase(std::uint64_t id, std::vector<std::filesystem::path> files) {
    const auto name = m_recordNames.find(id);
    if (name != m_recordNames.end()) {
        // The record's file goes last in the list. The writer stops at the first removal that
        // fails, so a recording that can't be removed keeps its record on disk.
        files.push_back(m_folder / name->second);
        m_recordNames.erase(name);
    }
    m_records.erase(id);
    m_claimed.erase(id);
    m_unwritten.erase(id);
    // A file another record still names stays (two records never share one, but a found recording
    // taken up by a composer may name what an old record named).
    std::erase_if(files, [&](const std::filesystem::path& file) { return file.empty() || named(file, id); });
    // On disk the removal waits its turn behind writes already queued, so an earlier write can't
    // bring the record's file back after it was removed.
    if (!files.empty()) {
        if (onDisk())
            m_writer->remove(std::move(files));
        else
            for (const auto& file : files)
                platform::removeDurably(file);
    }
    changed.emit();
}

// ----- voice takes -----

std::uint64_t KeptTakes::startTake(KeptTake take) {
    take.id = m_nextId++;
    take.state = TakeState::Recording;
    take.sending = false;
    const auto id = take.id;
    m_records.emplace(id, std::move(take));
    write(id);
    return id;
}

// An absent `parent` leaves the one the take already had; it doesn't clear it.
void KeptTakes::recorded(std::uint64_t id, double seconds, std::optional<std::string> parent) {
    auto* take = as<KeptTake>(record(id));
    if (!take)
        return;
    take->state = TakeState::Recorded;
    take->seconds = seconds;
    if (parent)
        take->parent = std::move(parent);
    if (onDisk()) // the recording's own bytes and its name reach the disk before the record says so
        m_writer->sync(take->file);
    write(id);
}

std::uint64_t KeptTakes::add(KeptTake take) {
    take.id = m_nextId++;
    take.state = TakeState::Recorded;
    take.sending = false;
    const auto id = take.id;
    // Copied before the take is moved into the map, since the sync below still needs the path.
    const auto file = take.file;
    m_records.emplace(id, std::move(take));
    if (onDisk())
        m_writer->sync(file);
    write(id);
    return id;
}

// The gate against sending twice: the first call sets `sending`, so a second one gets false until
// `failed` clears it.
bool KeptTakes::beginSend(std::uint64_t id) {
    auto* take = as<KeptTake>(record(id));
    if (!take || take->sending || take->state == TakeState::Recording || take->mayHaveGone())
        return false;
    take->sending = true;
    take->state = TakeState::Uploading;
    write(id);
    return true;
}

// `then` must hold a function, as the path for a lost take calls it without a test. The mark goes
// into the record before the write, so that the disk knows of the post before `then` lets it go
// out.
void KeptTakes::posting(std::uint64_t id, SendMark mark, std::function<void(Result<Unit>)> then) {
    auto* take = as<KeptTake>(record(id));
    if (!take) {
        then(Error{0, "gone", "The kept recording is gone.", {}});
        return;
    }
    take->state = TakeState::Posting;
    take->mark = std::move(mark);
    write(id, std::move(then));
}

// Undoes what `beginSend` and `posting` set, the mark included, and leaves the recording alone.
void KeptTakes::failed(std::uint64_t id) {
    auto* take = as<KeptTake>(record(id));
    if (!take)
        return;
    take->sending = false;
    take->state = TakeState::Recorded;
    take->mark.reset();
    write(id);
}

void KeptTakes::sent(std::uint64_t id) {
    discard(id);
}

void KeptTakes::discard(std::uint64_t id) {
    const auto* take = as<KeptTake>(record(id));
    if (!take)
        return;
    // Also removes the unfinished file beside the recording, "voice-501.opus.part" for
    // "voice-501.opus".
    auto part = take->file;
    part += ".part";
    erase(id, {take->file, part});
}

const KeptTake* KeptTakes::find(std::uint64_t id) const {
    return as<KeptTake>(record(id));
}

// Here `owner` must match exactly: an empty one finds takes without an owner, unlike in `count`,
// where it stands for all. Takes still being recorded are left out whatever `waiting` says.
std::vector<KeptTake> KeptTakes::at(TakeKind kind, const std::string& place, const std::string& owner,
                                    bool waiting) const {
    std::vector<KeptTake> found;
    for (const auto& [id, kept] : m_records)
        if (const auto* take = std::get_if<KeptTake>(&kept);
            take && take->kind == kind && take->place == place && take->owner == owner &&
            take->state != TakeState::Recording && !(waiting && (take->sending || take->mayHaveGone())))
            found.push_back(*take);
    return found;
}

std::size_t KeptTakes::count(TakeKind kind, const std::string& owner) const {
    return static_cast<std::size_t>(std::count_if(m_records.begin(), m_records.end(), [&](const auto& entry) {
        const auto* take = std::get_if<KeptTake>(&entry.second);
        return take && take->kind == kind && take->state != TakeState::Recording &&
               (owner.empty() || take->owner == owner);
    }));
}

// Counts pieces of all three kinds, not takes alone, and leaves out those claimed in this run.
std::size_t KeptTakes::mayHaveGone(const std::string& owner) const {
    return unsettled(owner).size();
}

// ----- the composer's voxlet -----

std::uint64_t KeptTakes::keepVoxlet(KeptVoxlet voxlet) {
    voxlet.id = m_nextId++;
    const auto id = voxlet.id;
    const auto take = voxlet.take;
    m_records.emplace(id, std::move(voxlet));
    // Claimed before `write` emits `changed`, so that a listener asking for a voxlet isn't handed
    // this one.
    m_claimed.insert(id);
    if (onDisk() && !take.empty())
        m_writer->sync(take);
    write(id);
    return id;
}

// Replaces the whole record except its id, so `voxlet` must carry state, mark and owner as they
// should stay. The old path and length are copied first, because the assignment overwrites them.
void KeptTakes::updateVoxlet(std::uint64_t id, KeptVoxlet voxlet) {
    auto* kept = as<KeptVoxlet>(record(id));
    if (!kept)
        return;
    const auto before = kept->take;
    const double secondsBefore = kept->seconds;
    voxlet.id = id;
    voxlet.found = false; // the member has it in hand now
    *kept = std::move(voxlet);
    const auto now = kept->take;
    if (onDisk() && !now.empty() && (now != before || kept->seconds != secondsBefore))
        m_writer->sync(now); // a take just finished: its bytes reach the disk before the record says so
    // The recording the voxlet no longer names goes only once the record that replaced it is on disk.
    write(id, [this, alive = std::weak_ptr<bool>(m_alive), before, now](Result<Unit> outcome) {
        if (!alive.lock() || !outcome || before.empty() || before == now || named(before, 0))
            return;
        m_writer->remove({before});
    });
}

void KeptTakes::publishing(std::uint64_t id, SendMark mark, std::function<void(Result<Unit>)> then) {
    auto* voxlet = as<KeptVoxlet>(record(id));
    if (!voxlet) {
        then(Error{0, "gone", "The kept voxlet is gone.", {}});
        return;
    }
    voxlet->state = VoxletState::Publishing;
    voxlet->mark = std::move(mark);
    m_claimed.insert(id); // its publish is this run's: no look at start-up settles it meanwhile
    write(id, std::move(then));
}

// When not published, the claim stays in place: the voxlet is offered to a composer again only
// after `releaseVoxlet` or `release`.
void KeptTakes::settleVoxlet(std::uint64_t id, bool published) {
    auto* voxlet = as<KeptVoxlet>(record(id));
    if (!voxlet)
        return;
    if (published) {
        discardVoxlet(id);
        return;
    }
    voxlet->state = VoxletState::Editing;
    voxlet->mark.reset();
    write(id);
}

void KeptTakes::discardVoxlet(std::uint64_t id) {
    const auto* voxlet = as<KeptVoxlet>(record(id));
    if (!voxlet)
        return;
    auto part = voxlet->take;
    // A voxlet may have words but no take. Adding to an empty path would give a bare ".part",
    // which `erase` wouldn't drop as empty.
    if (!part.empty())
        part += ".part";
    erase(id, {voxlet->take, part});
}

// Goes by rising id and returns a copy, so the composer's changes must come back through
// `updateVoxlet`. Voxlets that may have gone out are passed over, as they wait for `settleVoxlet`.
std::optional<KeptVoxlet> KeptTakes::claimVoxlet(const std::string& owner) {
    for (auto& [id, kept] : m_records) {
        auto* voxlet = std::get_if<KeptVoxlet>(&kept);
        if (!voxlet || m_claimed.contains(id) || voxlet->mayHaveGone() ||
            !(voxlet->owner == owner || (voxlet->found && voxlet->owner.empty())))
            continue;
        m_claimed.insert(id);
        if (voxlet->owner.empty()) { // a found recording becomes the member's as they take it up
            voxlet->owner = owner;
            write(id);
        }
        return *voxlet;
    }
    return std::nullopt;
}

// Emits `changed` only when there was a claim to give up, so a second call is silent.
void KeptTakes::releaseVoxlet(std::uint64_t id) {
    if (m_claimed.erase(id) > 0)
        changed.emit();
}

// The insert tests and takes the claim in one go; a second caller gets false. Neither this nor
// `release` emits `changed`.
bool KeptTakes::claim(std::uint64_t id) {
    return m_records.contains(id) && m_claimed.insert(id).second;
}

void KeptTakes::release(std::uint64_t id) {
    m_claimed.erase(id);
}

const KeptVoxlet* KeptTakes::findVoxlet(std::uint64_t id) const {
    return as<KeptVoxlet>(record(id));
}

// Found recordings without an owner count for whichever owner is asked about, as `claimVoxlet`
// would offer them to that owner. Voxlets open in a composer count too.
std::size_t KeptTakes::voxlets(const std::string& owner) const {
    return static_cast<std::size_t>(std::count_if(m_records.begin(), m_records.end(), [&](const auto& entry) {
        const auto* voxlet = std::get_if<KeptVoxlet>(&entry.second);
        return voxlet &&
               (owner.empty() || voxlet->owner == owner || (voxlet->found && voxlet->owner.empty()));
    }));
}

// ----- texts in boxes -----

void KeptTakes::keepText(const std::string& owner, TakeKind kind, const std::string& place,
                         const std::string& text, const std::string& placeName) {
    for (auto& [id, kept] : m_records) {
        auto* box = std::get_if<KeptText>(&kept);
        if (!box || box->state != TextState::Typing || box->owner != owner || box->kind != kind ||
            box->place != place)
            continue;
        if (text.empty()) {
            // Erasing inside the loop is sound only because the function returns right after it,
            // before the iterator moves on.
            erase(id, {});
            return;
        }
        // Nothing new means no write and no `changed`. An empty `placeName` counts as not given
        // and leaves the stored one.
        if (box->text == text && (placeName.empty() || box->placeName == placeName))
            return;
        box->text = text;
        if (!placeName.empty())
            box->placeName = placeName;
        write(id);
        return;
    }
    if (text.empty())
        return;
    KeptText box;
    box.id = m_nextId++;
    box.kind = kind;
    box.place = place;
    box.placeName = placeName;
    box.owner = owner;
    box.text = text;
    const auto id = box.id;
    m_records.emplace(id, std::move(box));
    write(id);
}

std::string KeptTakes::textOf(const std::string& owner, TakeKind kind, const std::string& place) const {
    for (const auto& [id, kept] : m_records)
        if (const auto* box = std::get_if<KeptText>(&kept); box && box->state == TextState::Typing &&
                                                            box->owner == owner && box->kind == kind &&
                                                            box->place == place)
            return box->text;
    return {};
}

std::uint64_t KeptTakes::sendingText(KeptText text) {
    text.id = m_nextId++;
    text.state = TextState::Sending;
    const auto id = text.id;
    m_records.emplace(id, std::move(text));
    m_claimed.insert(id); // this run's send: no start-up look settles it meanwhile
    write(id);
    return id;
}

void KeptTakes::textPosting(std::uint64_t id, SendMark mark, std::function<void(Result<Unit>)> then) {
    auto* text = as<KeptText>(record(id));
    if (!text) {
        then(Error{0, "gone", "The sent text is gone.", {}});
        return;
    }
    text->mark = std::move(mark);
    write(id, std::move(then));
}

// A text that wasn't sent is put back in its box before its own record is erased, so the queued
// steps never leave the disk without it in between. With "hello" sent and "wait" typed since, the
// box gets "hello", a line break and "wait".
void KeptTakes::settleText(std::uint64_t id, bool sent) {
    const auto* text = as<KeptText>(record(id));
    if (!text)
        return;
    if (!sent) {
        // Given back before what was typed since, as a failed send's text always comes back.
        const auto typed = textOf(text->owner, text->kind, text->place);
        keepText(text->owner, text->kind, text->place, typed.empty() ? text->text : text->text + "\n" + typed,
                 text->placeName);
    }
    erase(id, {});
}

const KeptText* KeptTakes::findText(std::uint64_t id) const {
    return as<KeptText>(record(id));
}

std::size_t KeptTakes::texts(const std::string& owner) const {
    return static_cast<std::size_t>(std::count_if(m_records.begin(), m_records.end(), [&](const auto& entry) {
        const auto* text = std::get_if<KeptText>(&entry.second);
        return text && (owner.empty() || text->owner == owner);
    }));
}

// ----- what is kept -----

std::vector<KeptRecord> KeptTakes::unsettled(const std::string& owner) const {
    std::vector<KeptRecord> found;
    for (const auto& [id, kept] : m_records) {
        if (m_claimed.contains(id) || !ownedBy(kept, owner))
            continue;
        const auto* take = std::get_if<KeptTake>(&kept);
        const auto* voxlet = std::get_if<KeptVoxlet>(&kept);
        const auto* text = std::get_if<KeptText>(&kept);
        if ((take && take->mayHaveGone()) || (voxlet && voxlet->mayHaveGone()) ||
            (text && text->state == TextState::Sending))
            found.push_back(kept);
    }
    return found;
}

bool KeptTakes::flush(std::chrono::milliseconds deadline) {
    return m_writer->flush(deadline);
}

// Asks the writer rather than `m_unwritten`, which learns of a failure only when the outcome has
// come back through the UI queue.
bool KeptTakes::onDiskNow(std::uint64_t id) const {
    const auto path = recordPath(id);
    return onDisk() && m_records.contains(id) && !path.empty() && m_writer->holds(path);
}

} // namespace sonvela::app
