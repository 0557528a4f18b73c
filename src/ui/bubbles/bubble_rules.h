#pragma once
// The bubble screens' rules that need no display: what the bubble page shows for a member's standing,
// how browse pages join, the form's bodies and failure sentences, and the invitations' summary.

#include "sdk/models/bubble.h"
#include "sdk/models/create_requests.h"
#include "sdk/models/update_requests.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

/// What the bubble page shows for one bubble and sign-in state: which controls, with which labels.
struct BubblePageState {
    bool membership = false;
    std::string membershipLabel{};
    bool decline = false;
    bool post = false;
    bool members = false;
    std::string membersLabel{};
    bool invite = false;
    bool edit = false;
    bool copyLink = false;
    bool report = false;
    bool notify = false;
    bool notifyChecked = false;
    /// The notice in place of the feed; empty when the feed shows.
    std::string lock{};
    bool showFeed = false;
    bool operator==(const BubblePageState&) const = default;
};
BubblePageState bubblePageState(const sdk::models::Bubble& bubble, bool signedIn,
                                std::int64_t pendingRequests);

/// Appends a browse page (replacing the rows on a first page), skipping bubbles already listed;
/// gives how many rows were added.
std::size_t takeBubblePage(std::vector<sdk::models::Bubble>& rows,
                           const std::vector<sdk::models::Bubble>& page, bool reset);
/// "25 bubbles, more available", or "No bubbles to show yet.".
std::string browseStatus(std::size_t count, bool hasMore);
/// "No more bubbles", "1 more bubble", "10 more bubbles".
std::string moreBubblesText(std::size_t added);
/// The status line under the member's own bubbles.
std::string myBubblesStatus(std::size_t count);

/// The form's create body: description only when not empty.
sdk::models::CreateBubbleRequest bubbleCreateBody(const std::string& name, const std::string& description,
                                                  const std::string& visibility);
/// The form's edit body: name and visibility always; an empty description stays absent, which the
/// request sends as null.
sdk::models::UpdateBubbleRequest bubbleUpdateBody(const std::string& name, const std::string& description,
                                                  const std::string& visibility);
/// The sentence of a refused save that names no plan limit.
std::string bubbleSaveError(int status, const std::string& message, const std::string& fallback);
/// The sentence of a failed join, leave or notification change.
std::string bubbleActionError(int status, const std::string& message, const std::string& fallback);
/// The form's choice index of a bubble visibility: unknown values count as public.
int bubbleVisibilityIndex(const std::string& visibility);

/// The sentence after a batch of invitations, and whether it interrupts (a failure was in it).
struct InviteSummary {
    std::string text;
    bool interrupt = false;
    bool operator==(const InviteSummary&) const = default;
};
/// "Invited Mina", "Invited 3 people", then each failure after ". ".
InviteSummary inviteSummary(const std::vector<std::string>& invited,
                            const std::vector<std::string>& failures);

} // namespace sonvela::ui
