/*
 * Covers text conversion, edit boxes, choice lists and button labels, with free functions that
 * keep no state of their own. The box helpers work on the control they are given; those concerned
 * with Enter call followHeldKeys before binding, then test each press for a repeat. The choice
 * functions share one numbering, so an index from one can be handed to another.
 */
#include "kit/text_helpers.h"

#include "kit/held_keys.h"
#include "kit/menus.h"

#include <wx/scrolwin.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace kit {

void limitMultilineLength(wxTextCtrl& box, std::size_t limit) {
    box.Bind(wxEVT_TEXT, [&box, limit](wxCommandEvent& event) {
        const wxString text = box.GetValue();
        if (text.length() > limit) {
            const long caret = std::min<long>(box.GetInsertionPoint(), static_cast<long>(limit));
            // ChangeValue sends no text event, so the cut does not re-enter this handler. The
            // caret is read beforehand because replacing the value moves it: with a limit of 5, a
            // caret at 7 ends at 5 and one at 3 stays there.
            box.ChangeValue(text.Left(limit));
            box.SetInsertionPoint(caret);
            wxBell();
        }
        event.Skip();
    });
}

void onTextTooLong(wxTextCtrl& box, std::function<void()> full) {
    box.Bind(wxEVT_TEXT_MAXLEN, [full = std::move(full)](wxCommandEvent&) { full(); });
}

namespace {
bool isEnterKey(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
}
} // namespace

void bindSendKeys(wxTextCtrl& box, std::function<void()> send, std::function<bool()> cancel) {
    followHeldKeys();
    box.Bind(wxEVT_KEY_DOWN, [send = std::move(send)](wxKeyEvent& event) {
        if (isEnterKey(event) && !event.ControlDown() && !event.ShiftDown() && !event.AltDown()) {
            // A held Enter sends once: its repeats would send again, or say again why not.
            if (!isHeldKeyRepeat(event))
                send();
            // The event is not skipped, for a swallowed repeat either, so the box puts in no line
            // break.
            return;
        }
        event.Skip();
    });
    // Escape is seen before the dialog or page would take it.
    box.Bind(wxEVT_CHAR_HOOK, [cancel = std::move(cancel)](wxKeyEvent& event) {
        // The order of the tests matters: cancel may act, so it is called only for a bare Escape.
        // When it answers false, the key goes on as usual.
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && cancel())
            return;
        event.Skip();
    });
}

void enterOnlyOnTheEnterKey(wxTextCtrl& box) {
    followHeldKeys();
    box.Bind(wxEVT_KEY_DOWN, [&box](wxKeyEvent& event) {
        // Of the control letters only M turns into the carriage return that the box takes for Enter.
        if (event.ControlDown() && !event.AltDown() && event.GetKeyCode() == 'M') {
            runMenuShortcut(&box, event);
            return;
        }
        if (isEnterKey(event) && isHeldKeyRepeat(event))
            return;
        event.Skip();
    });
}

wxString fromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

wxString shownRow(const wxString& text) {
    if (text.length() <= kShownRowLimit)
        return text;
    return text.Left(kShownRowLimit) + wxString::FromUTF8("\xE2\x80\xA6");
}

std::string toUtf8(const wxString& text) {
    const auto buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

void growToFit(wxWindow* window) {
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    if (!top)
        return;
    // A scrolled holder on the way keeps the room it had for the old contents, and would squeeze the
    // new ones below their minimum until GTK next places them (with a warning each).
    for (wxWindow* outer = window->GetParent(); outer && outer != top; outer = outer->GetParent())
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(outer))
            scrolled->FitInside();
    top->Layout();
    // The window caches its best size, so the old figure is discarded before asking again.
    top->InvalidateBestSize();
    const wxSize current = top->GetSize();
    const wxSize best = top->GetBestSize();
    // Each side grows separately: 400 by 600 with a best size of 500 by 300 becomes 500 by 600.
    top->SetSize(wxDefaultCoord, wxDefaultCoord, std::max(current.x, best.x), std::max(current.y, best.y));
}

void prependText(wxTextCtrl& box, const std::string& text) {
    const wxString front = wxString::FromUTF8(text);
    if (box.IsEmpty()) {
        box.ChangeValue(front);
        box.SetInsertionPointEnd();
        return;
    }
    const long last = box.GetLastPosition();
    const long caret = box.GetInsertionPoint();
    const wxString separator = box.IsMultiLine() ? "\n" : " ";
    box.ChangeValue(front + separator + box.GetValue());
    // With the caret at 2 of 5 characters and "abc" put in front of a multi-line box, the end
    // moves to 9 and the caret to 6, still three from the end.
    box.SetInsertionPoint(box.GetLastPosition() + caret - last);
}

std::string takeText(wxTextCtrl& box) {
    wxString value = box.GetValue();
    value.Trim(true).Trim(false);
    std::string out = value.utf8_string();
    // A box holding only blanks keeps them, and the caller gets an empty string.
    if (!out.empty())
        box.ChangeValue(wxString());
    return out;
}

wxString percentText(int percent) {
    return wxString::Format("%d%%", percent);
}

std::vector<wxString> choiceItems(const wxString& first, const std::vector<std::string>& names) {
    std::vector<wxString> items{first};
    for (const auto& name : names)
        items.push_back(wxString::FromUTF8(name));
    return items;
}

int choiceIndex(const std::vector<std::string>& names, const std::string& name) {
    if (name.empty())
        return 0;
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : static_cast<int>(it - names.begin()) + 1;
}

std::string choiceName(const std::vector<std::string>& names, int selection) {
    // This also catches wxNOT_FOUND (-1), when nothing is selected. With two names, 2 gives the
    // second and 3 gives the empty name.
    if (selection <= 0 || selection > static_cast<int>(names.size()))
        return {};
    return names[selection - 1];
}

namespace {

bool letterOrDigit(wxUniChar c) {
    return c.IsAscii() && std::isalnum(static_cast<unsigned char>(c.GetValue()));
}

wxUniChar lowered(wxUniChar c) {
    return static_cast<wxUniChar>(std::tolower(static_cast<unsigned char>(c.GetValue())));
}

/// The letter after the label's single "&", lower case; 0 when it marks none.
wxUniChar markedLetter(const wxString& label) {
    // Stopping one short keeps the look at the next character in range; a trailing "&" marks
    // nothing.
    for (std::size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&')
            continue;
        if (label[i + 1] != '&')
            return lowered(label[i + 1]);
        // Steps over the second half of "&&", which would otherwise seem to mark the letter after
        // it.
        ++i;
    }
    return 0;
}

} // namespace

std::vector<wxString> withAltLetters(std::vector<wxString> labels) {
    // Marked letters are gathered from the whole list first, so an early label cannot take one
    // that a later label marks: "Save" and "&Send" become "S&ave" and "&Send".
    std::set<wxUniChar> taken;
    for (const auto& label : labels)
        if (const wxUniChar letter = markedLetter(label); letter != 0)
            taken.insert(letter);
    for (auto& label : labels) {
        if (markedLetter(label) != 0)
            continue;
        for (std::size_t i = 0; i < label.length(); ++i) {
            if (label[i] == '&') {
                ++i;
                continue;
            }
            // The insert fails for a letter already taken, in either case, and the search moves on
            // to the next character.
            if (letterOrDigit(label[i]) && taken.insert(lowered(label[i])).second) {
                label.insert(i, "&");
                break;
            }
        }
    }
    return labels;
}

} // namespace kit
