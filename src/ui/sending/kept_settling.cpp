/*
 * Settles the signed-in member's kept work by asking the service whether it holds each piece.
 * settleKeptWork claims the unsettled records, settles those without a mark at once, and hands the
 * others to settleTake, settleVoxlet or settleText. Each of these pairs a look with a Piece that
 * knows how to write the outcome to the store, and settleOne runs the two through settleSend. One
 * Tally, shared by all the looks, counts the outcomes and speaks once when the last is in. The
 * claim on a record is held from before its look until its outcome is stored or the look is given
 * up.
 */
#include "ui/sending/kept_settling.h"

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "context/kept_takes.h"
#include "kit/context_helpers.h"
#include "text/kept_work_text.h"
#include "ui/sending/sent_lookups.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace sonvela::ui {
namespace {

using app::KeptTakes;
using format::SettledWork;

// Went means a look found the piece, Unknown that the looks ended in unknownOutcomeError, and Back
// any other failure, which is how a piece the service doesn't hold arrives.
enum class SettleOutcome { Went, Back, Unknown };

// Empty when the context has no auth manager; settleKeptWork takes an empty id as nobody signed in
// and does nothing.
std::string signedInMember(app::AppContext& context) {
    return context.auth ? context.auth->userId() : std::string();
}

/// What the looks found, said once the last of them has settled.
struct Tally {
    app::AppContext* context = nullptr;
    SettledWork work;
    // Looks still out, plus one that settleKeptWork holds until all are started. A look ended by a
    // sign-out never counts down, so the next member isn't told of this one's work.
    std::size_t waiting = 0;
    std::shared_ptr<bool> toldCheckGoesOn = std::make_shared<bool>(false); ///< said once for them all

    void settled(SettledWork::Kind kind, SettleOutcome outcome) {
        // The conditional picks one of the three counters by outcome, and the increment applies to
        // its entry for this kind, not to the counter as a whole.
        ++(outcome == SettleOutcome::Went   ? work.went
           : outcome == SettleOutcome::Back ? work.back
                                            : work.unknown)[kind];
        if (--waiting == 0 && !work.empty())
            kit::speak(*context, format::settledWorkText(work), a11y::kQueue);
    }
};

/// One piece of kept work being settled: what it is, and what each outcome does to it.
struct Piece {
    std::uint64_t id = 0;
    SettledWork::Kind kind = SettledWork::VoiceMessage;
    std::function<void(SettleOutcome)> apply; ///< settles the record in the store
};

// Runs one look to its end. The callbacks hold the store weakly, so a look still out doesn't keep
// it alive, and the tally strongly, so the counts last until the final look is done with them.
template <typename T>
void settleOne(app::AppContext& context, Look<T> look, Piece piece, std::shared_ptr<Tally> tally,
               TimerFactory timers) {
    const std::weak_ptr<KeptTakes> store = KeptTakes::weakOf(context);
    // Taken at the start and compared on every check, so a look begun for one member ends if
    // another has signed in meanwhile.
    const std::string owner = signedInMember(context);
    // Wanted while the member stays signed in and the record is there; a look ended unheard lets
    // the record go, for the next sign-in to settle.
    StillWanted wanted = [store, ctx = &context, owner, id = piece.id] {
        // The store is locked before ctx is touched: the context owns the store, so a store that
        // is gone means ctx may no longer point at anything.
        const auto kept = store.lock();
        if (!kept)
            return false;
        if (signedInMember(*ctx) == owner && kept->contains(id))
            return true;
        kept->release(id);
        return false;
    };
    // Copied out before the call below, which moves tally into the callback: function arguments
    // are evaluated in no fixed order, so reading it there could find it empty.
    auto told = tally->toldCheckGoesOn;
    settleSend<T>(
        context, std::move(look), std::move(wanted), std::move(timers),
        [store, piece = std::move(piece), tally = std::move(tally)](Result<T> found) {
            const auto kept = store.lock();
            if (!kept)
                return;
            const SettleOutcome outcome = found.ok()                      ? SettleOutcome::Went
                                          : outcomeUnknown(found.error()) ? SettleOutcome::Unknown
                                                                          : SettleOutcome::Back;
            // The outcome is written while the claim still stands, and counted last, so by the
            // time the words are spoken the store already agrees with them.
            piece.apply(outcome);
            kept->release(piece.id);
            tally->settled(piece.kind, outcome);
        },
        std::move(told));
}

// Needs a take with a mark, which is dereferenced here unchecked; settleKeptWork passes on just
// the ids it saw with one. The same holds for settleVoxlet and settleText.
void settleTake(app::AppContext& context, const app::KeptTake& take, std::shared_ptr<Tally> tally,
                const TimerFactory& timers) {
    const std::weak_ptr<KeptTakes> store = KeptTakes::weakOf(context);
    const auto id = take.id;
    const bool comment = take.kind == app::TakeKind::Comment;
    Piece piece{id, comment ? SettledWork::AudioComment : SettledWork::VoiceMessage,
                [store, id](SettleOutcome outcome) {
                    // Back and Unknown both end as failed in the store; the difference between
                    // them shows in the tally's words.
                    if (const auto kept = store.lock())
                        outcome == SettleOutcome::Went ? kept->sent(id) : kept->failed(id);
                }};
    // A length of 0 or less counts as not known, so the look is given none rather than a zero to
    // match against.
    const SentTake sent{take.owner, take.parent,
                        take.seconds > 0 ? std::optional(take.seconds) : std::nullopt};
    if (comment) {
        settleOne(context, postedAudioCommentLook(context, take.place, sent, take.mark).since(*take.mark),
                  std::move(piece), std::move(tally), timers);
        return;
    }
    // A message's place is kept as text but looked up as a number, and one that doesn't parse is
    // passed as 0. A comment's place is passed as it stands.
    settleOne(context,
              sentVoiceMessageLook(context, app::decimalId(take.place).value_or(0), sent, take.mark)
                  .since(*take.mark),
              std::move(piece), std::move(tally), timers);
}

void settleVoxlet(app::AppContext& context, const app::KeptVoxlet& voxlet, std::shared_ptr<Tally> tally,
                  const TimerFactory& timers) {
    const std::weak_ptr<KeptTakes> store = KeptTakes::weakOf(context);
    const auto id = voxlet.id;
    Piece piece{id, SettledWork::Voxlet, [store, id](SettleOutcome outcome) {
                    if (const auto kept = store.lock())
                        kept->settleVoxlet(id, outcome == SettleOutcome::Went);
                }};
    // The look gets the owner, the title and, when above 0, the length to know the voxlet by; the
    // mark limits it to what is newer.
    const SentVoxlet sent{voxlet.owner, voxlet.title,
                          voxlet.seconds > 0 ? std::optional(voxlet.seconds) : std::nullopt};
    settleOne(context, publishedVoxletLook(context, sent, voxlet.mark).since(*voxlet.mark), std::move(piece),
              std::move(tally), timers);
}

// Comments and messages differ in their id types: a comment's place and parent stay strings, a
// message's become 64-bit integers.
void settleText(app::AppContext& context, const app::KeptText& text, std::shared_ptr<Tally> tally,
                const TimerFactory& timers) {
    const std::weak_ptr<KeptTakes> store = KeptTakes::weakOf(context);
    const auto id = text.id;
    const bool comment = text.kind == app::TakeKind::Comment;
    // A text that didn't go out, or may not have, goes back to its box, where the member sees it.
    Piece piece{id, comment ? SettledWork::Comment : SettledWork::Message,
                [store, id](SettleOutcome outcome) {
                    if (const auto kept = store.lock())
                        kept->settleText(id, outcome == SettleOutcome::Went);
                }};
    if (comment) {
        settleOne(context,
                  postedCommentLook(context, text.place,
                                    SentText<std::string>{text.owner, text.text, text.parent}, text.mark)
                      .since(*text.mark),
                  std::move(piece), std::move(tally), timers);
        return;
    }
    // Stays empty when the text has no parent, and also when the parent doesn't read as a decimal
    // id.
    std::optional<std::int64_t> parent;
    if (text.parent)
        parent = app::decimalId(*text.parent);
    settleOne(context,
              sentMessageLook(context, app::decimalId(text.place).value_or(0),
                              SentText<std::int64_t>{text.owner, text.text, parent}, text.mark)
                  .since(*text.mark),
              std::move(piece), std::move(tally), timers);
}

} // namespace

// Works in two passes: the first claims and sorts the records, the second starts the looks.
// Starting them in the first pass would let an early answer change the store while its unsettled
// records are still being gone through.
void settleKeptWork(app::AppContext& context, TimerFactory timers) {
    const std::string owner = signedInMember(context);
    if (owner.empty())
        return;
    auto& kept = KeptTakes::of(context);
    auto tally = std::make_shared<Tally>();
    tally->context = &context;
    // Counted first, so the words wait for the last look however soon the first one answers.
    std::vector<std::uint64_t> marked;
    for (const auto& record : kept.unsettled(owner)) {
        const auto id = std::visit([](const auto& piece) { return piece.id; }, record);
        const bool hasMark = std::visit([](const auto& piece) { return piece.mark.has_value(); }, record);
        // A record whose claim is refused is passed over: no look is made for it here and the
        // tally doesn't count it.
        if (!kept.claim(id))
            continue;
        if (hasMark) {
            marked.push_back(id);
            continue;
        }
        // Without a mark nothing can tell it from an older piece like it. A text without one never
        // went out (its post waits on the mark); a take or voxlet kept so by an earlier version is
        // offered again, with the warning.
        const auto* text = std::get_if<app::KeptText>(&record);
        const SettledWork::Kind kind =
            text ? (text->kind == app::TakeKind::Comment ? SettledWork::Comment : SettledWork::Message)
            : std::holds_alternative<app::KeptVoxlet>(record)                ? SettledWork::Voxlet
            : std::get<app::KeptTake>(record).kind == app::TakeKind::Comment ? SettledWork::AudioComment
                                                                             : SettledWork::VoiceMessage;
        if (text)
            kept.settleText(id, false);
        else if (std::holds_alternative<app::KeptVoxlet>(record))
            kept.settleVoxlet(id, false);
        else
            kept.failed(id);
        kept.release(id);
        // A text counts as back, since it surely never went out; a take or voxlet counts as
        // unknown, which matches the reasons given above.
        ++(text ? tally->work.back : tally->work.unknown)[kind];
    }
    // With two marked pieces this starts at 3: each look takes one off and the end of this
    // function takes the last. With none marked it starts at 1, so the pieces settled at once are
    // told before the function returns.
    tally->waiting = marked.size() + 1; // one more for the pieces settled at once, told below
    spdlog::info("kept: settling {} piece(s) that may have gone out as an earlier run ended", marked.size());
    for (const auto id : marked) {
        // Each id is looked up afresh, because an earlier piece's look may already have answered
        // and changed the store. An id belongs to one of three kinds of record, so the finds are
        // tried in turn.
        if (const auto* take = kept.find(id))
            settleTake(context, *take, tally, timers);
        else if (const auto* voxlet = kept.findVoxlet(id))
            settleVoxlet(context, *voxlet, tally, timers);
        else if (const auto* text = kept.findText(id))
            settleText(context, *text, tally, timers);
    }
    // Gives up the extra count. If looks are still out, the last to settle speaks instead, and its
    // words take in the pieces settled at once; if nothing was counted, nothing is said.
    if (--tally->waiting == 0 && !tally->work.empty())
        kit::speak(context, format::settledWorkText(tally->work), a11y::kQueue);
}

} // namespace sonvela::ui
