#include "text/kept_work_text.h"

#include "text/time_text.h"

#include <cctype>
#include <cstdint>

namespace sonvela::format {
namespace {

std::string joinedWithAnd(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

std::string placePhrase(const KeptPlace& take) {
    if (take.name.empty())
        return take.comment ? "an audio comment on a voxlet" : "a voice message in a conversation";
    return take.comment ? "the audio comment on " + take.name : "the voice message to " + take.name;
}

} // namespace

std::string keptPlacesText(const std::vector<KeptPlace>& takes) {
    if (takes.empty())
        return {};
    constexpr std::size_t kNamed = 3;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < takes.size() && i < kNamed; ++i)
        parts.push_back(placePhrase(takes[i]));
    if (takes.size() > kNamed)
        parts.push_back(std::to_string(takes.size() - kNamed) + " more");
    auto text = joinedWithAnd(parts);
    text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return text + (takes.size() == 1 ? " waits on its page, which offers to send it again."
                                     : " wait on their pages, which offer to send them again.");
}

std::string keptStoreText(bool otherRun, bool inMemory, std::size_t damaged, std::size_t setAside,
                          std::size_t found, const std::string& setAsideFolder) {
    std::vector<std::string> sentences;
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
    if (work.empty())
        return {};
    return "Sonvela couldn't keep " + work + " on the disk: " +
           (signingOut ? "it's kept only until Sonvela closes." : "it's lost when Sonvela closes.");
}

} // namespace sonvela::format
