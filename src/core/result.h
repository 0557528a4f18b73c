#pragma once
// Failures travel as values: every asynchronous outcome is a Result holding a value or an Error.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace sonvela {

/// A failure told as data: HTTP status (0 when none), machine code, a sentence for the user, details.
struct Error {
    std::int32_t status = 0;
    std::string code;
    std::string message;
    std::string details;
};

/// The value of an operation that succeeds without data.
struct Unit {};

/// Either a value of T or an Error.
template <typename T> class Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }

    Error& error() & { return std::get<1>(m_v); }
    const Error& error() const& { return std::get<1>(m_v); }
    Error&& error() && { return std::get<1>(std::move(m_v)); }

private:
    std::variant<T, Error> m_v;
};

template <typename T> struct IsResult : std::false_type {};
template <typename T> struct IsResult<Result<T>> : std::true_type {};
/// True when T is some Result<U>.
template <typename T> inline constexpr bool isResult = IsResult<std::decay_t<T>>::value;

/// The error that stands for an internal failure (a task that threw); the details keep the cause.
inline Error internalError(std::string details) {
    return Error{0, "internal", "Something went wrong. Please try again.", std::move(details)};
}

namespace sdk {
/// The payload of API calls whose successful answer carries nothing the client needs.
struct Empty {};
} // namespace sdk

} // namespace sonvela
