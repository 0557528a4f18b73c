// The sign-in dialog under Xvfb, driven step by step from a timer while its modal loop runs.
#include "auth/dialog/sign_in_dialog.h"

#include "a11y/recording_announcer.h"
#include "api/http/curl_transport.h"
#include "auth/auth_manager.h"
#include "auth/dialog/code_refusal.h"
#include "auth/refresh_token_store.h"
#include "core/executor.h"
#include "fake_hosted_auth.h"
#include "support/text_view_fit.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <vector>

namespace sonvela::test {
namespace {

using auth::AuthState;

/// Runs each step's action once its condition holds, one step per tick; ends the dialog with
/// wxID_ABORT when the deadline passes first.
class Script final : public wxTimer {
public:
    // The condition is polled on each tick until it is true; the action then runs once and the
    // next step becomes current.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // Keeps a reference to the dialog, so it must be declared after it. The 20 seconds start here,
    // not at ShowModal().
    Script(wxDialog& dialog, std::vector<Step> steps)
        : m_dialog(dialog), m_steps(std::move(steps)),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(20)) {
        // The timer already runs before the modal loop starts, which is why first steps check
        // IsModal() themselves.
        Start(10);
    }
    void Notify() override {
        if (std::chrono::steady_clock::now() > m_deadline) {
            // Stopped first, so that no later tick tries to end the dialog again.
            Stop();
            // EndModal() is valid only while the modal loop runs.
            if (m_dialog.IsModal())
                m_dialog.EndModal(wxID_ABORT);
            return;
        }
        // One step per tick leaves the loop time to handle what the last action caused. The index
        // moves on before the action is called, so a tick that came in while an action pumps
        // events would not repeat it.
        if (done < m_steps.size() && m_steps[done].ready())
            m_steps[done++].act();
    }
    // Counts the steps whose action was started. Tests compare it with the script's length, so a
    // script that stalled shows where.
    std::size_t done = 0;

private:
    wxDialog& m_dialog;
    std::vector<Step> m_steps;
    std::chrono::steady_clock::time_point m_deadline;
};

// Sends the event straight to the button, without pointer or focus, and its handlers have run when
// this returns. A null button fails the test but only leaves this function: the caller goes on.
void click(wxWindow* button) {
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Sends the text box's own Enter event rather than a key press, so it works whether or not the box
// has the focus.
void pressEnter(wxTextCtrl* box) {
    wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
    event.SetEventObject(box);
    box->ProcessWindowEvent(event);
}

class SignInDialogTest : public ::testing::Test {
protected:
    SignInDialogTest() {
        auth::AuthServices services;
        services.http = std::make_shared<http::CurlTransport>();
        services.store = store;
        services.ports = {1, 0}; // no link listener: these tests finish by code
        manager = std::make_unique<auth::AuthManager>(
            executor, auth::AuthConfig{service.url(), FakeHostedAuth::kAnonKey}, "Sonvela Desktop (tests)",
            std::move(services));
    }
    ~SignInDialogTest() override {
        // The manager uses the executor and must go before it. Events still posted are then run
        // while the other members exist.
        manager.reset();
        pumpPending();
    }

    std::string status(ui::SignInDialog& dialog) {
        // Taken as UTF-8, the form in which the tests write their expected sentences.
        return dialog.body().statusBox()->GetValue().utf8_string();
    }

    FakeHostedAuth service;
    std::shared_ptr<auth::MemoryTokenStore> store = std::make_shared<auth::MemoryTokenStore>();
    // Finished work returns through the event loop. While a dialog is modal its own loop delivers
    // it, so replies arrive during ShowModal().
    Executor executor{[](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 3};
    std::unique_ptr<auth::AuthManager> manager;
    a11y::RecordingAnnouncer announcer;
};

TEST_F(SignInDialogTest, OpensWhenSignedOutTakesACodeAndClosesOnSuccess) {
    // -1 means that no dialog has ended yet, and the wait below goes by it. A script that times
    // out gives wxID_ABORT instead.
    int result = -1;
    std::size_t stepsDone = 0;
    bool focusedOnEmail = false;
    // The dialog opens inside this callback, so its modal loop runs within the outer pumpUntil().
    // Had a session been restored, no dialog would open, result would stay -1 and the wait would
    // fail.
    manager->restore([&](bool restored) {
        if (restored)
            return;
        ui::SignInDialog dialog(nullptr, *manager, announcer);
        EXPECT_EQ(dialog.GetTitle(), "Sign in to Sonvela");
        EXPECT_EQ(status(dialog), "Enter your email address. We'll send you a sign-in link.");
        auto& body = dialog.body();
        Script script(dialog, {
                                  {[&] { return dialog.IsModal(); },
                                   [&] {
                                       focusedOnEmail = wxWindow::FindFocus() == body.emailBox();
                                       // The spaces on both sides must be gone from the address
                                       // the service receives, which is checked at the end.
                                       body.emailBox()->SetValue("  mira@example.test  ");
                                       pressEnter(body.emailBox());
                                   }},
                                  {[&] { return status(dialog).rfind("Link sent to", 0) == 0; },
                                   [&] {
                                       EXPECT_EQ(status(dialog), "Link sent to mira@example.test. Type the "
                                                                 "6-digit code from the email.");
                                       body.codeBox()->SetValue(" 246810 ");
                                       click(body.verifyButton());
                                   }},
                              });
        result = dialog.ShowModal();
        // Copied out because the script and the dialog end with this callback.
        stepsDone = script.done;
    });
    // The store answers on the UI thread's next turn, as the program's keyring does after its read.
    ASSERT_TRUE(pumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(stepsDone, 2u);
    EXPECT_TRUE(focusedOnEmail);
    EXPECT_EQ(manager->state(), AuthState::SignedIn);
    EXPECT_EQ(service.lastEmail(), "mira@example.test") << "sent without the spaces around it";
    const auto texts = announcer.texts();
    // Stops here if there are fewer, since the next lines index the first three. Further
    // announcements are allowed.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Sending sign-in link…");
    EXPECT_EQ(texts[1], "Link sent to mira@example.test. Type the 6-digit code from the email.");
    EXPECT_EQ(texts[2], "Checking the code…");
    // Progress is queued behind other speech, while the refusals in the next test interrupt it.
    EXPECT_EQ(announcer.spoken[0].mode, a11y::kQueue);
}

TEST_F(SignInDialogTest, RefusalsAreSpokenAndCancelEndsTheAttempt) {
    ui::SignInDialog dialog(nullptr, *manager, announcer);
    auto& body = dialog.body();
    // Builds a step's condition. The text is captured by copy because the returned function
    // outlives this call's parameter; the dialog is captured by reference.
    auto statusIs = [&](const std::string& text) { return [&, text] { return status(dialog) == text; }; };
    Script script(dialog, {
                              {[&] { return dialog.IsModal(); },
                               [&] {
                                   // Nothing follows the @, so the address is refused and the
                                   // dialog stays open for the next step.
                                   body.emailBox()->SetValue("a@");
                                   click(body.sendButton());
                               }},
                              {statusIs("Enter a valid email address"), [&] { click(body.verifyButton()); }},
                              {statusIs("Type the code from the email first"),
                               [&] {
                                   body.emailBox()->SetValue("mira@example.test");
                                   click(body.sendButton());
                               }},
                              {[&] { return manager->state() == AuthState::AwaitingLink; },
                               [&] {
                                   // Too short and with a letter in it; the refusal must come
                                   // without a request to the service.
                                   body.codeBox()->SetValue("12a");
                                   pressEnter(body.codeBox());
                               }},
                              {statusIs("The code is 6 digits."),
                               [&] {
                                   EXPECT_EQ(service.count("verify"), 0) << "nothing sent for 12a";
                                   // The right length this time, so only the letter can be the
                                   // reason for the refusal.
                                   body.codeBox()->SetValue("12345a");
                                   click(body.verifyButton());
                               }},
                              {[&] {
                                   // The status reads the same after both refusals and cannot tell
                                   // the second from the first. Two announcements of the sentence
                                   // in a row show that the second attempt was answered.
                                   return announcer.spoken.size() >= 2 &&
                                          announcer.spoken.back().text == "The code is 6 digits." &&
                                          announcer.spoken[announcer.spoken.size() - 2].text ==
                                              "The code is 6 digits.";
                               },
                               [&] {
                                   EXPECT_EQ(service.count("verify"), 0) << "nor for six with a letter";
                                   // Six digits pass the dialog's own check, so this code goes to
                                   // the service and the refusal comes from there.
                                   body.codeBox()->SetValue("000000");
                                   pressEnter(body.codeBox());
                               }},
                              {statusIs("That code didn't work. It may have expired or been mistyped: check "
                                        "the newest email, or send a new link."),
                               [&] { click(dialog.FindWindow(wxID_CANCEL)); }},
                          });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(script.done, 7u);
    EXPECT_EQ(manager->state(), AuthState::SignedOut) << "cancel ends the awaited link";
    // Guards the back() calls below, which need at least one announcement.
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text, "That code didn't work. It may have expired or been mistyped: "
                                            "check the newest email, or send a new link.");
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);
}

// A code the service does not take is answered in the program's words, whatever the service wrote.
TEST(CodeRefusal, EachFailureHasTheProgramsOwnSentence) {
    // Each row is a failure and the start of its sentence. Different failures may share one: 403
    // and 400 both blame the code, while 502 and an unreadable 200 both name the service. Status 0
    // means that no answer came.
    const struct {
        Error error;
        const char* starts;
    } cases[] = {
        {{403, "otp_expired", "Token has expired or is invalid", {}}, "That code didn't work."},
        {{400, "validation_failed", "token: must be 6 characters", {}}, "That code didn't work."},
        {{429, "over_request_rate_limit", "Request rate limit reached", {}}, "That's too many tries"},
        {{0, "network", "Couldn't resolve host name", {}}, "The code couldn't be checked: you're offline"},
        {{502, "http_502", "Bad Gateway", {}}, "The code couldn't be checked: the sign-in service"},
        {{200, "parse", "unreadable answer", {}}, "The code couldn't be checked: the sign-in service"},
    };
    for (const auto& c : cases) {
        const std::string text = ui::codeRefusalText(c.error);
        // True only if the sentence begins with the expected words; the rest of it is left open.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.error.status << " -> " << text;
        // Works because every row has a message: an empty one would be found in any text and fail
        // the check.
        EXPECT_EQ(text.find(c.error.message), std::string::npos)
            << "the service's words stay in the log: " << text;
    }
}

TEST_F(SignInDialogTest, CtrlQClosesTheDialogAndQuits) {
    ui::SignInDialog dialog(nullptr, *manager, announcer);
    int quits = 0;
    dialog.onQuit([&] { ++quits; });
    // Sends the key to the email box, where the focus would be. Char-hook events travel up through
    // the parent windows, so a handler on the dialog sees them too.
    auto press = [&](int key, int modifiers) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
        event.SetEventObject(dialog.body().emailBox());
        dialog.body().emailBox()->ProcessWindowEvent(event);
    };
    Script script(dialog, {{[&] { return dialog.IsModal(); },
                            [&] {
                                // The near misses come first, while the count must still be 0: one
                                // has a modifier too many, the other has none.
                                press('Q', wxMOD_CONTROL | wxMOD_SHIFT); // another key: nothing
                                press('Q', 0);
                                EXPECT_EQ(quits, 0);
                                press('Q', wxMOD_CONTROL);
                            }}});
    // The shortcut also ends the modal loop, with the result of a cancel; wxID_ABORT would mean
    // that the script ran out of time.
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(script.done, 1u);
    EXPECT_EQ(quits, 1);
}

TEST_F(SignInDialogTest, ASentLinkTakesTheFocusToTheCode) {
    ui::SignInDialog dialog(nullptr, *manager, announcer);
    auto& body = dialog.body();
    bool onCode = false;
    Script script(dialog, {
                              {[&] { return dialog.IsModal(); },
                               [&] {
                                   // Puts the focus on the email box first, so finding it on the
                                   // code box later proves that it moved.
                                   body.emailBox()->SetFocus();
                                   body.emailBox()->SetValue("mira@example.test");
                                   pressEnter(body.emailBox());
                               }},
                              {[&] { return status(dialog).rfind("Link sent to", 0) == 0; },
                               [&] {
                                   // The focus moves once the toolkit has handled the reply.
                                   onCode =
                                       pumpUntil([&] { return wxWindow::FindFocus() == body.codeBox(); });
                                   // Reached whether or not the focus arrived, so the dialog
                                   // closes and the result is judged after ShowModal().
                                   click(dialog.FindWindow(wxID_CANCEL));
                               }},
                          });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(script.done, 2u);
    EXPECT_TRUE(onCode) << "what the member types next is the code";
}

// How far below the Status box's shown part its text ends, in pixels (0 or less: all of it shows).
int statusOverflow(wxTextCtrl& box) {
    const auto fit = sonvela::test::textViewFit(box);
    // Text that ends at 60 in a box showing 48 gives 12 hidden pixels.
    return fit.textBottom - fit.visible;
}

// An address long enough that the sentence after a sent link takes more lines than the box kept:
// the box and the dialog grow, and the whole sentence shows.
TEST_F(SignInDialogTest, ALongStatusSentenceGrowsTheBoxUntilItShowsWhole) {
    ui::SignInDialog dialog(nullptr, *manager, announcer);
    auto& body = dialog.body();
    int heightBefore = 0;
    int heightAfter = 0;
    // Starts above 0, so a script that stops before measuring fails the check instead of passing
    // it.
    int overflow = 1;
    Script script(dialog, {
                              {[&] { return dialog.IsModal() && dialog.IsShownOnScreen(); },
                               [&] {
                                   // Measured once the dialog is on screen and before the long
                                   // sentence arrives, so the later growth comes from that
                                   // sentence.
                                   heightBefore = dialog.GetSize().y;
                                   body.emailBox()->SetValue("someone.with.a.very.long.address.for.signing."
                                                             "in.from.the.office@a-long-domain-name.of.a."
                                                             "faraway.example.test");
                                   pressEnter(body.emailBox());
                               }},
                              {[&] { return status(dialog).rfind("Link sent to", 0) == 0; },
                               [&] {
                                   // The new layout may need further turns of the event loop. The
                                   // result is not used here, because the next line measures again
                                   // and the test judges that value.
                                   pumpUntil([&] { return statusOverflow(*body.statusBox()) <= 0; });
                                   overflow = statusOverflow(*body.statusBox());
                                   heightAfter = dialog.GetSize().y;
                                   click(dialog.FindWindow(wxID_CANCEL));
                               }},
                          });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(script.done, 2u);
    EXPECT_LE(overflow, 0) << "the sentence ends " << overflow << " px below the box: " << status(dialog);
    EXPECT_GT(heightAfter, heightBefore) << "the dialog grew with its Status: " << status(dialog);
}

TEST_F(SignInDialogTest, AFailedLinkIsSpoken) {
    ui::SignInDialog dialog(nullptr, *manager, announcer);
    // The dialog is not modal here and nothing is pumped: the status and the announcement must be
    // in place when emit() returns.
    manager->linkFailed.emit();
    EXPECT_EQ(status(dialog),
              "The sign-in link didn't work. Send a new link, or type the 6-digit code from the email.");
    // A failed link interrupts other speech, as a refused code does.
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);
}

} // namespace
} // namespace sonvela::test
