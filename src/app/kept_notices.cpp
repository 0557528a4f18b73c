/*
 * Turns the kept-work records into the sentences spoken at the start and at an exit or sign-out.
 * Both functions sort the records into counts by what is known of them, then join the sentences
 * that aren't empty with single spaces. Work that may have reached the service is told apart from
 * work that surely waits, so it isn't promised as unsent.
 */
#include "app/kept_notices.h"

#include "context/kept_takes.h"
#include "text/composer_text.h"
#include "text/kept_work_text.h"
#include "text/time_text.h"

#include <cctype>
#include <variant>
#include <vector>

namespace sonvela::app {
namespace {

struct KeptCounts {
    std::size_t messages = 0;
    std::size_t comments = 0;
    std::size_t voxlets = 0;
    std::size_t texts = 0;

    // The kept works come first and the typed texts last; " and " is put in just when both parts
    // exist, so texts alone don't begin with it.
    std::string work() const {
        auto text = format::keptWorkText(messages, comments, voxlets);
        if (texts > 0)
            text += (text.empty() ? "" : " and ") +
                    format::countNoun(static_cast<std::int64_t>(texts), std::string_view("text")) +
                    " you typed";
        return text;
    }
    bool empty() const { return messages + comments + voxlets + texts == 0; }
};

// A take still being recorded counts nowhere. What is neither a take nor a voxlet is a typed text,
// counted when the caller asks for texts.
void countOne(KeptCounts& counts, const KeptRecord& record, bool withTexts) {
    if (const auto* take = std::get_if<KeptTake>(&record)) {
        if (take->state != TakeState::Recording)
            ++(take->kind == TakeKind::Comment ? counts.comments : counts.messages);
    } else if (std::holds_alternative<KeptVoxlet>(record)) {
        ++counts.voxlets;
    } else if (withTexts) {
        ++counts.texts;
    }
}

/// Sent as a run ended, and not yet settled by a look.
bool mayHaveGone(const KeptRecord& record) {
    if (const auto* take = std::get_if<KeptTake>(&record))
        return take->mayHaveGone();
    if (const auto* voxlet = std::get_if<KeptVoxlet>(&record))
        return voxlet->mayHaveGone();
    // std::get throws for another kind, so a new kind of record needs its own test above this
    // line.
    return std::get<KeptText>(record).state == TextState::Sending;
}

} // namespace

std::string keptStartText(const KeptTakes& kept, const KeptOpening& opening) {
    KeptCounts counts;
    KeptCounts maybeGone;
    std::vector<format::KeptPlace> places;
    // The order of the tests matters: a found voxlet is left to the store's sentence, a record
    // that may have gone goes to its own count, and the rest is told as waiting.
    for (const auto& [id, record] : kept.records()) {
        if (const auto* voxlet = std::get_if<KeptVoxlet>(&record); voxlet && voxlet->found)
            continue;              // said below, as found
        if (mayHaveGone(record)) { // not offered until a look settles it
            countOne(maybeGone, record, true);
            continue;
        }
        // Waiting texts are left out of the start's sentences.
        countOne(counts, record, false);
        // The same test on recording as in countOne, so the places match the messages and comments
        // counted.
        if (const auto* take = std::get_if<KeptTake>(&record); take && take->state != TakeState::Recording)
            places.push_back({take->kind == TakeKind::Comment, take->placeName});
    }
    std::string text;
    const auto add = [&text](const std::string& sentence) {
        if (!sentence.empty())
            text += (text.empty() ? "" : " ") + sentence;
    };
    if (!counts.empty()) {
        add("Kept from last time: " + counts.work() + " that didn't go out.");
        add(format::keptPlacesText(places));
        if (counts.voxlets > 0)
            add("New voxlet opens the kept voxlet again.");
    }
    if (!maybeGone.empty()) {
        // The total over all kinds chooses the grammar: one comment alone takes "was" and "it",
        // one comment and one voxlet take "were" and "they".
        const bool one = maybeGone.messages + maybeGone.comments + maybeGone.voxlets + maybeGone.texts == 1;
        add("Sonvela closed while " + maybeGone.work() + (one ? " was" : " were") + " being sent, so " +
            (one ? "it" : "they") + " may have gone out: once you're signed in, " +
            "Sonvela asks the service before it offers " + (one ? "it" : "them") + " again.");
    }
    // The store counts as unable to use the disk just when no other run is the cause, so one
    // trouble isn't told as two.
    add(format::keptStoreText(opening.otherRun, !opening.onDisk && !opening.otherRun, opening.damaged,
                              opening.setAside, opening.found, opening.setAsideFolder.string()));
    return text;
}

std::string keptWorkSaid(const KeptTakes& kept, const std::string& when, bool signingOut) {
    KeptCounts held;
    KeptCounts maybeGone;
    KeptCounts lost;
    for (const auto& [id, record] : kept.records()) {
        // A post or publish on its way as the run ends may be at the service already.
        const auto* take = std::get_if<KeptTake>(&record);
        const auto* voxlet = std::get_if<KeptVoxlet>(&record);
        const auto* text = std::get_if<KeptText>(&record);
        // A take counts as on its way in the Posting state alone, while a voxlet is asked through
        // mayHaveGone.
        const bool outNow = (take && take->state == TakeState::Posting) ||
                            (voxlet && voxlet->mayHaveGone()) || (text && text->state == TextState::Sending);
        // The disk is asked first: a take that is being posted but isn't on the disk is counted as
        // lost, since the next start would have nothing to ask about.
        countOne(!kept.onDiskNow(id) ? lost : outNow ? maybeGone : held, record, true);
    }
    std::string text;
    const auto add = [&text](const std::string& sentence) {
        if (!sentence.empty())
            text += (text.empty() ? "" : " ") + sentence;
    };
    // Texts in boxes come back by themselves: named only when the disk couldn't keep them.
    held.texts = 0;
    if (!held.empty())
        add(when + held.work() + " that didn't go out.");
    if (!maybeGone.empty()) {
        auto sentence = maybeGone.work() + " may have gone out as it was being sent: " +
                        (signingOut ? "your next sign-in asks" : "the next start asks") +
                        " the service before offering it again.";
        // The work text is worded for the middle of a sentence but opens this one; a leading digit
        // stays as it is.
        sentence.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence.front())));
        add(sentence);
    }
    // With nothing lost the work text is empty, and add drops the sentence if it comes back empty.
    add(format::unkeptWorkText(lost.work(), signingOut));
    return text;
}

} // namespace sonvela::app
