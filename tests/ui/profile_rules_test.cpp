// The profile page's rules without a display: buttons by who looks and how they relate, the
// summary, the picture, the own-photo lines, menu and questions, the pins, and saved edits.

#include "ui/profile/edit_profile.h"
#include "ui/profile/profile_rules.h"

#include "text/time_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::ui {
namespace {

using nlohmann::json;
using sdk::models::OwnProfileAvatars;
using sdk::models::ProfileAvatar;
using sdk::models::RelationshipStatus;

// Builds profile states by hand and checks the labels, flags and texts that the rule functions
// derive from them. stateOf gives a loaded profile, relation and photo make the optional parts,
// and a test sets those it needs before asking for buttons, picture, summary or menu. Some rules
// change the object handed to them, such as applyFollowNotice and applySavedProfile, so the order
// of calls matters in their tests. The summary takes the current time as an argument, which keeps
// the "Joined" line independent of the clock. The last tests cover trimming and length limits for
// the edit form.
const Viewer kGuest{false, ""};
// The id decides whose page it is: stateOf("me") is this viewer's own page, and a state with
// another id is someone else's.
const Viewer kMe{true, "me"};

// Gives a loaded profile but sets no relationship, counts or own photos; tests add those. The
// description has spaces at both ends on purpose, so a summary line reading exactly "Profile
// photo: A red scarf" proves that they are trimmed.
ProfileState stateOf(std::string id) {
    ProfileState s;
    s.profileId = std::move(id);
    sdk::models::ProfileDetail p;
    p.id = s.profileId;
    p.username = "mina";
    p.full_name = "Mina Castellanos";
    p.avatar_url = "https://img.example/mina.png";
    p.avatar_description = "  A red scarf ";
    p.created_at = "2024-03-04T12:00:00Z";
    s.profile = p;
    return s;
}

// Approval and canMessage stay absent unless given, so a row can tell "not stated" from an
// explicit false. Whether the person follows back is not set here; a test that needs it sets
// is_followed_by itself.
RelationshipStatus relation(bool following, std::optional<std::string> status, bool blocked,
                            std::optional<bool> approval = std::nullopt,
                            std::optional<bool> canMessage = std::nullopt) {
    RelationshipStatus r;
    r.is_following = following;
    r.follow_status = std::move(status);
    r.is_blocked = blocked;
    r.require_follow_approval = approval;
    r.can_message = canMessage;
    return r;
}

TEST(ProfileButtonsRule, ByViewerAndRelationship) {
    struct Case {
        std::string what;
        std::string id;
        Viewer viewer;
        bool loading;
        std::optional<RelationshipStatus> relationship;
        // The need for approval can come from the profile or from the relationship, and either one
        // alone turns "Follow" into "Request to follow". For a guest, who has no relationship, the
        // profile is the only source.
        std::optional<bool> profileApproval;
        // expected
        bool followShown;
        bool followEnabled;
        std::string followLabel;
        bool moreShown;
        bool moreEnabled;
        // Three outcomes, compared exactly: true for a usual relationship, false when the person
        // is blocked, and empty on the own page, for a guest, while loading, or when can_message
        // is false. An absent can_message counts as allowed.
        std::optional<bool> message;
        bool edit;
        bool photo; ///< the letter picture stands in for the photo when false
    };
    // While the relationship loads, the follow and more buttons are shown but disabled, and the
    // letter stands in for the photo. A block hides the follow button but keeps the more button
    // enabled. Being a follower wins over follow_status: with is_following true and "pending", the
    // label is still "Unfollow".
    const std::vector<Case> cases = {
        {"own page", "me", kMe, false, std::nullopt, std::nullopt, false, false, "Follow", false, false,
         std::nullopt, true, true},
        {"guest", "u1", kGuest, false, std::nullopt, std::nullopt, false, false, "Follow", false, false,
         std::nullopt, false, true},
        {"guest, approval", "u1", kGuest, false, std::nullopt, true, false, false, "Request to follow", false,
         false, std::nullopt, false, true},
        {"other, loading", "u1", kMe, true, std::nullopt, std::nullopt, true, false, "Follow", true, false,
         std::nullopt, false, false},
        {"other, none", "u1", kMe, false, relation(false, "none", false), std::nullopt, true, true, "Follow",
         true, true, true, false, true},
        {"other, none, approval from the relationship", "u1", kMe, false,
         relation(false, "none", false, true), std::nullopt, true, true, "Request to follow", true, true,
         true, false, true},
        {"other, none, approval from the profile", "u1", kMe, false, relation(false, std::nullopt, false),
         true, true, true, "Request to follow", true, true, true, false, true},
        {"other, pending", "u1", kMe, false, relation(false, "pending", false, true), std::nullopt, true,
         true, "Cancel follow request", true, true, true, false, true},
        {"other, following", "u1", kMe, false, relation(true, "following", false), std::nullopt, true, true,
         "Unfollow", true, true, true, false, true},
        {"other, following beats a pending status", "u1", kMe, false, relation(true, "pending", false),
         std::nullopt, true, true, "Unfollow", true, true, true, false, true},
        {"other, cannot message", "u1", kMe, false, relation(false, "none", false, std::nullopt, false),
         std::nullopt, true, true, "Follow", true, true, std::nullopt, false, true},
        {"other, blocked", "u1", kMe, false, relation(false, "none", true), std::nullopt, false, false,
         "Follow", true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = stateOf(c.id);
        s.relationshipLoading = c.loading;
        s.relationship = c.relationship;
        s.profile->require_follow_approval = c.profileApproval;
        const auto b = profileButtons(s, c.viewer);
        EXPECT_EQ(b.followShown, c.followShown);
        EXPECT_EQ(b.followEnabled, c.followEnabled);
        EXPECT_EQ(b.followLabel, c.followLabel);
        EXPECT_EQ(b.moreShown, c.moreShown);
        EXPECT_EQ(b.moreEnabled, c.moreEnabled);
        EXPECT_EQ(b.messageShown, c.message);
        EXPECT_EQ(b.editShown, c.edit);
        const auto picture = profilePicture(s);
        // The lines below dereference the picture, so an empty one has to end the test here.
        ASSERT_TRUE(picture);
        // An empty photoUrl is what selects the letter; the key stays the profile id in both
        // cases.
        EXPECT_EQ(picture->photoUrl.empty(), !c.photo);
        EXPECT_EQ(picture->key, c.id);
        // This moment is exactly one day after the created_at of stateOf.
        const auto summary = profileSummaryText(s, c.viewer, *format::parseTimestamp("2024-03-05T12:00:00Z"));
        // The photo's description must come and go with the photo itself, so a blocked or still
        // loading person's picture is not described either.
        EXPECT_EQ(summary.find("Profile photo: A red scarf") != std::string::npos, c.photo) << summary;
        EXPECT_EQ(summary.find("You've blocked this person") != std::string::npos,
                  c.relationship && c.relationship->is_blocked);
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check. The newline in the second prefix also proves that no "(you)" follows the name on
        // another person's page.
        EXPECT_EQ(
            summary.rfind(c.id == "me" ? "Mina Castellanos, @mina (you)" : "Mina Castellanos, @mina\n", 0),
            0u)
            << summary;
    }
}

TEST(ProfileButtonsRule, CountsLabelTheListButtons) {
    // No counts are set yet, so the labels fall back to the bare words instead of showing zeros.
    auto s = stateOf("u1");
    EXPECT_EQ(profileButtons(s, kMe).followersLabel, "Followers");
    EXPECT_EQ(profileButtons(s, kMe).followingLabel, "Following");
    // One follower takes the singular and "following" never changes, so {1, 0} gives "1 follower"
    // and "0 following".
    for (const auto& [followers, following, a, b] :
         std::vector<std::tuple<int, int, std::string, std::string>>{{12, 3, "12 followers", "3 following"},
                                                                     {1, 0, "1 follower", "0 following"}}) {
        s.counts = sdk::models::FollowCounts{followers, following};
        EXPECT_EQ(profileButtons(s, kMe).followersLabel, a);
        EXPECT_EQ(profileButtons(s, kMe).followingLabel, b);
    }
}

TEST(ProfileSummaryRule, LoadingFailedAndLoaded) {
    // Neither a profile nor an error is set, which is what counts as loading. The name then falls
    // back to "this person" and there is no picture to draw.
    ProfileState s;
    s.profileId = "u1";
    const auto now = *format::parseTimestamp("2024-03-05T12:00:00Z");
    EXPECT_EQ(profileSummaryText(s, kMe, now), "Loading…");
    EXPECT_EQ(profileDisplayName(s), "this person");
    EXPECT_FALSE(profilePicture(s));
    s.loadError = "This profile doesn't exist";
    EXPECT_EQ(profileSummaryText(s, kMe, now), "Couldn't load this profile: This profile doesn't exist");
    s = stateOf("u1");
    s.counts = sdk::models::FollowCounts{2, 5};
    // A pending request together with is_followed_by lets the same data show where the page and
    // the card differ.
    s.relationship = relation(false, "pending", false);
    s.relationship->is_followed_by = true;
    // The page says nothing of its own follow state (its button does); the card does.
    EXPECT_EQ(profileSummaryText(s, kMe, now), "Mina Castellanos, @mina\nProfile photo: A red scarf\n"
                                               "2 followers, 5 following\nFollows you\nJoined 1 day ago");
    CardState card{s.profile, s.counts, s.relationship, ""};
    EXPECT_EQ(cardSummaryText(card, now), "Mina Castellanos, @mina\n2 followers, 5 following\n"
                                          "You've asked to follow them\nFollows you\nJoined 1 day ago");
    // The counts and relationship are still set, yet only the error may show once the profile is
    // gone.
    card.profile.reset();
    card.error = "Gone";
    EXPECT_EQ(cardSummaryText(card, now), "Couldn't load this profile: Gone");
}

TEST(ProfileFollowNotice, MakesTheRelationshipAndSetsTheStatus) {
    // Starts empty because a notice can arrive before any relationship is held; the first one has
    // to create it.
    std::optional<RelationshipStatus> r;
    applyFollowNotice(r, "pending");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->is_following);
    EXPECT_EQ(r->follow_status, "pending");
    applyFollowNotice(r, "following");
    EXPECT_TRUE(r->is_following);
    // "none" resets the fields but keeps the relationship, so it does not fall back to the empty
    // state from before the first notice.
    applyFollowNotice(r, "none");
    EXPECT_FALSE(r->is_following);
    EXPECT_EQ(r->follow_status, "none");
}

// Without an argument the description stays absent; the pending photos below rely on that.
ProfileAvatar photo(std::optional<std::string> description = std::nullopt) {
    ProfileAvatar a;
    a.public_id = "av";
    a.status = "active";
    a.description = std::move(description);
    return a;
}

TEST(OwnPhotoRule, LinesMenuAndQuestionByPhotoState) {
    struct Case {
        std::string what;
        std::string uploadStatus;
        bool current;
        bool pending;
        std::string notice;
        std::vector<std::string> lines;
        bool buttonShown;
        std::vector<std::string> items; ///< "-" marks a disabled item
        // Empty where the menu offers no removal; the question is then not checked.
        std::string question;
    };
    const std::string waitingBoth =
        "Your new photo is waiting for review. Everyone sees your current photo until "
        "a moderator approves it.";
    const std::string waitingAlone =
        "Your new photo is waiting for review. Nobody else sees it until a moderator approves it.";
    // The upload status decides the add or change item: "open" offers it, "paused" without a photo
    // leaves one disabled line, and "closed" drops it. Closed without a photo therefore has an
    // empty menu and no button, while closed with a photo can still edit and remove. The question
    // depends on which photos exist: current, pending or both. Only the "removed" and "rejected"
    // notices add a line.
    const std::vector<Case> cases = {
        {"open, no photo", "open", false, false, "", {}, true, {"&Add photo…"}, ""},
        {"open, current and pending",
         "open",
         true,
         true,
         "",
         {waitingBoth},
         true,
         {"&Change photo…", "&Edit photo description…", "&Remove photo…"},
         "Everyone sees your initial instead. Your new photo waiting for review goes too."},
        {"open, pending only",
         "open",
         false,
         true,
         "",
         {waitingAlone},
         true,
         {"&Change photo…", "&Edit photo description…", "&Remove photo…"},
         "It's waiting for review, so nobody else has seen it."},
        {"removed notice",
         "open",
         false,
         false,
         "removed",
         {"Your photo was removed."},
         true,
         {"&Add photo…"},
         ""},
        {"rejected notice with pending",
         "open",
         true,
         true,
         "rejected",
         {waitingBoth, "Your new photo wasn't approved."},
         true,
         {"&Change photo…", "&Edit photo description…", "&Remove photo…"},
         "Everyone sees your initial instead. Your new photo waiting for review goes too."},
        {"other notice",
         "open",
         true,
         false,
         "approved",
         {},
         true,
         {"&Change photo…", "&Edit photo description…", "&Remove photo…"},
         "Everyone sees your initial instead."},
        {"paused, no photo",
         "paused",
         false,
         false,
         "",
         {},
         true,
         {"-Photo uploads are paused. Try again later."},
         ""},
        {"closed, no photo", "closed", false, false, "", {}, false, {}, ""},
        {"closed, current",
         "closed",
         true,
         false,
         "",
         {},
         true,
         {"&Edit photo description…", "&Remove photo…"},
         "Everyone sees your initial instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = stateOf("me");
        OwnProfileAvatars photos;
        photos.upload_status = c.uploadStatus;
        // The two photos differ in that only the current one has words.
        if (c.current)
            photos.current = photo("current words");
        if (c.pending)
            photos.pending = photo();
        photos.notice.kind = c.notice;
        s.ownPhotos = photos;
        EXPECT_EQ(photoLines(s, kMe), c.lines);
        EXPECT_TRUE(photoLines(s, Viewer{true, "someone else"}).empty()) << "only on the own page";
        EXPECT_EQ(profileButtons(s, kMe).photoShown, c.buttonShown);
        std::vector<std::string> items;
        // The label is turned into UTF-8 so that its "…" compares equal to the literals in the
        // table.
        for (const auto& item : photoMenuItems(ownPhotoMenu(s)))
            items.push_back((item.enabled ? "" : "-") + std::string(item.label.utf8_str()));
        EXPECT_EQ(items, c.items);
        if (!c.question.empty()) {
            EXPECT_EQ(removePhotoQuestionText(photos), c.question);
        }
        // The same lines must also appear in the page's summary. A default time will do, since
        // only these lines are searched for.
        for (const auto& line : c.lines)
            EXPECT_NE(profileSummaryText(s, kMe, {}).find(line), std::string::npos);
    }
}

TEST(OwnPhotoRule, DescriptionStartsFromThePendingPhotoAndRefusalsChangeTheState) {
    OwnProfileAvatars photos;
    // Photos not loaded yet and photos loaded with none present both give an empty starting text.
    EXPECT_EQ(currentPhotoDescription(std::nullopt), "");
    EXPECT_EQ(currentPhotoDescription(photos), "");
    photos.current = photo("current words");
    EXPECT_EQ(currentPhotoDescription(photos), "current words");
    // The current photo still has its words, so this proves that they are not borrowed for the
    // pending one.
    photos.pending = photo();
    EXPECT_EQ(currentPhotoDescription(photos), "") << "a pending photo without words starts empty";
    // Only a refusal that tells something about uploads in general gives a new status; a network
    // failure gives none.
    EXPECT_EQ(uploadStateAfterRefusal("AVATAR_UPLOADS_PAUSED"), "paused");
    EXPECT_EQ(uploadStateAfterRefusal("AVATAR_UPLOADS_CLOSED"), "closed");
    EXPECT_EQ(uploadStateAfterRefusal("network"), std::nullopt);
    // The uploading label needs only the flag, as no own photos are set in this state.
    auto s = stateOf("me");
    s.uploading = true;
    EXPECT_EQ(profileButtons(s, kMe).photoLabel, "Uploading photo…");
}

TEST(PinnedVoxletsRule, HiddenPinsAreCountedAndTheRestKeepOrder) {
    struct Case {
        // One entry per pin: entry i becomes the pin with id "p" plus i.
        std::vector<bool> hidden;
        std::int64_t maxPins;
        std::vector<std::string> rows;
        std::string note;
    };
    // In the second row pins 1 and 3 of five are hidden, so p0, p2 and p4 remain and the note
    // counts 2. The third row has one hidden pin and a limit of one, so both halves of the note
    // turn singular. With nothing hidden there is no note, whatever the limit.
    const std::vector<Case> cases = {
        {{}, 3, {}, ""},
        {{false, true, false, true, false},
         3,
         {"p0", "p2", "p4"},
         "2 more pinned voxlets are hidden. Your plan shows 3 pins."},
        {{false, true}, 1, {"p0"}, "1 more pinned voxlet is hidden. Your plan shows 1 pin."},
    };
    for (const auto& c : cases) {
        sdk::models::ProfilePins pins;
        pins.max_pins = c.maxPins;
        for (std::size_t i = 0; i < c.hidden.size(); ++i) {
            sdk::models::PinnedVoxlet pin;
            pin.public_id = "p" + std::to_string(i);
            pin.title = "Pin " + std::to_string(i);
            pin.author.username = "river";
            pin.duration_seconds = 30;
            pin.is_hidden = c.hidden[i];
            pins.items.push_back(pin);
        }
        const auto rows = pinRows(pins);
        std::vector<std::string> ids;
        // Author and duration are checked because a row is built from a pin, and these must be
        // carried over with the id.
        for (const auto& v : rows.rows) {
            ids.push_back(v.public_id);
            EXPECT_EQ(v.author.username, "river");
            EXPECT_EQ(v.duration_seconds, 30);
        }
        EXPECT_EQ(ids, c.rows);
        // The hidden count comes from pinRows while the limit is passed separately, so the note
        // never works out one from the other.
        EXPECT_EQ(pinsNote(rows.hidden, c.maxPins), c.note);
    }
}

TEST(SavedProfileRule, TakesTheFiveTextsAndKeepsTheRest) {
    auto s = stateOf("me");
    // Pronouns and website are filled here and left unset in the saved record. Copying only the
    // values that are present would keep the old ones and fail the checks below.
    s.profile->pronouns = "she/her";
    s.profile->website = "https://old.example";
    sdk::models::Profile saved;
    saved.username = "mina_c";
    saved.full_name = "Mina C";
    saved.bio = "New bio";
    // A different picture address in the saved record shows that it is ignored, not merely equal.
    saved.avatar_url = "https://elsewhere.example/x.png";
    applySavedProfile(*s.profile, saved);
    EXPECT_EQ(s.profile->username, "mina_c");
    EXPECT_EQ(s.profile->full_name, "Mina C");
    EXPECT_EQ(s.profile->bio, "New bio");
    EXPECT_FALSE(s.profile->pronouns) << "absent in the saved record, absent here";
    EXPECT_FALSE(s.profile->website);
    EXPECT_EQ(s.profile->avatar_url, "https://img.example/mina.png") << "the rest stays as loaded";
    EXPECT_EQ(s.profile->avatar_description, "  A red scarf ");
    // Absent pronouns must drop the whole line from the summary, label included.
    EXPECT_EQ(profileSummaryText(s, kMe, {}).find("Pronouns: "), std::string::npos);
}

TEST(EditProfileRule, TrimsOnlyAsciiSpace) {
    // Only the ends are trimmed, so the newline inside the bio stays. A no-break space is the
    // bytes C2 A0 in UTF-8; a trim that took A0 for a space would cut the character in half and
    // leave a stray C2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  mina \t\r\n", "mina"},
        {"\v\fbio\nline two\n", "bio\nline two"},
        {"\xC2\xA0name\xC2\xA0", "\xC2\xA0name\xC2\xA0"}, // a no-break space stays
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [raw, trimmed] : cases)
        EXPECT_EQ(trimAsciiSpace(raw), trimmed) << raw;
}

TEST(EditProfileRule, LimitsCountUtf16UnitsSoAnEmojiTakesTwo) {
    // It takes four bytes in UTF-8 and a surrogate pair in UTF-16, so counting bytes, characters
    // or units gives three different lengths.
    const std::string smile = "\xF0\x9F\x98\x80"; // U+1F600, two units
    const std::string e = "\xC3\xA9";             // é, one unit
    struct Case {
        std::string text;
        std::size_t max;
        std::string kept;
    };
    // "ab" and the emoji make 2 + 2 = 4 units; a cut at 3 would split the pair, so only "ab" is
    // kept, one unit short of the limit. Three "é" are six bytes but three units, so they fit a
    // limit of 3 and only the "x" goes.
    const std::vector<Case> cases = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"ab" + smile, 3, "ab"}, // the emoji would make four units: it goes whole
        {"a" + smile, 3, "a" + smile},
        {e + e + e + "x", 3, e + e + e},
        {std::string(300, 'x'), 0, std::string(300, 'x')}, // no limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(limitUtf16(c.text, c.max), c.kept) << c.text;
    // 19 + 2 = 21 units, one over the username limit of 20, although it is only 20 characters.
    EXPECT_EQ(format::utf16Length(std::string(19, 'a') + smile), 21u) << "and the checks count the same way";
    // The fields are read by position, so reordering them breaks these checks. A maxUnits of 0, as
    // in the last field, is the value limitUtf16 treats as no limit.
    const auto& fields = editFields();
    EXPECT_EQ(std::string(fields[0].name), "username");
    EXPECT_EQ(fields[0].maxUnits, 20u);
    EXPECT_EQ(fields[1].maxUnits, 50u);
    EXPECT_EQ(fields[2].maxUnits, 32u);
    EXPECT_EQ(fields[3].maxUnits, 240u);
    EXPECT_TRUE(fields[3].multiline);
    EXPECT_EQ(fields[4].maxUnits, 0u);
}

} // namespace
} // namespace sonvela::ui
