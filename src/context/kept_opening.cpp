/*
 * Opens the folder of kept work at start-up and turns what lies in it into a list of records and a
 * report. The folder must be private and its lock held before anything is read or moved. One pass
 * then sorts the names; records are read first, then an old single index is split up, then
 * recordings are checked against their records, and last the recordings left unnamed are adopted.
 * The later steps ask which files the records already name, so that order matters. Damaged or
 * silent files are renamed or moved aside, not deleted.
 */
#include "context/kept_opening.h"

#include "audio/content_check.h"
#include "platform/durable_files.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sonvela::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLegacyIndex = "takes.json";
constexpr const char* kSetAside = "set-aside";
// The old index holds many pieces in one file, so it may be sixteen times as large as a single
// record.
constexpr std::size_t kLargestLegacyIndex = 16 * kLargestRecord;

bool endsWith(const std::string& text, std::string_view tail) {
    // The length is compared first, because the subtraction would wrap around for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

/// The number a name of the store carries after its last "-" (its time of making), for the order.
std::int64_t serialOf(const std::string& name) {
    // Cut at the first dot, so "voxlet-12.json" gives 12. A name without a dash, or without digits
    // after it, gives 0 and sorts among the oldest.
    const auto stem = name.substr(0, name.find('.'));
    const auto dash = stem.rfind('-');
    std::int64_t value = 0;
    if (dash != std::string::npos)
        std::from_chars(stem.data() + dash + 1, stem.data() + stem.size(), value);
    return value;
}

/// Reads a small file of the folder whole, refusing anything but a regular file within `limit`.
Result<std::string> readSmallFile(const fs::path& file, std::size_t limit) {
    // O_NOFOLLOW makes the open fail when the name is a symbolic link, so a link can't lead the
    // read out of the folder.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Error{0, "damaged", "A kept record couldn't be read.",
                     file.string() + ": " + std::strerror(errno)};
    struct stat st {};
    std::string text;
    const char* why = nullptr;
    // Asked of the open descriptor, not the path, so the checks hold for the very file that is
    // read. The size is checked before the buffer is made.
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (static_cast<std::size_t>(st.st_size) > limit)
        why = "larger than any kept record";
    bool ok = why == nullptr;
    if (ok) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < text.size()) {
            const auto n = ::read(fd, text.data() + done, text.size() - done);
            // A read broken off by a signal is tried again. A read of 0 bytes before the expected
            // size means the file shrank, and is an error, so a half-read record is never
            // returned.
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
            if (!ok)
                why = n < 0 ? std::strerror(errno) : "shorter than it said";
        }
    }
    ::close(fd);
    if (!ok)
        return Error{0, "damaged", "A kept record couldn't be read.", file.string() + ": " + why};
    return text;
}

class Opening {
public:
    Opening(const fs::path& folder, KeptFolder& out) : m_folder(folder), m_out(out) {}

    void run() {
        std::vector<std::string> records;
        std::vector<std::string> recordings;
        bool legacy = false;
        std::error_code ec;
        // When the folder can't be opened the loop runs zero times; the error is logged below and
        // the remaining steps find nothing to do.
        for (const auto& item : fs::directory_iterator(m_folder, ec)) {
            const auto name = item.path().filename().string();
            // Names are noted before any filtering, since a new record must avoid every name
            // present, whatever kind of file has it.
            m_out.names.insert(name);
            std::error_code kind;
            // The link itself is examined, not its target, so links are passed over below. The
            // separate error code keeps one bad entry from looking like a failed listing.
            const auto status = item.symlink_status(kind);
            // Tested before the ".json" ending, or the index would be read as a single record and
            // set aside as damaged.
            if (name == kLegacyIndex) {
                legacy = true;
                continue;
            }
            if (kind || !fs::is_regular_file(status))
                continue; // the set-aside folder, or nothing of ours
            if (name.front() == '.') {
                // A temporary a killed write left, or the lock: never a record's content.
                if (endsWith(name, ".new"))
                    platform::removeDurably(item.path());
                continue;
            }
            if (endsWith(name, ".json"))
                records.push_back(name);
            else if (plainRecordingName(name))
                recordings.push_back(name);
        }
        if (ec)
            spdlog::error("takes: couldn't list {}: {}", m_folder.string(), ec.message());
        const auto byAge = [](const std::string& a, const std::string& b) {
            // Numbers are compared before text, so "voxlet-9.json" comes before "voxlet-10.json";
            // equal numbers fall back to the name.
            return std::pair(serialOf(a), a) < std::pair(serialOf(b), b);
        };
        std::sort(records.begin(), records.end(), byAge);
        for (const auto& name : records)
            readOne(name);
        if (legacy)
            migrate();
        checkRecordings();
        std::sort(recordings.begin(), recordings.end(), byAge);
        for (const auto& name : recordings)
            adoptIfUnnamed(name);
    }

private:
    // The report gets the path only when something is set aside here, so it can tell whether there
    // is a folder to show. Damaged records stay in the main folder instead.
    fs::path setAsideFolder() {
        const auto folder = m_folder / kSetAside;
        std::error_code ec;
        fs::create_directory(folder, ec);
        ::chmod(folder.c_str(), 0700);
        m_out.report.setAsideFolder = folder;
        return folder;
    }

    /// Moves a file out of the way under a name not taken yet, so nothing is lost and nothing is
    /// offered again. `where` is the set-aside folder, or the folder itself for a damaged record.
    void putAside(const fs::path& file, const fs::path& where, const std::string& suffix) {
        std::error_code ec;
        auto target = where / (file.filename().string() + suffix);
        // Tries "x.json.damaged", then "x.json.damaged-2", "-3" and so on. Checking without
        // following links makes a dangling link count as taken too.
        for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
            target = where / (file.filename().string() + suffix + "-" + std::to_string(n));
        if (auto moved = platform::moveDurably(file, target); !moved)
            spdlog::error("takes: couldn't set {} aside: {}", file.string(), moved.error().details);
        else
            m_out.names.insert(target.filename().string());
    }

    void readOne(const std::string& name) {
        const auto file = m_folder / name;
        auto text = readSmallFile(file, kLargestRecord);
        auto record = text ? readRecord(text.value(), m_folder) : Result<KeptRecord>(text.error());
        if (!record) {
            spdlog::error("takes: {} is damaged ({}); set aside", file.string(), record.error().details);
            ++m_out.report.damaged;
            // The new name no longer ends in ".json", so the next start doesn't read it again. A
            // recording it named is now unnamed and can still be adopted at the end.
            putAside(file, m_folder, ".damaged");
            return;
        }
        m_out.records.emplace_back(name, std::move(record).value());
    }

    /// The index an earlier version kept: its pieces become records of their own, then it goes.
    void migrate() {
        const auto index = m_folder / kLegacyIndex;
        auto text = readSmallFile(index, kLargestLegacyIndex);
        auto read = text ? readLegacyIndex(text.value(), m_folder) : Result<LegacyIndex>(text.error());
        if (!read) {
            spdlog::error("takes: {} is damaged ({}); set aside", index.string(), read.error().details);
            ++m_out.report.damaged;
            putAside(index, m_folder, ".damaged");
            return;
        }
        m_out.report.damaged += read.value().skipped;
        bool allWritten = true;
        // Needs the separate records read already, because they show which recordings were moved
        // over before. Pieces added in this loop count as well, so two entries for one recording
        // give one record.
        for (auto& record : read.value().records) {
            // A run that moved the index only in part wrote some of these already.
            if (const auto* take = std::get_if<KeptTake>(&record); take && named(take->file))
                continue;
            if (const auto* voxlet = std::get_if<KeptVoxlet>(&record); voxlet && named(voxlet->take))
                continue;
            const auto name = nameFor(record);
            // The write stands left of the &&, so it still runs after an earlier one failed. The
            // text is made before the record is moved from on the next line.
            allWritten = platform::writeDurably(m_folder / name, recordText(record)).ok() && allWritten;
            m_out.records.emplace_back(name, std::move(record));
        }
        // After a failed write the index stays, and the next start tries again. The pieces are in
        // the list for this run either way.
        if (allWritten)
            platform::removeDurably(index);
        spdlog::info("takes: the old index is now {} records", read.value().records.size());
    }

    std::string nameFor(const KeptRecord& record) {
        std::string name;
        // A take's record shares the stem of its recording: "take-17.ogg" gets "take-17.json" if
        // that name is free.
        if (const auto* take = std::get_if<KeptTake>(&record))
            name = take->file.stem().string() + ".json";
        // A voxlet starts with an empty name, so counting begins at 1: with "voxlet-1.json"
        // present it gets "voxlet-2.json".
        for (std::int64_t n = serialOf(name) + 1; name.empty() || m_out.names.contains(name); ++n)
            name = std::string(std::holds_alternative<KeptVoxlet>(record) ? "voxlet-" : "text-") +
                   std::to_string(n) + ".json";
        // Reserved at once, before the file exists, so the next piece can't be given the same
        // name.
        m_out.names.insert(name);
        return name;
    }

    bool named(const fs::path& file) const {
        // Voxlets may have no recording. Without this check, two such voxlets would seem to name
        // the same file and the second would be skipped in the move from the old index.
        if (file.empty())
            return false;
        return std::any_of(m_out.records.begin(), m_out.records.end(), [&](const auto& entry) {
            if (const auto* take = std::get_if<KeptTake>(&entry.second))
                return take->file == file;
            if (const auto* voxlet = std::get_if<KeptVoxlet>(&entry.second))
                return voxlet->take == file;
            return false;
        });
    }

    /// A recording a crash cut off is moved to the name its record gives it; a recording without
    /// sound is set aside with its record; the length of one still recording is read from it.
    void checkRecordings() {
        // The list is rebuilt: a record that reaches no emplace_back below is dropped from what is
        // offered.
        std::vector<std::pair<std::string, KeptRecord>> kept;
        for (auto& [name, record] : m_out.records) {
            // These point into the record itself, so changes through them change the record. They
            // must not be used once it has been moved into the new list.
            fs::path* file = nullptr;
            double* seconds = nullptr;
            if (auto* take = std::get_if<KeptTake>(&record)) {
                file = &take->file;
                seconds = &take->seconds;
            } else if (auto* voxlet = std::get_if<KeptVoxlet>(&record)) {
                file = &voxlet->take;
                seconds = &voxlet->seconds;
            }
            if (!file || file->empty()) {
                kept.emplace_back(name, std::move(record));
                continue;
            }
            std::error_code ec;
            auto part = *file;
            // "take-5.ogg" is looked for as "take-5.ogg.part". The partial file is used only when
            // the whole one is missing, so it can't replace a finished recording.
            part += ".part";
            if (!fs::is_regular_file(fs::symlink_status(*file, ec)) &&
                fs::is_regular_file(fs::symlink_status(part, ec)) && platform::moveDurably(part, *file)) {
                m_out.names.insert(file->filename().string());
                spdlog::info("takes: {} was cut off as it recorded; kept as far as it goes", file->string());
            }
            if (!fs::is_regular_file(fs::symlink_status(*file, ec))) {
                if (std::holds_alternative<KeptTake>(record)) {
                    // Its recording is gone (a send that was done, or the member's own hand): nothing
                    // is left to offer.
                    spdlog::info("takes: {} names a recording that has gone; dropped", name);
                    platform::removeDurably(m_folder / name);
                    continue;
                }
                file->clear(); // the voxlet stays for its title and the audio the service holds
                kept.emplace_back(name, std::move(record));
                continue;
            }
            const auto sound = audio::soundSeconds(*file, kLongestKeptTake);
            if (!sound) {
                spdlog::error("takes: {} holds no sound; set aside with its record", file->string());
                ++m_out.report.setAside;
                // The recording and its record go together. Left behind, the record would be read
                // again at the next start and name a missing file. The pair counts as one in the
                // report.
                const auto aside = setAsideFolder();
                putAside(*file, aside, "");
                putAside(m_folder / name, aside, "");
                continue;
            }
            auto* take = std::get_if<KeptTake>(&record);
            const bool wasRecording = take && take->state == TakeState::Recording;
            // A take still marked as recording, with 0 seconds, gets the measured length, becomes
            // Recorded and is written back, so the next start needn't repair it. A finished take
            // that says 12.5 seconds keeps that and isn't rewritten.
            if (wasRecording || *seconds <= 0) {
                *seconds = *sound;
                if (take)
                    take->state = TakeState::Recorded;
                platform::writeDurably(m_folder / name, recordText(record));
            }
            kept.emplace_back(name, std::move(record));
        }
        m_out.records = std::move(kept);
    }

    /// A recording no record names (its record damaged, or made before records were kept) is offered
    /// as a voxlet found in the folder; one without sound is set aside.
    void adoptIfUnnamed(std::string name) {
        auto file = m_folder / name;
        std::error_code ec;
        // The names were gathered before the checks, so a file may since have been renamed or set
        // aside. It is looked up again here.
        if (!fs::is_regular_file(fs::symlink_status(file, ec)) || named(file))
            return;
        if (endsWith(name, ".part")) {
            auto whole = file;
            whole.replace_extension();
            // "take-5.ogg.part" becomes "take-5.ogg" unless that name exists or a record claims
            // it; then the partial file stays where it is.
            if (named(whole) || fs::exists(fs::symlink_status(whole, ec)) ||
                !platform::moveDurably(file, whole))
                return;
            file = whole;
            name = whole.filename().string();
            m_out.names.insert(name);
        }
        const auto sound = audio::soundSeconds(file, kLongestKeptTake);
        if (!sound) {
            spdlog::error("takes: {} holds no sound; set aside", file.string());
            ++m_out.report.setAside;
            putAside(file, setAsideFolder(), "");
            return;
        }
        KeptVoxlet voxlet;
        voxlet.take = file;
        voxlet.seconds = *sound;
        voxlet.found = true;
        const KeptRecord record(std::move(voxlet));
        const auto recordName = nameFor(record);
        platform::writeDurably(m_folder / recordName, recordText(record));
        m_out.records.emplace_back(recordName, record);
        ++m_out.report.found;
        spdlog::info("takes: {} was named by no record; offered as a found recording", file.string());
    }

    // Both are references: the folder path and the result must outlive this object, which the
    // caller uses as a temporary within one statement.
    const fs::path& m_folder;
    KeptFolder& m_out;
};

/// The folder is ours alone (0700, owned by us, not a link), made when missing.
bool privateFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct stat st {};
    // The tests run in order, so the mode is changed only on a real directory of our own. A folder
    // just made under umask 022 has mode 0755; its group and other bits are set, so it is
    // tightened to 0700.
    return !ec && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           ((st.st_mode & 0077) == 0 || ::chmod(folder.c_str(), 0700) == 0);
}

} // namespace

fs::path keptLockPath(const fs::path& folder) {
    // Beside the folder rather than in it: for "/data/takes" the lock is "/data/sonvela.lock".
    return folder.parent_path() / "sonvela.lock";
}

KeptFolder openKeptFolder(const fs::path& folder) {
    KeptFolder out;
    if (!privateFolder(folder)) {
        out.report.problem = "Sonvela can't keep work in its data folder";
        return out;
    }
    // Taken before the scan, which deletes leftover temporaries and moves files; another run could
    // still be writing them. A refusal returns an empty list with the problem filled in, and
    // "locked" alone is reported as another run.
    auto lock = platform::FolderLock::take(keptLockPath(folder));
    if (!lock) {
        out.report.otherRun = lock.error().code == "locked";
        out.report.problem = out.report.otherRun ? "Another Sonvela is running with the same data folder"
                                                 : "Sonvela can't keep work in its data folder";
        return out;
    }
    // Handed to the result before the scan starts, so the caller holds the lock together with the
    // records.
    out.lock = std::move(lock).value();
    out.report.onDisk = true;
    Opening(folder, out).run();
    return out;
}

} // namespace sonvela::app
