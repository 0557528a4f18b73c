#pragma once
// The programs that play sound, for the "Add app" chooser and the send mix: the sound server's
// streams on the default output, and a program's root process found from /proc. Nothing is kept
// between calls, nothing is logged, and every failure gives false, an empty list or no id.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::hangout {

/// True when the sound server answers, so a program's streams can be captured.
bool canCaptureApps();
/// File names of the programs with a stream on the default output: playing ones first, each once.
std::vector<std::string> listSoundApps();
/// The root process of the program with that file name: the lowest id whose parent is not the same
/// program; none when it doesn't run.
std::optional<uint32_t> findAppProcess(const std::string& exeName);
/// The file name of the process's executable; empty when it can't be read or is not valid UTF-8.
std::string processExeName(uint32_t processId);

/// Equal but for the case of the letters A-Z: one program.
bool sameProgram(const std::string& a, const std::string& b);
/// True for valid UTF-8 text.
bool validUtf8(const std::string& text);

/// One playback stream as the sound server reports it.
struct SoundStream {
    uint32_t sink = 0;
    uint32_t processId = 0; ///< 0 when the stream names none
    bool active = false;    ///< playing, not corked
    bool event = false;     ///< a short event sound (the system's sounds)
};
/// The chooser's list from the streams: those on the default sink, not ours, not event sounds, with a
/// name; active programs first, each program once in the case first met.
std::vector<std::string> pickSoundApps(const std::vector<SoundStream>& streams, uint32_t defaultSink,
                                       uint32_t ownProcess,
                                       const std::function<std::string(uint32_t)>& nameOf);

/// Process id to (parent id, file name).
using ProcessTable = std::map<uint32_t, std::pair<uint32_t, std::string>>;
/// Every process now running; names that can't be read are empty.
ProcessTable readProcessTable();
/// The root-process rule over a table.
std::optional<uint32_t> findRootProcess(const ProcessTable& table, const std::string& exeName);
/// The process and every process it started, by parent links.
std::set<uint32_t> processTree(const ProcessTable& table, uint32_t root);

} // namespace sonvela::hangout
