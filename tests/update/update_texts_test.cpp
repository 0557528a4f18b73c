/*
 * Pins the sentences that users read about updates, from the outcome of an attempt and from the
 * kind of an error. Codes or kinds without a sentence of their own fall back to a general one.
 */
#include "update/update_texts.h"

#include <gtest/gtest.h>

namespace sonvela::update {
namespace {

namespace sk = swapkeeper;

TEST(UpdateTexts, OutcomeSentences) {
    EXPECT_EQ(updateOutcomeText({false, "0.4.9", "0.4.10", "", ""}), "Sonvela updated from 0.4.9 to 0.4.10.");
    // The detail "code 3" is left out of the sentence; the reason code alone picks the ending.
    EXPECT_EQ(updateOutcomeText({true, "0.4.9", "0.4.10", "exited", "code 3"}),
              "The update to 0.4.10 didn't work, so Sonvela is still on 0.4.9: the new version stopped while "
              "starting.");
    EXPECT_EQ(updateOutcomeText({true, "0.4.9", "0.4.10", "", ""}),
              "The update to 0.4.10 didn't work, so Sonvela is still on 0.4.9: something went wrong.");
    // A code that isn't recognised gets the same ending as an empty one.
    EXPECT_EQ(failureReasonText("In-use"), "something went wrong");
}

TEST(UpdateTexts, ErrorSentencesFollowTheKindOnly) {
    const std::vector<std::pair<sk::ErrorKind, std::string>> cases{
        {sk::ErrorKind::network, "Couldn't reach the update server. Check your connection and try again."},
        {sk::ErrorKind::elevationDeclined, "Update cancelled."},
        {sk::ErrorKind::hashMismatch,
         "The update didn't pass Sonvela's checks, so nothing was installed. Try again later."},
        {sk::ErrorKind::diskFull, "There isn't enough disk space for the update."},
        {sk::ErrorKind::inUse, "Something is using Sonvela's files. Close it and try again."},
        {sk::ErrorKind::busy, "The update didn't work. Try again later."},
        {sk::ErrorKind::needsElevation, "The update didn't work. Try again later."},
    };
    // The same detail goes in with each kind and must not turn up in the text.
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(updateErrorText({kind, "a secret path"}), text);
    // Just the beginning is pinned, so the advice after it can change freely.
    EXPECT_TRUE(updateErrorText({sk::ErrorKind::notWritable, ""}).starts_with("Sonvela can't update itself"));
}

} // namespace
} // namespace sonvela::update
