/*
 * Builds one offer up field by field and checks the sentence naming both versions, the text
 * standing in for empty notes, and the sentence added once the offer carries a previous failure.
 * Each check depends on the assignments before it.
 */
#include "app/update_offer_dialog.h"

#include <gtest/gtest.h>

namespace sonvela::app {

TEST(UpdateOfferTexts, SayWhatIsOfferedAndWarnAboutAnEarlierFailure) {
    swapkeeper::AvailableUpdate offer;
    offer.version = "0.5.0";
    EXPECT_EQ(sonvela::ui::updateOfferText(offer, "0.4.10"),
              "Sonvela 0.5.0 is available. You have 0.4.10. Sonvela restarts to update.");
    EXPECT_EQ(sonvela::ui::updateNotesText(offer), "No notes came with this version.");
    offer.notes = "Faster feeds.";
    EXPECT_EQ(sonvela::ui::updateNotesText(offer), "Faster feeds.");
    offer.previousFailure = "the new version exited with code 3";
    EXPECT_EQ(sonvela::ui::updateOfferText(offer, "0.4.10"),
              "Sonvela 0.5.0 is available. You have 0.4.10. Sonvela restarts to update. It was tried on this "
              "computer before and put back, because the new version exited with code 3.");
    // The reason is appended word for word, so it has to read as the end of a sentence.
    offer.previousFailure = "it rolled back";
    EXPECT_TRUE(sonvela::ui::updateOfferText(offer, "0.4.10").ends_with(", because it rolled back."));
}

} // namespace sonvela::app
