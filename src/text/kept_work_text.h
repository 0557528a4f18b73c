#pragma once
// What is said of the member's kept work beyond its count: where each piece waits, what the start
// found wrong with the store, and what an exit could not keep.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace sonvela::format {

/// One kept voice take and the place it waits: a conversation's title or a voxlet's.
struct KeptPlace {
    bool comment = false; ///< an audio comment on a voxlet, else a voice message in a conversation
    std::string name;     ///< empty when an earlier version kept none
};

/// "The voice message to Jonas Berg waits on its page, which offers to send it again." for one take;
/// for several, each named (the first three, then how many more) and "wait on their pages". Empty for
/// none.
std::string keptPlacesText(const std::vector<KeptPlace>& takes);

/// What the start says of a store it could not use whole, one sentence each, or empty:
/// `otherRun` another run holds the folder; `inMemory` the folder can't be used at all; `damaged`
/// records couldn't be read; `setAside` recordings without sound; `found` recordings nothing named.
std::string keptStoreText(bool otherRun, bool inMemory, std::size_t damaged, std::size_t setAside,
                          std::size_t found, const std::string& setAsideFolder);

/// What an exit or a sign-out says of work the disk doesn't hold: "Sonvela couldn't keep 1 voice
/// message on the disk: it's lost when Sonvela closes."; `work` from keptWorkText, empty for none.
std::string unkeptWorkText(const std::string& work, bool signingOut);

/// What looks at the service found of the work an earlier run was sending as it ended, by kind.
struct SettledWork {
    enum Kind { VoiceMessage, AudioComment, Voxlet, Message, Comment, Kinds };
    std::array<std::size_t, Kinds> went{};    ///< the service holds it: gone from what is kept
    std::array<std::size_t, Kinds> back{};    ///< the service doesn't: kept to send again
    std::array<std::size_t, Kinds> unknown{}; ///< no look learnt it: kept, with a warning
    bool empty() const;
};

/// "Went out before Sonvela closed: 1 voice message. Didn't go out, and kept to send again: 1
/// comment.", and for what no look learnt, that sending it again could send it twice. Empty for none.
std::string settledWorkText(const SettledWork& work);

} // namespace sonvela::format
