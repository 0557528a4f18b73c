#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace swapkeeper {

/// The class of an update failure; callers branch only on this.
enum class ErrorKind : std::uint32_t {
    network,
    httpStatus,
    cancelled,
    invalidManifest,
    unsupportedFormat,
    wrongApp,
    noPackage,
    badSignature,
    tooLarge,
    sizeMismatch,
    hashMismatch,
    unsafePackage,
    corruptPackage,
    notWritable,
    needsElevation,
    elevationDeclined,
    diskFull,
    busy,
    inUse,
    notFound,
    helperMissing,
    launchFailed,
    invalidArgument,
    io,
};

/// The text name of a kind ("io" for anything outside the table).
const char* errorKindName(ErrorKind kind);

/// One failure: a kind and one lower-case sentence for the log.
struct UpdateError {
    ErrorKind kind = ErrorKind::io;
    std::string message;

    friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

/// The empty value of operations that only succeed or fail.
struct Unit {
    friend bool operator==(Unit, Unit) { return true; }
};

/// Either a value or an UpdateError.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(UpdateError error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(m_data);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_data);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_data));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const UpdateError& error() const& {
        assert(!ok());
        return std::get<1>(m_data);
    }
    UpdateError&& error() && {
        assert(!ok());
        return std::get<1>(std::move(m_data));
    }

private:
    std::variant<T, UpdateError> m_data;
};

/// A failure of the given kind.
inline UpdateError fail(ErrorKind kind, std::string message) {
    return UpdateError{kind, std::move(message)};
}

/// Success of a Result<Unit>.
inline Result<Unit> success() {
    return Unit{};
}

} // namespace swapkeeper
