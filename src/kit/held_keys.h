#pragma once
// Tells a key's press from the presses a held key repeats. wxGTK leaves wxKeyEvent::IsAutoRepeat
// unset (it reads as chance), so the kit follows each key from its press to its release itself,
// in every window of the program: a press of a key that is down already, with no other key pressed
// since, is a repeat, also where the focus moved in between (Enter held on a list row whose Enter
// moved the focus to a box).

#include <functional>

class wxKeyEvent;

namespace kit {

/// Starts following the keys, once per program; later calls do nothing.
void followHeldKeys();
/// True when `event`, a key-down or char-hook event from the keyboard, repeats a key held down
/// since its press. Events the program makes itself (no time stamp) are never repeats.
bool isHeldKeyRepeat(const wxKeyEvent& event);
/// True while a key pressed in one of the program's windows is down (once followHeldKeys ran).
bool keysHeld();
/// Runs `then` on the UI thread, soon after every key down now is up (or the program's windows lost
/// the keyboard); at the next idle time when none is down.
void whenKeysReleased(std::function<void()> then);

} // namespace kit
