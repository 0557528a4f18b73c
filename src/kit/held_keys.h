#pragma once
// Tells a key's press from the presses a held key repeats. wxGTK leaves wxKeyEvent::IsAutoRepeat
// unset (it reads as chance), so the kit follows each key from its press to its release itself,
// in every window of the program: a press of a key that is down already is a repeat, also where
// the focus moved in between (Enter held on a list row whose Enter moved the focus to a box).

class wxKeyEvent;

namespace kit {

/// Starts following the keys, once per program; later calls do nothing.
void followHeldKeys();
/// True when `event`, a key-down or char-hook event from the keyboard, repeats a key held down
/// since its press. Events the program makes itself (no time stamp) are never repeats.
bool isHeldKeyRepeat(const wxKeyEvent& event);

} // namespace kit
