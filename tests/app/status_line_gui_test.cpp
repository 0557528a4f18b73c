// What a screen reader finds in the main window's status line, read back from its ATK object.
#include "a11y/accessible_object.h"
#include "a11y/recording_announcer.h"
#include "app/main_frame.h"
#include "context/app_context.h"
#include "frame_fixture.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/statusbr.h>

using namespace sonvela::app;
using sonvela::a11y::accessibleDescription;
using sonvela::a11y::accessibleName;
using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

class StatusLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = sonvela::test::useConfigIn(dir);
        // Written before the window is made, so it already finds this setting off.
        config->Write("/Hotkeys/ShowHide/On", false);
        context.announcer = &announcer;
        // Comes after the announcer is set, because fill supplies what is still empty.
        standIns.fill(context);
        MainFrame::Options options;
        options.roots = {};
        options.trayAvailable = false;
        sonvela::test::showMainFrame(context, std::move(options), frame);
    }
    void TearDown() override {
        sonvela::test::closeAndWait(frame);
        // Set hands back the config installed until now, which is deleted here; with null in its
        // place nothing can reach the deleted object through wxConfigBase.
        delete wxConfigBase::Set(nullptr);
    }

    std::string described() { return accessibleDescription(frame->GetStatusBar()); }

    sonvela::test::TempDir dir;
    wxFileConfig* config = nullptr;
    sonvela::a11y::RecordingAnnouncer announcer;
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    AppContext context;
    // Turns null when the window is destroyed, so it never dangles.
    wxWeakRef<MainFrame> frame;
};

TEST_F(StatusLineTest, EveryFieldReachesTheAccessibleStatusBarWhenItChanges) {
    auto* bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(accessibleName(bar), "Status");
    EXPECT_TRUE(sonvela::a11y::isStatusBar(bar)) << "screen readers look for the status bar by its role";
    EXPECT_EQ(described(), "Signed out.");

    frame->setStatus("Signed in as ana@example.org", false);
    EXPECT_EQ(described(), "Signed in as ana@example.org.");
    frame->setConnectionState(2);
    EXPECT_EQ(described(), "Signed in as ana@example.org. Live updates on.");
    // This text lands between the sign-in and the live updates although it is set last: the order
    // follows the fields, not the calls. The fifth value is the raised hand.
    frame->setHangoutStatus({2, "Morning chat", false, false, true, false});
    EXPECT_EQ(described(), "Signed in as ana@example.org. In Morning chat, hand raised. Live updates on.");
    frame->setUpdateStatus("Update 0.5.0 ready");
    EXPECT_EQ(
        described(),
        "Signed in as ana@example.org. In Morning chat, hand raised. Live updates on. Update 0.5.0 ready.");

    // Emptied fields drop out rather than leaving stale text behind.
    frame->setHangoutStatus({});
    frame->setUpdateStatus("");
    EXPECT_EQ(described(), "Signed in as ana@example.org. Live updates on.");
    EXPECT_EQ(accessibleName(bar), "Status") << "the name stays while the texts change";
}

} // namespace
