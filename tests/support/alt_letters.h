#pragma once
// The Alt+letters of a window as GTK holds them: every caption the kit placed before a control and
// every button (a check box and a radio button are buttons too) that is on the screen, with the letter
// its label underlines, where GTK takes that letter, and the name a screen reader says for the control.

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace sonvela::test {

struct AltLetter {
    std::string text;               ///< the caption or button as it shows, without the underline
    std::string name;               ///< the control's accessible name
    guint key = GDK_KEY_VoidSymbol; ///< the underlined letter's lower-case key value, or VoidSymbol
    GtkWidget* control = nullptr;   ///< the button, or the control the caption names
    GtkWidget* reaches = nullptr;   ///< where GTK takes the letter: the button, or the caption's widget
    bool button = false;
};

/// The captions and buttons shown in the toplevel `window`, in the toolkit's order.
std::vector<AltLetter> altLettersOf(GtkWidget* window);
/// What is wrong with them: a caption or button without a letter (unless its text is in `without`,
/// texts from outside the program that must not make one), a letter two of them share, a letter that
/// reaches another control than the caption's, a name holding "&" or "_".
std::vector<std::string> altLetterFaults(const std::vector<AltLetter>& letters,
                                         const std::vector<std::string>& without = {});
/// "Alt+T" for the letter's key value.
std::string altKeyName(guint key);
/// Presses Alt and the letter in `window`, as GTK does on the key; true when something took it.
bool pressAltLetter(GtkWidget* window, guint key);
/// True when the keyboard focus of `window` is on `control` or inside it.
bool focusIsIn(GtkWidget* window, GtkWidget* control);

} // namespace sonvela::test
