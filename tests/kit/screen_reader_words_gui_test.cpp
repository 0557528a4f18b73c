// What a screen reader makes of the kit's controls, read back from the accessible objects it reads:
// texts that caption nothing label no control, hints explain their control only, a confirmation
// speaks its question, the program's dialogs are dialogs, a row with a picture is one text cell, a
// slider says what it shows, a check list reads its focused row as text and mark in one column, a
// change the reader already says of the focused control is not said again, and a standing list's
// ages are worded again in place as time goes by.

#include "a11y/accessible_object.h"
#include "a11y/dialog_roles.h"
#include "a11y/recording_announcer.h"
#include "context/app_context.h"
#include "gui_fixture.h"
#include "kit/accessibility.h"
#include "kit/check_list.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/passing_time.h"
#include "kit/questions.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "kit/virtual_list.h"
#include "support/screen_reader.h"

#include <gtest/gtest.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using sonvela::a11y::accessibleAttribute;
using sonvela::a11y::accessibleDescription;
using sonvela::a11y::accessibleName;
using sonvela::a11y::labelledByNames;
using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

AtkRole roleOf(wxWindow* window) {
    return atk_object_get_role(gtk_widget_get_accessible(window->GetHandle()));
}

// A form as the screens build theirs: loose texts before controls, a section, a hint, sliders.
class WordsForm final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    wxStaticText* explanation = nullptr;
    wxCheckBox* explicitContent = nullptr;
    wxStaticText* hint = nullptr;
    wxCheckBox* inSection = nullptr;
    wxCheckBox* afterSection = nullptr;
    wxCheckBox* inRow = nullptr;
    wxTextCtrl* captioned = nullptr;
    wxSlider* skip = nullptr;
    wxSlider* bare = nullptr;
    wxCheckBox* afterToolkitText = nullptr;
    wxCheckBox* afterToolkitBox = nullptr;

protected:
    void initUi() override {
        explanation = addLabel({.text = "Anyone can see and discover your voxlet"});
        explicitContent = addCheckbox({.label = "Explicit content"});
        hint = addHint({.text = "Only for voxlets that need a warning.", .control = explicitContent});
        addSection({.title = "Privacy", .name = "privacy"});
        inSection = addCheckbox({.label = "Hide my likes", .section = "privacy"});
        afterSection = addCheckbox({.label = "Publish at once"});
        addLabel({.text = "100%", .section = "row"});
        inRow = addCheckbox({.label = "Send extra sources", .section = "row"});
        captioned = addTextbox({.caption = "&Title"});
        skip = addSlider({.caption = "Skip length",
                          .value = 10,
                          .minimum = 5,
                          .maximum = 60,
                          .valueText = [](int seconds) { return wxString::Format("%d seconds", seconds); }});
        bare = addSlider({.caption = "Level"});
        // The toolkit's own text, as a screen would make one by hand.
        layout.add("main", new wxStaticText(this, wxID_ANY, "Loose text"), 0, wxALL, 4);
        afterToolkitText = addCheckbox({.label = "Next"});
        layout.root->Add(new wxStaticBoxSizer(wxVERTICAL, this, "Toolkit group"), 0, wxEXPAND);
        afterToolkitBox = addCheckbox({.label = "After the group"});
    }
};

class ScreenReaderWords : public ::testing::Test {
protected:
    void SetUp() override {
        frame = kittest::showFrame("words");
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        context.announcer = &announcer;
    }
    void TearDown() override {
        kit::setQuestionVoice(nullptr);
        frame->Destroy();
        pumpPending();
        sonvela::test::deleteClosedWindows();
    }
    WordsForm* showForm() {
        auto* form = new WordsForm(frame);
        form->init();
        frame->GetSizer()->Add(form, 1, wxEXPAND);
        frame->SetClientSize(form->GetBestSize());
        frame->Layout();
        pumpUntil([&] { return form->IsShownOnScreen(); });
        // The toolkit ties texts to the controls after them when it orders the focus, on idle.
        wxTheApp->ProcessIdle();
        pumpPending();
        return form;
    }

    wxFrame* frame = nullptr;
    sonvela::a11y::RecordingAnnouncer announcer;
    sonvela::app::AppContext context;
};

} // namespace

TEST_F(ScreenReaderWords, TextsThatCaptionNothingLabelNoControl) {
    WordsForm* form = showForm();
    // Read otherwise as "Anyone can see and discover your voxlet check box".
    EXPECT_EQ(accessibleName(form->explicitContent), "Explicit content");
    EXPECT_TRUE(labelledByNames(form->explicitContent).empty()) << labelledByNames(form->explicitContent)[0];
    // A section's title names its section, not the control after it; a text in a row, nothing.
    EXPECT_TRUE(labelledByNames(form->afterSection).empty()) << labelledByNames(form->afterSection)[0];
    EXPECT_TRUE(labelledByNames(form->inRow).empty()) << labelledByNames(form->inRow)[0];
    EXPECT_TRUE(labelledByNames(form->inSection).empty()) << labelledByNames(form->inSection)[0];
    // A caption still labels its control.
    EXPECT_EQ(labelledByNames(form->captioned), std::vector<std::string>{"Title"});
    // The toolkit's own text does tie itself to the next control: what the kit's texts avoid.
    EXPECT_EQ(labelledByNames(form->afterToolkitText), std::vector<std::string>{"Loose text"});
    EXPECT_EQ(labelledByNames(form->afterToolkitBox), std::vector<std::string>{"Toolkit group"});
}

TEST_F(ScreenReaderWords, AHintExplainsItsControlOnly) {
    WordsForm* form = showForm();
    EXPECT_EQ(accessibleDescription(form->explicitContent), "Only for voxlets that need a warning.");
    // Tied to its control, the hint is no loose text a reader also reads out on entering the page.
    EXPECT_EQ(sonvela::a11y::describedNames(form->hint), std::vector<std::string>{"Explicit content"});
    EXPECT_TRUE(sonvela::a11y::describedNames(form->explanation).empty());
}

namespace {
struct AlertWords {
    AtkRole role = ATK_ROLE_INVALID;
    std::string text;
    std::string secondary;
    /// What has the focus as the box opens, then every widget Tab can reach in it.
    std::vector<std::string> stops;
};

// A focused widget as a reader meets it: a button by its label, anything else by its kind.
std::string stopOf(GtkWidget* widget) {
    if (!widget)
        return "nothing";
    if (GTK_IS_BUTTON(widget)) {
        const gchar* label = gtk_button_get_label(GTK_BUTTON(widget));
        return std::string("button ") + (label ? label : "");
    }
    if (GTK_IS_LABEL(widget))
        return std::string("text ") + gtk_label_get_text(GTK_LABEL(widget));
    return G_OBJECT_TYPE_NAME(widget);
}

void tabStops(GtkWidget* widget, std::vector<std::string>& out) {
    if (!gtk_widget_get_visible(widget))
        return;
    if (gtk_widget_get_can_focus(widget) && gtk_widget_get_sensitive(widget))
        out.push_back(stopOf(widget));
    if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            tabStops(GTK_WIDGET(child->data), out);
        g_list_free(children);
    }
}

// Reads the message box that the question opens, from inside its modal loop, and cancels it.
AlertWords answerAlert(const std::function<bool()>& ask, bool& answer) {
    AlertWords words;
    struct AlertPoll {
        AlertWords* words;
        int tries = 0;
    } poll{&words};
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* poll = static_cast<AlertPoll*>(data);
            GList* windows = gtk_window_list_toplevels();
            GtkWidget* alert = nullptr;
            for (GList* w = windows; w; w = w->next)
                if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                    alert = GTK_WIDGET(w->data);
            g_list_free(windows);
            if (!alert)
                return ++poll->tries < 500 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            gchar* text = nullptr;
            gchar* secondary = nullptr;
            g_object_get(alert, "text", &text, "secondary-text", &secondary, nullptr);
            poll->words->text = text ? text : "";
            poll->words->secondary = secondary ? secondary : "";
            g_free(text);
            g_free(secondary);
            poll->words->role = atk_object_get_role(gtk_widget_get_accessible(alert));
            poll->words->stops.push_back(stopOf(gtk_window_get_focus(GTK_WINDOW(alert))));
            tabStops(alert, poll->words->stops);
            gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        },
        &poll);
    answer = ask();
    return words;
}
} // namespace

TEST_F(ScreenReaderWords, AConfirmationSpeaksItsQuestion) {
    // A screen reader reads an alert's texts, never its window title: the question leads them.
    kit::setQuestionVoice(&announcer);
    bool answer = true;
    const auto block = answerAlert(
        [&] {
            return kit::askYesNo(frame, {.title = "Block Mina Castellanos?",
                                         .message = "They can't see your voxlets or contact you.",
                                         .okLabel = "Block",
                                         .cancelLabel = "Cancel",
                                         .warning = true});
        },
        answer);
    EXPECT_FALSE(answer);
    EXPECT_EQ(block.role, ATK_ROLE_ALERT) << "a toolkit alert stays an alert";
    EXPECT_EQ(block.text, "Block Mina Castellanos?");
    EXPECT_EQ(block.secondary, "They can't see your voxlets or contact you.");
    // Cancel has the focus, and Tab goes between the two answers only: a text there took Enter as
    // Cancel without a word.
    EXPECT_EQ(block.stops, (std::vector<std::string>{"button _Cancel", "button _Block", "button _Cancel"}));
    ASSERT_EQ(announcer.spoken.size(), 1u);
    EXPECT_EQ(announcer.spoken[0].text, "Cancelled");

    const auto untitled = answerAlert(
        [&] { return kit::askYesNo(frame, {.message = "Discard the comment?", .okLabel = "Discard"}); },
        answer);
    EXPECT_EQ(untitled.text, "Discard the comment?");
    EXPECT_EQ(untitled.secondary, "");
    EXPECT_EQ(untitled.stops.size(), 3u);
    for (const auto& stop : untitled.stops)
        EXPECT_EQ(stop.rfind("button ", 0), 0u) << stop;

    // A screen with a word of its own for the cancel says it instead.
    announcer.spoken.clear();
    answerAlert(
        [&] {
            return kit::askYesNo(
                frame, {.message = "Leave the table?", .okLabel = "Leave", .cancelledText = "Staying"});
        },
        answer);
    ASSERT_EQ(announcer.spoken.size(), 1u);
    EXPECT_EQ(announcer.spoken[0].text, "Staying");
    kit::setQuestionVoice(nullptr);
}

TEST_F(ScreenReaderWords, TheProgramsDialogsAreDialogs) {
    EXPECT_EQ(roleOf(frame), ATK_ROLE_FRAME);
    // A window for one task beside the main one, marked so.
    auto* composer = new wxFrame(frame, wxID_ANY, "New voxlet");
    sonvela::a11y::reportAsDialog(composer);
    EXPECT_EQ(roleOf(composer), ATK_ROLE_DIALOG);
    composer->Destroy();

    wxDialog plain(frame, wxID_ANY, "Edit profile");
    plain.Show();
    pumpUntil([&] { return plain.IsShownOnScreen(); });
    EXPECT_EQ(roleOf(&plain), ATK_ROLE_DIALOG);
    if (sonvela::test::accessibleTreeReadable()) {
        const std::string tree = sonvela::test::readAccessibleTree();
        EXPECT_NE(tree.find("[dialog] 'Edit profile'"), std::string::npos) << tree;
        EXPECT_EQ(tree.find("[frame] 'Edit profile'"), std::string::npos) << tree;
    }
    plain.Hide();

    // The form dialog, from inside its modal loop.
    kit::FormDialog form(frame,
                         {.title = "New playlist", .affirmativeLabel = "Create", .cancelLabel = "Cancel"});
    form.body = new WordsForm(&form);
    AtkRole formRole = ATK_ROLE_INVALID;
    wxTheApp->CallAfter([&] {
        formRole = roleOf(&form);
        form.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(form.run(), wxID_CANCEL);
    EXPECT_EQ(formRole, ATK_ROLE_DIALOG);
}

namespace {
struct RedPictures final : kit::ListImages {
    RedPictures() {
        wxImage red(24, 24);
        red.SetRGB(wxRect(0, 0, 24, 24), 255, 0, 0);
        list.Add(wxBitmap(red));
    }
    wxImageList list{24, 24, false, 1};
    wxImageList* imageList() override { return &list; }
};

struct PicturedPeople final : kit::ListSource {
    kit::ListImages* pictures = nullptr;
    std::size_t count() const override { return 3; }
    std::string key(std::size_t row) const override { return std::to_string(row); }
    wxString text(std::size_t row) const override { return wxString::Format("Person %zu, online", row + 1); }
    wxString cellText(std::size_t row, std::size_t) const override { return text(row); }
    kit::ListImages* images() const override { return pictures; }
    int imageIndex(std::size_t row) const override { return row == 1 ? -1 : 0; }
};

// Red pixels the view draws in the given band of rows, left of `right`.
int redPixels(wxWindow* view, int top, int bottom, int right) {
    GtkWidget* tree = dynamic_cast<wxDataViewCtrl*>(view)->GtkGetTreeView();
    // Rows measured as they were drawn (a picture makes one taller) ask for a new layout: lay the
    // window out now, as the toolkit would on its next tick, so the draw below finds none pending.
    gtk_container_check_resize(GTK_CONTAINER(gtk_widget_get_toplevel(tree)));
    const int width = gtk_widget_get_allocated_width(tree);
    const int height = gtk_widget_get_allocated_height(tree);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(tree, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int red = 0;
    for (int y = std::max(0, top); y < std::min(height, bottom); ++y) {
        for (int x = 0; x < std::min(width, right); ++x) {
            const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            if (pixel == 0xFF0000u || (pixel & 0xFFFFFFu) == 0xFF0000u)
                ++red;
        }
    }
    cairo_surface_destroy(surface);
    return red;
}

// GTK lays a widget out on its frame clock's tick, so a draw of our own before that tick finds a
// resize still pending: wait for the toolkit's own draw of the rows first.
void awaitToolkitDraw(wxWindow* view) {
    GtkWidget* tree = dynamic_cast<wxDataViewCtrl*>(view)->GtkGetTreeView();
    bool drawn = false;
    const gulong handler =
        g_signal_connect_after(tree, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
                                   *static_cast<bool*>(flag) = true;
                                   return FALSE;
                               }),
                               &drawn);
    gtk_widget_queue_draw(tree);
    EXPECT_TRUE(pumpUntil([&] { return drawn; })) << "the rows were never drawn";
    g_signal_handler_disconnect(tree, handler);
}

GdkRectangle rowArea(wxWindow* view, int row) {
    GtkTreeView* tree = GTK_TREE_VIEW(dynamic_cast<wxDataViewCtrl*>(view)->GtkGetTreeView());
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle area{};
    gtk_tree_view_get_background_area(tree, path, gtk_tree_view_get_column(tree, 0), &area);
    gtk_tree_path_free(path);
    int x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(tree, area.x, area.y, &x, &y);
    area.x = x;
    area.y = y;
    return area;
}
} // namespace

TEST_F(ScreenReaderWords, ARowWithAPictureReadsAsItsText) {
    RedPictures pictures;
    PicturedPeople people;
    people.pictures = &pictures;
    kit::VirtualList list(frame, people, {.name = "PicturedPeople"});
    frame->GetSizer()->Add(list.window(), 1, wxEXPAND);
    frame->Layout();
    list.focus();
    pumpUntil([&] { return wxWindow::FindFocus() == list.window() && list.window()->IsShownOnScreen(); });
    pumpPending();

    // One column whose cells are text: no "image" after each row, no second column.
    auto* table = gtk_widget_get_accessible(dynamic_cast<wxDataViewCtrl*>(list.window())->GtkGetTreeView());
    ASSERT_TRUE(ATK_IS_TABLE(table));
    EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table)), 1);
    for (int row = 0; row < 3; ++row) {
        AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(atk_object_get_role(cell), ATK_ROLE_TABLE_CELL) << row;
        // A row has no header cells: an empty list, which the bridge passes on (it logged a
        // critical for each row a reader read when there was nothing).
        ASSERT_TRUE(ATK_IS_TABLE_CELL(cell));
        GPtrArray* rowHeaders = atk_table_cell_get_row_header_cells(ATK_TABLE_CELL(cell));
        ASSERT_NE(rowHeaders, nullptr);
        EXPECT_EQ(rowHeaders->len, 0u);
        g_ptr_array_unref(rowHeaders);
        EXPECT_EQ(std::string(atk_object_get_name(cell) ? atk_object_get_name(cell) : ""),
                  people.text(row).utf8_string());
        g_object_unref(cell);
    }
    if (sonvela::test::accessibleTreeReadable()) {
        const std::string tree = sonvela::test::readAccessibleTree();
        EXPECT_EQ(tree.find("[image]"), std::string::npos) << tree;
        EXPECT_NE(tree.find("'Person 1, online' *focused*"), std::string::npos) << tree;
    }

    // The picture still shows, before the text, on the rows that have one.
    awaitToolkitDraw(list.window());
    const GdkRectangle first = rowArea(list.window(), 0);
    const GdkRectangle second = rowArea(list.window(), 1);
    EXPECT_GT(first.height, 24);
    EXPECT_GE(redPixels(list.window(), first.y, first.y + first.height, 40), 24 * 24 / 2);
    EXPECT_EQ(redPixels(list.window(), second.y, second.y + second.height, 40), 0) << "row 2 has no picture";
}

namespace {
struct KeyedLines final : kit::ListSource {
    std::vector<std::pair<std::string, std::string>> rows; // key, text
    std::size_t count() const override { return rows.size(); }
    std::string key(std::size_t row) const override { return rows[row].first; }
    wxString text(std::size_t row) const override { return wxString::FromUTF8(rows[row].second); }
    wxString cellText(std::size_t row, std::size_t) const override { return text(row); }
};

// An owned reference to the accessible of a row's cell, as a screen reader's bridge holds one.
AtkObject* heldCell(wxWindow* view, int row) {
    AtkObject* table = gtk_widget_get_accessible(dynamic_cast<wxDataViewCtrl*>(view)->GtkGetTreeView());
    return atk_table_ref_at(ATK_TABLE(table), row, 0);
}

// Counts the focus moves a screen reader follows inside a table (it reads the row each one lands on).
void countFocusMove(AtkObject*, gpointer, gpointer data) {
    ++*static_cast<int*>(data);
}

// The focus moves inside a list's table, counted while this lives.
struct FocusMoves {
    explicit FocusMoves(wxWindow* view)
        : table(gtk_widget_get_accessible(dynamic_cast<wxDataViewCtrl*>(view)->GtkGetTreeView())),
          watch(g_signal_connect(table, "active-descendant-changed", G_CALLBACK(countFocusMove), &count)) {}
    ~FocusMoves() { g_signal_handler_disconnect(table, watch); }
    FocusMoves(const FocusMoves&) = delete;
    FocusMoves& operator=(const FocusMoves&) = delete;

    AtkObject* table;
    int count = 0;
    gulong watch;
};

// Lays the list out in the frame and gives its second row the focus, once it shows.
void focusSecondRow(wxFrame* frame, kit::VirtualList& list) {
    frame->GetSizer()->Add(list.window(), 1, wxEXPAND);
    frame->Layout();
    list.focus();
    ASSERT_TRUE(list.select(1));
    pumpUntil([&] { return wxWindow::FindFocus() == list.window() && list.window()->IsShownOnScreen(); });
    pumpPending();
}
} // namespace

TEST_F(ScreenReaderWords, ALiveChangeLeavesTheFocusedRowAloneWhileItsTextStays) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    const Rows start = {
        {"a", "Mina: hello"}, {"b", "Asha: I'll be late"}, {"c", "Theo: on my way"}, {"d", "Jonas: me too"}};
    struct Case {
        const char* what;
        Rows after;
        int focusedAfter;          ///< where the focused row "b" is afterwards
        bool appendedOnly = false; ///< told through rowsAppended, as a chat tells its new lines
    };
    const Case cases[] = {
        {"new rows on top",
         {{"x", "Noor: hi"}, {"y", "Ana: hey"}, start[0], start[1], start[2], start[3]},
         3},
        {"a row at the end", {start[0], start[1], start[2], start[3], {"e", "Mina: see you there"}}, 1},
        {"rows appended",
         {start[0], start[1], start[2], start[3], {"e", "Mina: see you"}, {"f", "Ana: ok"}},
         1,
         true},
        {"another row's text changed", {start[0], start[1], {"c", "Theo: here now"}, start[3]}, 1},
        {"a row below went", {start[0], start[1], start[3]}, 1},
        {"a row above went", {start[1], start[2], start[3]}, 0},
        {"another row moved to the top", {start[3], start[0], start[1], start[2]}, 2},
    };
    for (const auto& c : cases) {
        KeyedLines lines;
        lines.rows = start;
        kit::VirtualList list(frame, lines, {.name = "Chat"});
        ASSERT_NO_FATAL_FAILURE(focusSecondRow(frame, list));
        FocusMoves moves(list.window());
        AtkObject* before = heldCell(list.window(), 1);
        lines.rows = c.after;
        kit::ListChange change;
        if (c.appendedOnly)
            list.rowsAppended();
        else
            change = list.refresh(true);
        pumpPending();

        AtkObject* after = heldCell(list.window(), c.focusedAfter);
        // The same accessible, still focused, and no focus move: nothing for a reader to read again.
        EXPECT_EQ(after, before) << c.what;
        EXPECT_EQ(moves.count, 0) << c.what;
        EXPECT_EQ(sonvela::a11y::focusedRow(list.window()), c.focusedAfter) << c.what;
        EXPECT_EQ(list.selectedKey(), "b") << c.what;
        EXPECT_FALSE(change.whole) << c.what;
        for (std::size_t row = 0; row < c.after.size(); ++row)
            EXPECT_EQ(sonvela::a11y::rowAccessibleName(list.window(), static_cast<int>(row)),
                      c.after[row].second)
                << c.what << ", row " << row;
        g_object_unref(after);
        g_object_unref(before);
    }
}

TEST_F(ScreenReaderWords, AFocusedRowThatChangesOrGoesIsToldOnce) {
    KeyedLines lines;
    lines.rows = {
        {"a", "Mina Castellanos, admin"}, {"b", "Asha Raman, member"}, {"c", "Theo Whitfield, member"}};
    kit::VirtualList list(frame, lines, {.name = "Members"});
    ASSERT_NO_FATAL_FAILURE(focusSecondRow(frame, list));
    FocusMoves moves(list.window());

    // Its own text changed ("…, chosen" after Space): the row is told anew where it is, once, which
    // is what makes a reader read it (it reads no changed text of the focused row).
    lines.rows[1].second = "Asha Raman, admin";
    EXPECT_TRUE(list.refresh(true).whole);
    pumpPending();
    EXPECT_EQ(sonvela::a11y::rowAccessibleName(list.window(), 1), "Asha Raman, admin");
    EXPECT_EQ(sonvela::a11y::focusedRow(list.window()), 1);
    EXPECT_EQ(moves.count, 1);
    moves.count = 0;

    // A member added and one gone, as a live reload brings them: said by what came and went.
    lines.rows = {lines.rows[0], lines.rows[1], {"d", "Noor Haddad, member"}};
    const auto arrived = list.refresh(true);
    EXPECT_EQ(arrived.added, std::vector<std::size_t>{2});
    ASSERT_EQ(arrived.removed.size(), 1u);
    EXPECT_EQ(arrived.removed[0], "Theo Whitfield, member");
    EXPECT_EQ(moves.count, 0);

    // The focused row went: the focus moves once, to the row that took its place.
    lines.rows.erase(lines.rows.begin() + 1);
    list.refresh(true);
    pumpPending();
    EXPECT_EQ(list.selectedKey(), "d");
    EXPECT_EQ(sonvela::a11y::focusedRow(list.window()), 1);
    EXPECT_EQ(moves.count, 1);

    // Content replaced as a whole is told anew.
    lines.rows = {{"p", "Pat"}, {"q", "Quinn"}};
    EXPECT_TRUE(list.refresh(false).whole);
}

namespace {
// Rows whose ages are worded from a clock the test moves, as the screens' sources word theirs.
struct AgedLines final : kit::ListSource {
    struct Line {
        std::string key;
        std::string who;
        int postedAt; ///< minutes
    };
    std::vector<Line> lines;
    int now = 0; ///< minutes
    std::size_t count() const override { return lines.size(); }
    std::string key(std::size_t row) const override { return lines[row].key; }
    wxString text(std::size_t row) const override {
        const int age = now - lines[row].postedAt;
        return wxString::FromUTF8(lines[row].who + ", " +
                                  (age < 45 ? std::to_string(age) + " minutes ago" : "about 1 hour ago"));
    }
    wxString cellText(std::size_t row, std::size_t) const override { return text(row); }
    wxString steadyText(std::size_t row) const override {
        return wxString::FromUTF8(lines[row].who + ", posted at " + std::to_string(lines[row].postedAt));
    }
};

std::string nameOf(AtkObject* cell) {
    const char* name = atk_object_get_name(cell);
    return name ? name : "";
}
} // namespace

TEST_F(ScreenReaderWords, AStandingListsAgesAreWordedAgainInPlaceAsTimeGoesBy) {
    AgedLines source;
    source.lines = {{"a", "Mina", 0}, {"b", "Asha", 20}, {"c", "Theo", 38}};
    source.now = 40;
    kit::VirtualList list(frame, source, {.name = "Latest"});
    ASSERT_NO_FATAL_FAILURE(focusSecondRow(frame, list));
    FocusMoves moves(list.window());
    AtkObject* held = heldCell(list.window(), 1);
    ASSERT_EQ(nameOf(held), "Asha, 20 minutes ago");

    // At each tick the rows read their age of the moment; the row a reader holds is the same
    // accessible, still focused, with no focus move: the new words wait for its next reading.
    struct Step {
        int now;
        const char* focused;
    };
    const Step steps[] = {{41, "Asha, 21 minutes ago"},
                          {41, "Asha, 21 minutes ago"},
                          {66, "Asha, about 1 hour ago"},
                          {70, "Asha, about 1 hour ago"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        source.now = step.now;
        kit::timePassed().emit();
        pumpPending();
        EXPECT_EQ(nameOf(held), step.focused);
        EXPECT_EQ(moves.count, 0);
        EXPECT_EQ(sonvela::a11y::focusedRow(list.window()), 1);
        EXPECT_EQ(list.selectedKey(), "b");
        for (std::size_t row = 0; row < source.count(); ++row)
            EXPECT_EQ(sonvela::a11y::rowAccessibleName(list.window(), static_cast<int>(row)),
                      source.text(row).utf8_string())
                << "row " << row;
    }
    AtkObject* after = heldCell(list.window(), 1);
    EXPECT_EQ(after, held);
    g_object_unref(after);

    // The words told at the tick are what the list knows: a live reload that only adds a row above
    // leaves the focused row as it is, told nothing anew.
    source.lines.insert(source.lines.begin(), {"d", "Noor", 69});
    const auto change = list.refresh(true);
    pumpPending();
    EXPECT_FALSE(change.whole);
    EXPECT_EQ(change.added, std::vector<std::size_t>{0});
    EXPECT_EQ(moves.count, 0);
    after = heldCell(list.window(), 2);
    EXPECT_EQ(after, held);
    g_object_unref(after);

    // Rows the view changed but has not told the list of yet are left to the view's own refresh:
    // a tick meanwhile tells nothing, so no row reads another row's words.
    source.lines.insert(source.lines.begin(), {"e", "Ana", 70});
    source.now = 90;
    kit::timePassed().emit();
    pumpPending();
    EXPECT_EQ(nameOf(held), "Asha, about 1 hour ago");
    list.refresh(true);
    pumpPending();
    EXPECT_EQ(list.selectedKey(), "b");
    g_object_unref(held);
}

TEST_F(ScreenReaderWords, AReloadAfterTheFocusedRowsAgeMovedOnTellsItAnewOnlyForNews) {
    struct Case {
        const char* what;
        std::function<void(AgedLines&)> change;
        bool toldAnew;
        const char* focusedAfter;
    };
    const Case cases[] = {
        {"a row on top, the ages moved on",
         [](AgedLines& s) {
             s.lines.insert(s.lines.begin(), {"d", "Noor", 44});
         },
         false, "Asha, 25 minutes ago"},
        {"the ages alone moved on", [](AgedLines&) {}, false, "Asha, 25 minutes ago"},
        {"the focused row's own words changed too", [](AgedLines& s) { s.lines[1].who = "Asha Raman"; }, true,
         "Asha Raman, 25 minutes ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AgedLines source;
        source.lines = {{"a", "Mina", 0}, {"b", "Asha", 20}, {"c", "Theo", 38}};
        source.now = 40;
        kit::VirtualList list(frame, source, {.name = "Latest"});
        ASSERT_NO_FATAL_FAILURE(focusSecondRow(frame, list));
        FocusMoves moves(list.window());
        AtkObject* held = heldCell(list.window(), 1);
        source.now = 45;
        c.change(source);
        EXPECT_EQ(list.refresh(true).whole, c.toldAnew);
        pumpPending();
        EXPECT_EQ(list.selectedKey(), "b");
        const int focused = sonvela::a11y::focusedRow(list.window()).value_or(-1);
        EXPECT_EQ(sonvela::a11y::rowAccessibleName(list.window(), focused), c.focusedAfter);
        if (!c.toldAnew) {
            EXPECT_EQ(nameOf(held), c.focusedAfter);
            EXPECT_EQ(moves.count, 0);
            AtkObject* after = heldCell(list.window(), focused);
            EXPECT_EQ(after, held);
            g_object_unref(after);
        }
        g_object_unref(held);
    }
}

TEST_F(ScreenReaderWords, AListComingBackIntoUseReadsItsAgesForNow) {
    AgedLines source;
    source.lines = {{"a", "Mina", 0}, {"b", "Asha", 39}};
    source.now = 40;
    kit::VirtualList list(frame, source, {.name = "Latest"});
    ASSERT_NO_FATAL_FAILURE(focusSecondRow(frame, list));
    auto* elsewhere = new wxButton(frame, wxID_ANY, "Back");
    frame->GetSizer()->Add(elsewhere);
    frame->Layout();
    elsewhere->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == elsewhere; }));

    // No tick came while the member was away: the list words the ages as the focus comes back.
    source.now = 65;
    list.focus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == list.window(); }));
    pumpPending();
    EXPECT_EQ(sonvela::a11y::focusedRow(list.window()), 1);
    EXPECT_EQ(sonvela::a11y::rowAccessibleName(list.window(), 1), "Asha, 26 minutes ago");
    EXPECT_EQ(sonvela::a11y::rowAccessibleName(list.window(), 0), "Mina, about 1 hour ago");
}

namespace {
// What a screen reader is told of a field, in order.
void noteFieldFocus(AtkObject*, const gchar* state, gboolean on, gpointer data) {
    if (on && std::string(state) == "focused")
        static_cast<std::vector<std::string>*>(data)->push_back("focused");
}
void noteFieldSelection(AtkObject*, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back("selection");
}
void noteFieldCaret(AtkObject*, gint, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back("caret");
}
} // namespace

TEST_F(ScreenReaderWords, AFieldTakingTheFocusIsSaidByItsNameAndText) {
    WordsForm* form = showForm();
    form->captioned->ChangeValue("1.0");
    form->explicitContent->SetFocus();
    pumpUntil([&] { return wxWindow::FindFocus() == form->explicitContent; });
    AtkObject* field = gtk_widget_get_accessible(form->captioned->GetConnectWidget());
    std::vector<std::string> told;
    const gulong handlers[] = {
        g_signal_connect(field, "state-change", G_CALLBACK(noteFieldFocus), &told),
        g_signal_connect(field, "text-selection-changed", G_CALLBACK(noteFieldSelection), &told),
        g_signal_connect(field, "text-caret-moved", G_CALLBACK(noteFieldCaret), &told)};
    form->captioned->SetFocus();
    pumpUntil([&] { return wxWindow::FindFocus() == form->captioned; });
    pumpPending();
    for (const gulong handler : handlers)
        g_signal_handler_disconnect(field, handler);
    // A caret or selection moving as the field takes the focus is taken by a reader for the focus
    // itself: it says "1.0 selected" and never "Title text".
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told, std::vector<std::string>(told.size(), "focused"));
    long from = 0, to = 0;
    form->captioned->GetSelection(&from, &to);
    EXPECT_EQ(from, to) << "nothing selected";
}

TEST_F(ScreenReaderWords, ASliderSaysWhatItShows) {
    WordsForm* form = showForm();
    EXPECT_EQ(accessibleAttribute(form->skip, "valuetext"), "10 seconds");
    form->skip->SetValue(25); // from code, as a reload does
    EXPECT_EQ(accessibleAttribute(form->skip, "valuetext"), "25 seconds");
    EXPECT_EQ(accessibleName(form->skip), "Skip length") << "the caption still names it";
    EXPECT_EQ(accessibleAttribute(form->bare, "valuetext"), std::nullopt) << "no text: the number";

    kit::setValueText(form->bare, [slider = form->bare] { return kit::percentText(slider->GetValue() * 2); });
    form->bare->SetValue(50);
    EXPECT_EQ(accessibleAttribute(form->bare, "valuetext"), "100%");
    kit::setValueText(form->bare, nullptr);
    EXPECT_EQ(accessibleAttribute(form->bare, "valuetext"), std::nullopt);
}

TEST_F(ScreenReaderWords, AChangeTheReaderSaysOfTheFocusedControlIsNotSaidAgain) {
    WordsForm* form = showForm();
    form->explicitContent->SetFocus();
    pumpUntil([&] { return wxWindow::FindFocus() == form->explicitContent; });

    kit::sayOwnChange(context, form->explicitContent, "Explicit content on", sonvela::a11y::kQueue);
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Explicit content on"}) << "no screen reader";

    announcer.screenReader = true;
    announcer.spoken.clear();
    kit::sayOwnChange(context, form->explicitContent, "Explicit content off", sonvela::a11y::kQueue);
    EXPECT_TRUE(announcer.spoken.empty()) << "the reader says the box's new state itself";
    // The same change made from elsewhere (a menu, a button) is news to the reader.
    kit::sayOwnChange(context, form->inSection, "Hide my likes on", sonvela::a11y::kQueue);
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"Hide my likes on"});
    // The focus anywhere inside the control counts, as in a list whose rows sit in an inner view.
    EXPECT_TRUE(kit::readerSaysOwnChange(announcer, form));
    EXPECT_FALSE(kit::readerSaysOwnChange(announcer, nullptr));
}

namespace {
// A dialog's body whose first control is a check list, as the playlist picker's.
class Marks final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    wxCheckListBox* list = nullptr;

protected:
    void initUi() override {
        list = addCheckList({.caption = "Playlists", .items = {"Walks, 1 voxlet", "Mornings, 3 voxlets"}});
        list->Check(1);
    }
};

void noteRowChecked(AtkObject*, const gchar* state, gboolean on, gpointer data) {
    if (std::string(state) == "checked")
        static_cast<std::vector<bool>*>(data)->push_back(on != FALSE);
}

// What a reader reads of a cell part: its name, else its text.
std::string partText(AtkObject* part) {
    if (const char* name = atk_object_get_name(part); name && *name)
        return name;
    if (!ATK_IS_TEXT(part))
        return {};
    gchar* text = atk_text_get_text(ATK_TEXT(part), 0, -1);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

bool hasState(AtkObject* object, AtkStateType state) {
    AtkStateSet* states = atk_object_ref_state_set(object);
    const bool has = atk_state_set_contains_state(states, state);
    g_object_unref(states);
    return has;
}
} // namespace

TEST_F(ScreenReaderWords, ACheckListReadsItsFocusedRowAsTextAndMark) {
    // Focused before its window shows, as a dialog focuses its first control.
    auto* window = new wxFrame(nullptr, wxID_ANY, "Add to playlist", wxPoint(0, 0), wxSize(360, 240));
    auto* marks = new Marks(window);
    marks->init();
    std::vector<int> toggled;
    marks->list->Bind(wxEVT_CHECKLISTBOX, [&](wxCommandEvent& event) { toggled.push_back(event.GetInt()); });
    marks->list->SetFocus();
    window->Show();
    window->Raise();
    pumpUntil([&] { return window->IsShownOnScreen() && wxWindow::FindFocus() == marks->list; });
    pumpPending();

    // One column: "Walks, 1 voxlet, check box not checked", never a mark column and a text column.
    AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(marks->list->m_treeview));
    ASSERT_TRUE(ATK_IS_TABLE(table));
    EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table)), 1);
    AtkObject* first = atk_table_ref_at(ATK_TABLE(table), 0, 0);
    AtkObject* second = atk_table_ref_at(ATK_TABLE(table), 1, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::vector<std::string> parts;
    for (int i = 0; i < atk_object_get_n_accessible_children(first); ++i) {
        AtkObject* part = atk_object_ref_accessible_child(first, i);
        parts.push_back(GTK_IS_BOOLEAN_CELL_ACCESSIBLE(part) ? "mark" : partText(part));
        g_object_unref(part);
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"mark", "Walks, 1 voxlet"}));
    // A row holds the focus, so a reader entering the list reads it; the row carries its mark.
    EXPECT_TRUE(hasState(first, ATK_STATE_FOCUSED));
    EXPECT_TRUE(hasState(first, ATK_STATE_SELECTED));
    EXPECT_EQ(atk_selection_get_selection_count(ATK_SELECTION(table)), 1);
    EXPECT_TRUE(hasState(first, ATK_STATE_CHECKABLE));
    EXPECT_FALSE(hasState(first, ATK_STATE_CHECKED));
    EXPECT_TRUE(hasState(second, ATK_STATE_CHECKED));

    // Space checks the focused row at the first press, and the row itself tells the reader.
    std::vector<bool> told;
    const gulong handler = g_signal_connect(first, "state-change", G_CALLBACK(noteRowChecked), &told);
    kittest::press(WXK_SPACE);
    pumpUntil([&] { return !toggled.empty(); });
    pumpPending();
    g_signal_handler_disconnect(first, handler);
    EXPECT_EQ(toggled, std::vector<int>{0});
    EXPECT_TRUE(marks->list->IsChecked(0));
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(hasState(first, ATK_STATE_CHECKED));
    g_object_unref(first);
    g_object_unref(second);
    window->Destroy();
}

TEST_F(ScreenReaderWords, ACheckListFilledBeforeItsWindowShowsMovesNoRowAsItTakesTheFocus) {
    // A reader takes a row's move just after a dialog came up for a new focus and cuts off the
    // dialog's name; a list whose row was placed as it was filled moves none as the dialog shows.
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "row placed as the list was filled" : "no row placed");
        auto* window = new wxFrame(nullptr, wxID_ANY, "Add to playlist", wxPoint(0, 0), wxSize(360, 240));
        auto* marks = new Marks(window);
        marks->init();
        if (placed)
            kit::focusARow(marks->list);
        AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(marks->list->m_treeview));
        int moves = 0;
        const gulong handler = g_signal_connect(
            table, "active-descendant-changed",
            G_CALLBACK(+[](AtkObject*, gpointer, gpointer data) { ++*static_cast<int*>(data); }), &moves);
        marks->list->SetFocus();
        window->Show();
        window->Raise();
        pumpUntil([&] { return window->IsShownOnScreen() && wxWindow::FindFocus() == marks->list; });
        pumpPending();
        g_signal_handler_disconnect(table, handler);
        AtkObject* first = atk_table_ref_at(ATK_TABLE(table), 0, 0);
        EXPECT_TRUE(hasState(first, ATK_STATE_FOCUSED));
        g_object_unref(first);
        if (placed)
            EXPECT_EQ(moves, 0);
        else
            EXPECT_GT(moves, 0) << "the test sees a row's move";
        window->Destroy();
        pumpPending();
    }
}
