// The report dialog as a screen reader meets it, against the local service under Xvfb: the dialog is
// named by its title and its question names the reasons the focus opens on, so both are said at once.

#include "kit/form_dialog.h"
#include "support/screen_reader.h"
#include "ui/comments/comments_view.h"
#include "ui/reports/report_dialog_hook.h"
#include "voxlet_service_fixture.h"

#include <algorithm>

namespace sonvela::ui::servicetest {
namespace {

using test::AccessibleControl;

class ReportDialogGui : public VoxletServiceTest {
protected:
    /// Opens the report of the canal voxlet's first comment and runs `inside` while it is open.
    void whileReportOpen(const std::function<void(kit::FormDialog&)>& inside) {
        signIn();
        auto* view = open(kCanal);
        ASSERT_NE(view, nullptr);
        auto* pane = view->comments();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return pane->source().count() >= 2; }));
        pane->list()->select(0);
        bool opened = false;
        reportDialogHook() = [&](kit::FormDialog& dialog) {
            dialog.CallAfter([&] {
                opened = true;
                inside(dialog);
                dialog.EndModal(wxID_CANCEL);
            });
        };
        auto menu = pane->makeActionsMenu();
        ASSERT_NE(menu, nullptr);
        choose(*menu, wxString::FromUTF8("Repor&t…"));
        const bool shown = test::pumpUntil([&] { return opened; });
        reportDialogHook() = nullptr;
        ASSERT_TRUE(shown) << "the reasons came and the dialog opened";
    }
};

TEST_F(ReportDialogGui, TheQuestionNamesTheReasonsTheDialogOpensOn) {
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << "no accessibility bus (run under with-a11y-bus)";
    std::vector<AccessibleControl> controls;
    std::string focused;
    whileReportOpen([&](kit::FormDialog& dialog) {
        if (auto* focus = wxWindow::FindFocus())
            focused = utf8(focus->GetName());
        controls = test::readAccessibleControls(utf8(dialog.GetTitle()));
    });
    ASSERT_FALSE(controls.empty()) << "the dialog is a window named Report";
    EXPECT_EQ(controls.front().window, "Report");
    const auto reasons = std::find_if(controls.begin(), controls.end(), [](const AccessibleControl& c) {
        return c.role == "table" || c.role == "tree table" || c.role == "list";
    });
    ASSERT_NE(reasons, controls.end());
    const std::string question = "Why are you reporting this comment?";
    EXPECT_EQ(reasons->name, question) << reasons->path;
    EXPECT_NE(std::find(reasons->labelledBy.begin(), reasons->labelledBy.end(), question),
              reasons->labelledBy.end())
        << "the question is the label a screen reader reads with the list";
}

} // namespace
} // namespace sonvela::ui::servicetest
