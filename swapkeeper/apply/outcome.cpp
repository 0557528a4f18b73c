/*
 * Maps an Outcome to its log word and to its process exit code, in two switches without a default,
 * so a value outside the enumerators drops to the last return and is treated like failed.
 */
#include "apply/outcome.h"

namespace swapkeeper {

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::updated:
        return "updated";
    case Outcome::unconfirmed:
        return "unconfirmed";
    case Outcome::rolledBack:
        return "rolled-back";
    case Outcome::nothingToDo:
        return "nothing-to-do";
    case Outcome::appStillRunning:
        return "app-still-running";
    case Outcome::busy:
        return "busy";
    case Outcome::failed:
        return "failed";
    case Outcome::refused:
        return "refused";
    }
    return "failed";
}

// The enumerator's number isn't the exit code: nothingToDo is 3 but exits with 0.
int exitCodeOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::updated:
    case Outcome::unconfirmed:
    case Outcome::nothingToDo:
        return 0;
    case Outcome::rolledBack:
        return 1;
    case Outcome::appStillRunning:
        return 3;
    case Outcome::busy:
        return 4;
    case Outcome::failed:
        return 2;
    case Outcome::refused:
        return 5;
    }
    return 2;
}

} // namespace swapkeeper
