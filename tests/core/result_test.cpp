/*
 * Holds a result, its error and a cancel token to what callers see when these are read, moved and
 * copied.
 */
#include "core/cancel_token.h"
#include "core/result.h"

#include <gtest/gtest.h>

#include <thread>
#include <variant>

using namespace sonvela;

TEST(Result, HoldsOneAlternativeAndRefusesTheOther) {
    Result<int> good(7);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 7);
    EXPECT_THROW(good.error(), std::bad_variant_access);

    Result<int> bad(Error{404, "http_404", "Not found.", ""});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, "http_404");
    EXPECT_THROW(bad.value(), std::bad_variant_access);
}

TEST(Result, MovingAnErrorKeepsStatusAndEmptiesTheTexts) {
    Error source{500, "http_500", "Server trouble.", "detail"};
    Error moved = std::move(source);
    EXPECT_EQ(moved.message, "Server trouble.");
    EXPECT_EQ(source.status, 500);
    // The standard leaves a moved-from string valid but unspecified, so the empty texts are a
    // promise of Error itself.
    EXPECT_TRUE(source.code.empty() && source.message.empty() && source.details.empty());
}

TEST(CancelToken, CopiesShareOneFlagAndRenewalLeavesOldCopiesCancelled) {
    CancelToken owner;
    CancelToken inFlight = owner;
    // Joining before the check makes the outcome certain, whichever thread runs first.
    std::thread([copy = owner]() mutable { copy.cancel(); }).join();
    EXPECT_TRUE(inFlight.isCancelled());
    owner.cancel(); // twice: stays cancelled
    EXPECT_TRUE(owner.isCancelled());

    // The owner gets a fresh flag while inFlight keeps the old one, so work already cancelled
    // can't come alive again.
    owner = CancelToken();
    EXPECT_FALSE(owner.isCancelled());
    EXPECT_TRUE(inFlight.isCancelled());
}
