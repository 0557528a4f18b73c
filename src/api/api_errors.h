#pragma once
// The errors of a failed REST exchange: a transport failure or the service's own error body,
// turned into a machine code and a sentence a screen can show and speak unchanged.

#include "api/http/http_transport.h"
#include "core/result.h"

#include <string>

namespace sonvela::api {

/// {0, "stopping", …}: the program is closing.
Error stoppingError();
/// {0, "method", "Unsupported method <method>"}.
Error methodError(const std::string& method);

/// {0, "timeout", "The service didn't answer in time"}: the exchange ran out of time.
Error timeoutError();
/// Whether a change asked for may have been made although the call failed: it ran out of time, so
/// the service may have acted and only its answer is missing. Look before saying it failed.
bool mayHaveGoneThrough(const Error& error);

/// A transport failure that ran out of time is "timeout", any other "network" whatever came with it;
/// otherwise what httpError makes of the answer.
Error networkError(const Result<http::HttpResponse>& response);
/// Reads the service's error body (members in body order) into an Error for this status.
Error httpError(int status, const std::string& body);

/// "(s)" becomes "s" (texts longer than two bytes), the first letter upper case, a "." unless the
/// text ends with ".", "?" or "!".
std::string sentenceOf(std::string text);
/// "display_name" becomes "Display name".
std::string fieldLabel(const std::string& name);
/// Adds the text as a sentence, after one space when something is already there.
void appendSentence(std::string& composed, const std::string& text);

} // namespace sonvela::api
