#pragma once
// What the program says of the member's kept work: at the start (what waits, and where, and what was
// wrong with the store), and at an exit or a sign-out (what the disk holds, and what it couldn't
// keep). The store is asked only; nothing here changes it.

#include <string>

namespace sonvela::app {

class KeptTakes;
struct KeptOpening;

/// The start's sentences, or empty when there is nothing to say.
std::string keptStartText(const KeptTakes& kept, const KeptOpening& opening);
/// "<when><work> that didn't go out." for what the disk holds (`when` is "Kept for next time: " or
/// "Kept for when you sign in again: "), then what it couldn't keep; empty when nothing is kept.
/// Asked after the store's flush, so it promises only what is on the disk.
std::string keptWorkSaid(const KeptTakes& kept, const std::string& when, bool signingOut);

} // namespace sonvela::app
