#pragma once
// The toolkit's own messages (a preferences file it can't write, one it can't read) go to the
// program's log, never into a box of the toolkit's: such a box holds up a terminate request behind it
// and, shown while the program closes, outlives the application object.

namespace sonvela::app {

/// Makes the program's log the toolkit's log target for the rest of the process.
void installToolkitLog();

} // namespace sonvela::app
