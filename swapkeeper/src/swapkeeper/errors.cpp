#include "swapkeeper/result.h"

namespace swapkeeper {

const char* errorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::network:
        return "network";
    case ErrorKind::httpStatus:
        return "http-status";
    case ErrorKind::cancelled:
        return "cancelled";
    case ErrorKind::invalidManifest:
        return "invalid-manifest";
    case ErrorKind::unsupportedFormat:
        return "unsupported-format";
    case ErrorKind::wrongApp:
        return "wrong-app";
    case ErrorKind::noPackage:
        return "no-package";
    case ErrorKind::badSignature:
        return "bad-signature";
    case ErrorKind::tooLarge:
        return "too-large";
    case ErrorKind::sizeMismatch:
        return "size-mismatch";
    case ErrorKind::hashMismatch:
        return "hash-mismatch";
    case ErrorKind::unsafePackage:
        return "unsafe-package";
    case ErrorKind::corruptPackage:
        return "corrupt-package";
    case ErrorKind::notWritable:
        return "not-writable";
    case ErrorKind::needsElevation:
        return "needs-elevation";
    case ErrorKind::elevationDeclined:
        return "elevation-declined";
    case ErrorKind::diskFull:
        return "disk-full";
    case ErrorKind::busy:
        return "busy";
    case ErrorKind::inUse:
        return "in-use";
    case ErrorKind::notFound:
        return "not-found";
    case ErrorKind::helperMissing:
        return "helper-missing";
    case ErrorKind::launchFailed:
        return "launch-failed";
    case ErrorKind::invalidArgument:
        return "invalid-argument";
    case ErrorKind::io:
        break;
    }
    return "io";
}

} // namespace swapkeeper
