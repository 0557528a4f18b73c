#include "context/kept_takes.h"

#include "context/app_context.h"
#include "core/executor.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sonvela::app {
namespace {

constexpr const char* kTakesIndex = "takes.json";
constexpr double kLongestKeptTake = 3600;

const char* kindName(TakeKind kind) {
    return kind == TakeKind::Comment ? "comment" : "message";
}

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    if (!file.empty())
        std::filesystem::remove(file, ignored);
}

/// A file name of our own in the folder: no folder part, no "." or "..".
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string indexText(const std::vector<KeptTake>& takes, const std::vector<KeptVoxlet>& voxlets,
                      const std::map<std::string, KeptDrafts>& drafts) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& take : takes) {
        nlohmann::json entry{
            {"kind", kindName(take.kind)}, {"place", take.place},
            {"owner", take.owner},         {"file", take.file.filename().string()},
            {"seconds", take.seconds},     {"may_have_gone", take.posting || take.mayHaveGone}};
        if (take.parent)
            entry["parent"] = *take.parent;
        list.push_back(std::move(entry));
    }
    nlohmann::json voxletList = nlohmann::json::array();
    for (const auto& voxlet : voxlets) {
        nlohmann::json entry{{"owner", voxlet.owner},
                             {"title", voxlet.title},
                             {"file", voxlet.take.filename().string()},
                             {"seconds", voxlet.seconds},
                             {"may_have_gone", voxlet.mayHaveGone}};
        if (voxlet.audioFileId)
            entry["audio_file_id"] = *voxlet.audioFileId;
        if (!voxlet.visibility.empty())
            entry["visibility"] = voxlet.visibility;
        entry["explicit"] = voxlet.explicitContent;
        entry["ai_generated"] = voxlet.aiGenerated;
        if (!voxlet.target.empty())
            entry["target"] = {{"bubble", voxlet.toBubble}, {"key", voxlet.target}};
        voxletList.push_back(std::move(entry));
    }
    nlohmann::json texts = nlohmann::json::array();
    for (const auto& [owner, kept] : drafts) {
        nlohmann::json messages = nlohmann::json::object();
        for (const auto& [conversation, text] : kept.messages)
            messages[std::to_string(conversation)] = text;
        texts.push_back({{"owner", owner}, {"messages", std::move(messages)}, {"comments", kept.comments}});
    }
    return nlohmann::json{
        {"takes", std::move(list)}, {"voxlets", std::move(voxletList)}, {"drafts", std::move(texts)}}
        .dump();
}

} // namespace

/// Writes snapshots of the index in the order they were made, whichever worker gets one first: an
/// older snapshot never replaces a newer one.
struct KeptTakes::Writer {
    std::mutex mutex;
    std::filesystem::path index;
    std::uint64_t written = 0;

    void write(std::uint64_t number, const std::string& text) {
        std::lock_guard lock(mutex);
        if (number <= written)
            return;
        auto temporary = index;
        temporary += ".new";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool ok = fd >= 0;
        for (std::size_t done = 0; ok && done < text.size();) {
            const auto n = ::write(fd, text.data() + done, text.size() - done);
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
        if (fd >= 0)
            ok = ::fsync(fd) == 0 && ok && ::close(fd) == 0;
        std::error_code ec;
        if (ok)
            std::filesystem::rename(temporary, index, ec);
        if (!ok || ec) {
            spdlog::error("takes: couldn't write {}: {}", index.string(),
                          ec ? ec.message() : std::string(std::strerror(errno)));
            removeQuietly(temporary);
            return;
        }
        written = number;
    }
};

KeptTakes& KeptTakes::of(AppContext& context) {
    return *context.work.take<KeptTakes>("", [] { return std::make_shared<KeptTakes>(); });
}

std::weak_ptr<KeptTakes> KeptTakes::weakOf(AppContext& context) {
    of(context);
    return context.work.find<KeptTakes>("");
}

KeptTakes::~KeptTakes() {
    // A snapshot still queued for a worker would be dropped with the pool: this one is written now.
    if (m_writer && m_saved > 0)
        m_writer->write(m_saved, indexText(m_takes, m_voxlets, m_drafts));
}

void KeptTakes::open(const std::filesystem::path& folder, Executor* executor) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct stat st {};
    if (ec || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)) {
        spdlog::warn("takes: no private folder at {}: takes are kept for this run only", folder.string());
        return;
    }
    m_folder = folder;
    m_executor = executor;
    m_writer = std::make_shared<Writer>();
    m_writer->index = folder / kTakesIndex;

    std::set<std::string> named;
    if (std::ifstream in(m_writer->index, std::ios::binary); in) {
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        try {
            const auto index = nlohmann::json::parse(text);
            for (const auto& entry : index.at("takes")) {
                KeptTake take;
                const auto kind = entry.at("kind").get<std::string>();
                take.kind = kind == "comment" ? TakeKind::Comment : TakeKind::Message;
                take.place = entry.at("place").get<std::string>();
                take.owner = entry.at("owner").get<std::string>();
                const auto name = entry.at("file").get<std::string>();
                take.seconds = entry.at("seconds").get<double>();
                if (entry.contains("parent"))
                    take.parent = entry.at("parent").get<std::string>();
                take.mayHaveGone = entry.value("may_have_gone", false);
                if ((kind != "comment" && kind != "message") || !plainName(name) ||
                    !std::isfinite(take.seconds) || take.seconds <= 0 || take.seconds > kLongestKeptTake ||
                    !std::filesystem::is_regular_file(folder / name, ec))
                    continue;
                take.file = folder / name;
                take.id = m_nextId++;
                named.insert(name);
                m_takes.push_back(std::move(take));
            }
            for (const auto& entry : index.value("voxlets", nlohmann::json::array())) {
                KeptVoxlet voxlet;
                voxlet.owner = entry.at("owner").get<std::string>();
                voxlet.title = entry.at("title").get<std::string>();
                const auto name = entry.at("file").get<std::string>();
                voxlet.seconds = entry.at("seconds").get<double>();
                if (entry.contains("audio_file_id"))
                    voxlet.audioFileId = entry.at("audio_file_id").get<std::string>();
                voxlet.mayHaveGone = entry.value("may_have_gone", false);
                voxlet.visibility = entry.value("visibility", std::string());
                voxlet.explicitContent = entry.value("explicit", false);
                voxlet.aiGenerated = entry.value("ai_generated", false);
                if (const auto target = entry.find("target"); target != entry.end() && target->is_object()) {
                    voxlet.toBubble = target->value("bubble", false);
                    voxlet.target = target->value("key", std::string());
                }
                if (!std::isfinite(voxlet.seconds) || voxlet.seconds < 0 || voxlet.seconds > kLongestKeptTake)
                    voxlet.seconds = 0;
                // The voxlet stays for its title and audio even when its recording has gone.
                if (plainName(name) && std::filesystem::is_regular_file(folder / name, ec)) {
                    voxlet.take = folder / name;
                    named.insert(name);
                }
                voxlet.id = m_nextId++;
                m_voxlets.push_back(std::move(voxlet));
            }
            for (const auto& entry : index.value("drafts", nlohmann::json::array())) {
                auto& kept = m_drafts[entry.at("owner").get<std::string>()];
                for (const auto& [conversation, text] : entry.at("messages").items()) {
                    std::int64_t id = 0;
                    const auto [at, err] =
                        std::from_chars(conversation.data(), conversation.data() + conversation.size(), id);
                    if (err == std::errc() && at == conversation.data() + conversation.size())
                        kept.messages[id] = text.get<std::string>();
                }
                kept.comments = entry.at("comments").get<std::map<std::string, std::string>>();
            }
        } catch (const std::exception& e) {
            // Our own file, damaged: what it named can no longer be told apart, so it is kept aside.
            spdlog::error("takes: {} is damaged ({}); set aside", m_writer->index.string(), e.what());
            auto aside = m_writer->index;
            aside += ".damaged";
            std::filesystem::rename(m_writer->index, aside, ec);
            m_takes.clear();
            m_voxlets.clear();
            m_drafts.clear();
            return;
        }
    }
    // A recording that ended with the program before it was kept, or a half-written index; none while
    // a damaged index lies beside it, which may name any of them.
    auto damaged = m_writer->index;
    damaged += ".damaged";
    if (!std::filesystem::exists(damaged, ec))
        for (const auto& item : std::filesystem::directory_iterator(folder, ec))
            if (item.is_regular_file(ec) && !named.contains(item.path().filename().string()) &&
                item.path().filename() != kTakesIndex)
                removeQuietly(item.path());
    if (!m_takes.empty() || !m_voxlets.empty())
        spdlog::info("takes: {} takes and {} voxlets kept from an earlier run", m_takes.size(),
                     m_voxlets.size());
}

std::optional<std::filesystem::path> KeptTakes::newTakePath(const std::string& prefix) const {
    if (m_folder.empty())
        return std::nullopt;
    // 100-nanosecond ticks, the next one when a name is taken: two takes never share a name.
    const auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (std::int64_t n = ticks;; ++n) {
        auto path = m_folder / (prefix + "-" + std::to_string(n) + ".opus");
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return path;
    }
}

std::uint64_t KeptTakes::add(KeptTake take) {
    take.id = m_nextId++;
    take.sending = take.posting = false;
    const auto id = take.id;
    m_takes.push_back(std::move(take));
    save();
    return id;
}

bool KeptTakes::beginSend(std::uint64_t id) {
    const auto it =
        std::find_if(m_takes.begin(), m_takes.end(), [&](const KeptTake& t) { return t.id == id; });
    if (it == m_takes.end() || it->sending)
        return false;
    it->sending = true;
    changed.emit();
    return true;
}

void KeptTakes::posting(std::uint64_t id) {
    for (auto& take : m_takes)
        if (take.id == id && !take.posting) {
            take.posting = true;
            save();
        }
}

void KeptTakes::failed(std::uint64_t id) {
    for (auto& take : m_takes)
        if (take.id == id) {
            take.sending = take.posting = false;
            save();
        }
}

void KeptTakes::sent(std::uint64_t id) {
    discard(id);
}

void KeptTakes::discard(std::uint64_t id) {
    const auto it =
        std::find_if(m_takes.begin(), m_takes.end(), [&](const KeptTake& t) { return t.id == id; });
    if (it == m_takes.end())
        return;
    removeQuietly(it->file);
    m_takes.erase(it);
    save();
}

const KeptTake* KeptTakes::find(std::uint64_t id) const {
    const auto it =
        std::find_if(m_takes.begin(), m_takes.end(), [&](const KeptTake& t) { return t.id == id; });
    return it == m_takes.end() ? nullptr : &*it;
}

std::vector<KeptTake> KeptTakes::at(TakeKind kind, const std::string& place, const std::string& owner,
                                    bool waiting) const {
    std::vector<KeptTake> found;
    for (const auto& take : m_takes)
        if (take.kind == kind && take.place == place && take.owner == owner && !(waiting && take.sending))
            found.push_back(take);
    return found;
}

std::size_t KeptTakes::count(TakeKind kind, const std::string& owner) const {
    return static_cast<std::size_t>(std::count_if(m_takes.begin(), m_takes.end(), [&](const KeptTake& t) {
        return t.kind == kind && (owner.empty() || t.owner == owner);
    }));
}

std::size_t KeptTakes::mayHaveGone(const std::string& owner) const {
    return static_cast<std::size_t>(std::count_if(m_takes.begin(), m_takes.end(), [&](const KeptTake& t) {
        return t.mayHaveGone && (owner.empty() || t.owner == owner);
    }));
}

std::uint64_t KeptTakes::keepVoxlet(KeptVoxlet voxlet) {
    voxlet.id = m_nextId++;
    const auto id = voxlet.id;
    m_voxlets.push_back(std::move(voxlet));
    save();
    return id;
}

void KeptTakes::settleVoxlet(std::uint64_t id, bool published) {
    const auto it =
        std::find_if(m_voxlets.begin(), m_voxlets.end(), [&](const KeptVoxlet& v) { return v.id == id; });
    if (it == m_voxlets.end())
        return;
    if (published) {
        removeQuietly(it->take);
        m_voxlets.erase(it);
    } else {
        it->mayHaveGone = false;
    }
    save();
}

std::optional<KeptVoxlet> KeptTakes::takeVoxlet(const std::string& owner) {
    const auto it = std::find_if(m_voxlets.begin(), m_voxlets.end(),
                                 [&](const KeptVoxlet& v) { return v.owner == owner; });
    if (it == m_voxlets.end())
        return std::nullopt;
    KeptVoxlet voxlet = std::move(*it);
    m_voxlets.erase(it);
    save();
    return voxlet;
}

std::size_t KeptTakes::voxlets(const std::string& owner) const {
    return static_cast<std::size_t>(
        std::count_if(m_voxlets.begin(), m_voxlets.end(),
                      [&](const KeptVoxlet& v) { return owner.empty() || v.owner == owner; }));
}

void KeptTakes::keepDrafts(const std::string& owner, KeptDrafts drafts) {
    if (drafts.messages.empty() && drafts.comments.empty() && !m_drafts.contains(owner))
        return;
    if (drafts.messages.empty() && drafts.comments.empty())
        m_drafts.erase(owner);
    else
        m_drafts[owner] = std::move(drafts);
    save();
}

KeptDrafts KeptTakes::takeDrafts(const std::string& owner) {
    const auto it = m_drafts.find(owner);
    if (it == m_drafts.end())
        return {};
    KeptDrafts drafts = std::move(it->second);
    m_drafts.erase(it);
    save();
    return drafts;
}

void KeptTakes::save() {
    changed.emit();
    if (!m_writer)
        return;
    const auto number = ++m_saved;
    auto text = indexText(m_takes, m_voxlets, m_drafts);
    if (!m_executor) {
        m_writer->write(number, text);
        return;
    }
    m_executor->post([writer = m_writer, number, text = std::move(text)] { writer->write(number, text); });
}

} // namespace sonvela::app
