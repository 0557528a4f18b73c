/*
 * Builds the Error values that screens show, both fixed ones for local failures and ones read from
 * a server's answer. networkError is the entry point for a failed call: it sorts transport
 * failures by their code and hands an answer that did arrive to httpError. httpError starts from a
 * generic text and replaces its parts only with what the body really holds; validation errors are
 * joined into sentences by appendSentence and sentenceOf. mayHaveGoneThrough and
 * serviceUnreachable later compare the same code strings, so a code changed in one place must
 * change in the others.
 */
#include "api/api_errors.h"

#include "core/json_depth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace sonvela::api {

namespace {

// The error body is read in the order the server wrote it: the first field named wins the details.
using OrderedJson = nlohmann::ordered_json;

// The cast comes first because toupper is undefined for a negative char, which is what a UTF-8
// byte can be.
char asciiUpper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Takes one message per field: ["Too short", "Not valid"] gives "Too short". An empty array, a
// first item that is no string, or a value that is no array gives an empty text, which the caller
// skips.
std::string firstFieldMessage(const OrderedJson& value) {
    if (value.is_array() && !value.empty() && value.front().is_string())
        return value.front().get<std::string>();
    return {};
}

// Form errors come first, then one sentence per field in body order. Either argument may be null
// or of another type and is then ignored.
void applyValidationErrors(Error& error, const OrderedJson& fieldErrors, const OrderedJson& formErrors) {
    std::string composed;
    if (formErrors.is_array()) {
        for (const auto& item : formErrors)
            if (item.is_string() && !item.get_ref<const std::string&>().empty())
                appendSentence(composed, item.get<std::string>());
    }
    if (fieldErrors.is_object()) {
        for (const auto& [field, messages] : fieldErrors.items()) {
            const std::string message = firstFieldMessage(messages);
            if (message.empty())
                continue;
            // Only a field with a usable message gets here, so details names the first field that
            // the composed text mentions.
            if (error.details.empty())
                error.details = field;
            const std::string label = fieldLabel(field);
            // The label is added only when the message lacks it in any letter case. For
            // display_name, "is required" becomes "Display name: is required.", while "Display
            // name is required" only gains its full stop.
            const bool labelled = asciiLower(message).find(asciiLower(label)) != std::string::npos;
            appendSentence(composed, labelled ? message : label + ": " + message);
        }
    }
    // With nothing composed, the message that httpError already chose stays.
    if (!composed.empty())
        error.message = std::move(composed);
}

// Returns a reference into the object or to the fallback and copies nothing, so both must outlive
// the use of the result.
const OrderedJson& memberOr(const OrderedJson& object, const char* key, const OrderedJson& fallback) {
    const auto it = object.find(key);
    return it == object.end() ? fallback : *it;
}

} // namespace

Error stoppingError() {
    return Error{0, "stopping", "Sonvela is closing", {}};
}

Error methodError(const std::string& method) {
    return Error{0, "method", "Unsupported method " + method, {}};
}

Error timeoutError() {
    return Error{0, "timeout", "The service didn't answer in time", {}};
}

Error connectionLostError() {
    return Error{0, "connection_lost", "You're offline or the server can't be reached", {}};
}

bool mayHaveGoneThrough(const Error& error) {
    if (error.code == "timeout" || error.code == "connection_lost")
        return true;
    // A gateway answers these for a service that may have acted behind it.
    return error.status == 502 || error.status == 503 || error.status == 504;
}

// Unlike mayHaveGoneThrough, this includes "network" and each 5xx status, because repeating a read
// changes nothing on the server.
bool serviceUnreachable(const Error& error) {
    return error.code == "network" || error.code == "timeout" || error.code == "connection_lost" ||
           (error.status >= 500 && error.status <= 599);
}

Error networkError(const Result<http::HttpResponse>& response) {
    // Out of time is not offline: the service may have taken the request and be slow to answer it.
    if (!response && response.error().code == "timeout")
        return timeoutError();
    if (!response && response.error().code == "connection_lost")
        return connectionLostError();
    // Other transport codes, "tls" for instance, end here as "network", and the transport's own
    // details are not carried over.
    if (!response)
        return Error{0, "network", "You're offline or the server can't be reached", {}};
    return httpError(response.value().status, response.value().body);
}

Error httpError(int status, const std::string& body) {
    const std::string number = std::to_string(status);
    // The status stays in the Error even when the body supplies another code, which lets
    // mayHaveGoneThrough recognise a 502 whatever its body says.
    Error error{status, "http_" + number, "Something went wrong (" + number + ")", {}};
    if (!jsonDepthWithin(body))
        return error;
    // The last argument turns exceptions off, so text that is not JSON, such as a gateway's HTML
    // page, comes back discarded and the generic error is returned.
    const OrderedJson parsed = OrderedJson::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return error;

    const auto errorObject = parsed.find("error");
    if (errorObject != parsed.end() && errorObject->is_object()) {
        const OrderedJson& e = *errorObject;
        if (const auto code = e.find("code"); code != e.end() && code->is_string())
            error.code = code->get<std::string>();
        if (const auto message = e.find("message"); message != e.end() && message->is_string())
            error.message = message->get<std::string>();
        if (error.code == "VALIDATION_ERROR") {
            static const OrderedJson null;
            // An object under "details" takes precedence over "validation". With fieldErrors
            // {"email": ["Invalid"]} the result has details "email" and message "Email: Invalid."
            if (const auto details = e.find("details"); details != e.end() && details->is_object())
                applyValidationErrors(error, memberOr(*details, "fieldErrors", null),
                                      memberOr(*details, "formErrors", null));
            else if (const auto validation = e.find("validation"); validation != e.end())
                applyValidationErrors(error, *validation, null);
        }
        return error;
    }
    // Reached only when the body has no "error" object; the code then stays "http_" plus the
    // status.
    if (const auto message = parsed.find("message"); message != parsed.end() && message->is_string())
        error.message = message->get<std::string>();
    return error;
}

std::string sentenceOf(std::string text) {
    if (text.size() > 2) {
        std::string plain;
        plain.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            // Near the end of the text compare sees fewer than three characters and simply doesn't
            // match. "file(s) missing" leaves this loop as "files missing" and the function as
            // "Files missing."
            if (text.compare(i, 3, "(s)") == 0) {
                plain.push_back('s');
                i += 3;
            } else {
                plain.push_back(text[i++]);
            }
        }
        text = std::move(plain);
    }
    if (text.empty())
        return text;
    text.front() = asciiUpper(text.front());
    const char last = text.back();
    if (last != '.' && last != '?' && last != '!')
        text.push_back('.');
    return text;
}

std::string fieldLabel(const std::string& name) {
    std::string label = name;
    std::replace(label.begin(), label.end(), '_', ' ');
    if (!label.empty())
        label.front() = asciiUpper(label.front());
    return label;
}

void appendSentence(std::string& composed, const std::string& text) {
    // Returning before the space is added keeps an empty text from leaving a stray blank between
    // sentences.
    if (text.empty())
        return;
    if (!composed.empty())
        composed.push_back(' ');
    composed += sentenceOf(text);
}

} // namespace sonvela::api
