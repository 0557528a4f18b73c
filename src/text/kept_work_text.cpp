/*
 * Tells the member what became of work that hadn't been sent: what went out, what came back, where
 * kept recordings wait, and what the store couldn't keep. Counts and places become phrases through
 * countedKinds and placePhrase, and joinedWithAnd lists them. The public functions wrap those
 * phrases in sentences, leave out a sentence whose count is zero, and return an empty string when
 * there is nothing to say. Much of the branching picks singular or plural wording.
 */
#include "text/kept_work_text.h"

#include "text/time_text.h"

#include <cctype>
#include <cstdint>
#include <string_view>

namespace sonvela::format {
namespace {

std::string joinedWithAnd(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// A named place takes "the" and its name, an unnamed one takes "a" or "an" and a general place.
// Both begin in lower case, because the phrase may land in the middle of a list.
std::string placePhrase(const KeptPlace& take) {
    if (take.name.empty())
        return take.comment ? "an audio comment on a voxlet" : "a voice message in a conversation";
    return take.comment ? "the audio comment on " + take.name : "the voice message to " + take.name;
}

std::string countedKinds(const std::array<std::size_t, SettledWork::Kinds>& counts) {
    // The nouns are matched to the counts by position, so their order has to follow the indexes
    // SettledWork uses. They are singular; countNoun is given the number along with them.
    static constexpr std::array<std::string_view, SettledWork::Kinds> kNouns{"voice message", "audio comment",
                                                                             "voxlet", "message", "comment"};
    std::vector<std::string> parts;
    for (std::size_t kind = 0; kind < counts.size(); ++kind)
        if (counts[kind] > 0)
            parts.push_back(countNoun(static_cast<std::int64_t>(counts[kind]), kNouns[kind]));
    return joinedWithAnd(parts);
}

std::size_t total(const std::array<std::size_t, SettledWork::Kinds>& counts) {
    std::size_t sum = 0;
    for (const auto count : counts)
        sum += count;
    return sum;
}

} // namespace

bool SettledWork::empty() const {
    return total(went) + total(back) + total(unknown) == 0;
}

std::string settledWorkText(const SettledWork& work) {
    std::string text;
    // Puts a space before every sentence except the first, so any of the three groups can be
    // missing without a stray gap.
    const auto add = [&text](const std::string& sentence) { text += (text.empty() ? "" : " ") + sentence; };
    if (total(work.went) > 0)
        add("Went out before Sonvela closed: " + countedKinds(work.went) + ".");
    if (total(work.back) > 0)
        add("Didn't go out, and kept to send again: " + countedKinds(work.back) + ".");
    // The wording follows the total over all kinds, not the number of kinds: one voice message
    // takes "was" and "it", while one voice message and one comment make 2 and take "were" and
    // "them".
    if (const auto unknown = total(work.unknown); unknown > 0)
        add("Sonvela couldn't find out whether " + countedKinds(work.unknown) +
            (unknown == 1 ? " was" : " were") + " sent, so sending " + (unknown == 1 ? "it" : "them") +
            " again could send " + (unknown == 1 ? "it" : "them") + " twice; " +
            (unknown == 1 ? "it's" : "they're") + " kept.");
    return text;
}

std::string keptPlacesText(const std::vector<KeptPlace>& takes) {
    if (takes.empty())
        return {};
    constexpr std::size_t kNamed = 3;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < takes.size() && i < kNamed; ++i)
        parts.push_back(placePhrase(takes[i]));
    // The remainder joins the list as its last part. Five takes give three phrases and "2 more",
    // read as "x, y, z and 2 more".
    if (takes.size() > kNamed)
        parts.push_back(std::to_string(takes.size() - kNamed) + " more");
    auto text = joinedWithAnd(parts);
    // front() needs a non-empty string, which the early return for no takes ensures. The cast to
    // unsigned char is there because toupper is undefined for negative char values.
    text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return text + (takes.size() == 1 ? " waits on its page, which offers to send it again."
                                     : " wait on their pages, which offer to send them again.");
}

std::string keptStoreText(bool otherRun, bool inMemory, std::size_t damaged, std::size_t setAside,
                          std::size_t found, const std::string& setAsideFolder) {
    std::vector<std::string> sentences;
    // Another running copy is named in preference to the general reason, so when both flags are
    // set one sentence explains the loss and not two.
    if (otherRun)
        sentences.emplace_back("Another Sonvela is running with the same data folder, so this one keeps what "
                               "you make only while it runs.");
    else if (inMemory)
        sentences.emplace_back("Sonvela can't keep work in its data folder, so what you make is kept only "
                               "while it runs.");
    if (damaged > 0)
        sentences.push_back(countNoun(static_cast<std::int64_t>(damaged), "piece") +
                            " of kept work couldn't be read and " + (damaged == 1 ? "is" : "are") +
                            " set aside in the kept folder.");
    // Each count chooses its own verbs: 1 gives "holds" and "is", 2 gives "hold" and "are". The
    // folder's text is inserted as passed in.
    if (setAside > 0)
        sentences.push_back(countNoun(static_cast<std::int64_t>(setAside), "kept recording") +
                            (setAside == 1 ? " holds" : " hold") + " no sound and " +
                            (setAside == 1 ? "is" : "are") + " set aside in " + setAsideFolder + ".");
    if (found > 0)
        sentences.push_back(countNoun(static_cast<std::int64_t>(found), "recording") +
                            " that nothing named " + (found == 1 ? "was" : "were") +
                            " found: New voxlet opens " + (found == 1 ? "it." : "them, one at a time."));
    std::string text;
    for (const auto& sentence : sentences)
        text += (text.empty() ? "" : " ") + sentence;
    return text;
}

std::string unkeptWorkText(const std::string& work, bool signingOut) {
    // Without this return, an empty phrase would leave a sentence with no object. When signing out
    // the app keeps running, so the work lasts until it closes; otherwise the text warns of the
    // loss.
    if (work.empty())
        return {};
    return "Sonvela couldn't keep " + work + " on the disk: " +
           (signingOut ? "it's kept only until Sonvela closes." : "it's lost when Sonvela closes.");
}

} // namespace sonvela::format
