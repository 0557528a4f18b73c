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
/// {0, "connection_lost", "You're offline or the server can't be reached"}: the connection failed
/// after the request had gone out (no answer, part of one, a reset), so the service may have acted.
Error connectionLostError();
/// Whether a change asked for may have been made although the call failed: it went out and its
/// answer was lost (out of time, a connection dropped after sending, a gateway's 502, 503 or 504
/// whatever its body). Look before saying it failed. A failure before anything was sent (refused,
/// no such host, TLS) is plainly not sent.
bool mayHaveGoneThrough(const Error& error);
/// Whether the service could not be reached or could not answer just now (no connection, a dropped
/// one, out of time, a 5xx): the same read may well work a little later.
bool serviceUnreachable(const Error& error);

/// A transport failure that ran out of time is "timeout", one after the request went out
/// "connection_lost", any other "network" whatever came with it; otherwise what httpError makes of
/// the answer.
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
