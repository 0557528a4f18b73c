/*
 * Maps update outcomes and errors to whole sentences, with a general one for anything unknown.
 * updateOutcomeText builds on failureReasonText, which returns only a clause to follow a colon.
 */
#include "update/update_texts.h"

#include "build_settings.h"

#include <map>

namespace sonvela::update {

namespace sk = swapkeeper;

// Phrases start in lower case and have no full stop, because the caller adds both the lead-in and
// the stop. An empty or unknown reason gives "something went wrong".
std::string failureReasonText(std::string_view reason) {
    // std::less<> lets find take the string_view without building a std::string.
    static const std::map<std::string, std::string, std::less<>> phrases{
        {"in-use", "another program was using one of Sonvela's files"},
        {"not-writable", "Sonvela's folder couldn't be changed"},
        {"exited", "the new version stopped while starting"},
        {"launch-failed", "the new version couldn't be started"},
        {"interrupted", "it was interrupted"},
        {"io", "a file couldn't be replaced"},
        {"rejected", "it failed its checks"},
        {"elevation-failed", "the administrator step couldn't finish"},
    };
    const auto found = phrases.find(reason);
    return found == phrases.end() ? "something went wrong" : found->second;
}

std::string updateOutcomeText(const sk::UpdateOutcome& outcome) {
    if (!outcome.rolledBack)
        return "Sonvela updated from " + outcome.from + " to " + outcome.to + ".";
    // Outcomes read from an outcome file carry no target version; without this branch the sentence
    // would have a gap after "to".
    if (outcome.to.empty())
        return "The update didn't work, so Sonvela is still on " + outcome.from + ": " +
               failureReasonText(outcome.reason) + ".";
    return "The update to " + outcome.to + " didn't work, so Sonvela is still on " + outcome.from + ": " +
           failureReasonText(outcome.reason) + ".";
}

std::string updateErrorText(const sk::Error& error) {
    using K = sk::ErrorKind;
    switch (error.kind) {
    case K::network:
    case K::httpStatus:
        return "Couldn't reach the update server. Check your connection and try again.";
    case K::cancelled:
    case K::elevationDeclined:
        return "Update cancelled.";
    // These kinds share one sentence since the user can do the same about each; the precise kind
    // is not shown.
    case K::invalidManifest:
    case K::unsupportedFormat:
    case K::wrongApp:
    case K::noPackage:
    case K::badSignature:
    case K::tooLarge:
    case K::sizeMismatch:
    case K::hashMismatch:
    case K::unsafePackage:
    case K::corruptPackage:
        return "The update didn't pass Sonvela's checks, so nothing was installed. Try again later.";
    case K::notWritable: {
        std::string text =
            "Sonvela can't update itself from where it's installed. Download the new version from ";
        text.append(std::string_view(build::kUpdateDownloadSite)).push_back('.');
        return text;
    }
    case K::diskFull:
        return "There isn't enough disk space for the update.";
    case K::inUse:
        return "Something is using Sonvela's files. Close it and try again.";
    // Kinds without a case of their own land here, so a newly added kind still gets a sentence.
    default:
        return "The update didn't work. Try again later.";
    }
}

} // namespace sonvela::update
