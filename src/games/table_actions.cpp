// The member's own requests of a table session: game actions, ending the game, leaving the seat.
#include "games/client_id.h"
#include "games/json_access.h"
#include "games/table_session.h"
#include "sdk/requests/games_requests.h"

#include <spdlog/spdlog.h>

namespace sonvela::games {

namespace {

using json = nlohmann::json;

std::string refusalText(const Error& error) {
    return error.status != 0 ? error.message : std::string(kUnreachableTable);
}

} // namespace

// Each call makes a new client id, so this runs once per action and a resend reuses the finished
// body. The sequence number is the one held when the action was submitted.
json TableSession::actionRequestBody(json action) const {
    return json{{"action", std::move(action)}, {"based_on_seq", m_state.seq}, {"client_id", newClientId()}};
}

void TableSession::submit(json action) {
    if (m_busy || !m_opened)
        return;
    // Shared with tableWide: while one request is pending, further actions and table requests are
    // dropped, not queued.
    m_busy = true;
    send(actionRequestBody(std::move(action)), false);
}

void TableSession::send(json body, bool retried) {
    // Built before the body is moved into the callback, which keeps it for a possible resend.
    auto request = sdk::gameActionRequest(m_tableId, body);
    m_requests.call(std::move(request), m_token,
                    [this, body = std::move(body), retried](Result<json> result) mutable {
                        onSent(std::move(result), std::move(body), retried);
                    });
}

void TableSession::onSent(Result<json> result, json body, bool retried) {
    if (!result) {
        const Error& error = result.error();
        // No answer at all: the same body again, so the server can tell the resend by its client id.
        if (error.status == 0 && !retried) {
            // m_busy stays set across the resend, so no other request can slip in between. The
            // true flag limits this to one resend.
            send(std::move(body), true);
            return;
        }
        m_busy = false;
        spdlog::info("game: {} refused {} ({} {})", m_tableId, stringAt(body["action"], "type"), error.status,
                     error.code);
        refused.emit(refusalText(error));
        read();
        return;
    }
    m_busy = false;
    apply(readUpdate(payloadData(result.value())));
}

void TableSession::end(std::function<void()> done) {
    tableWide(sdk::endGameRequest(m_tableId), std::move(done));
}

void TableSession::leaveSeat() {
    tableWide(sdk::leaveSeatRequest(m_tableId), {});
}

// Unlike submit, this needs no opened table, does not resend after an unanswered request and does
// not read the table again after a refusal.
void TableSession::tableWide(sdk::Request request, std::function<void()> done) {
    if (m_busy)
        return;
    m_busy = true;
    m_requests.call(std::move(request), m_token, [this, done = std::move(done)](Result<json> result) mutable {
        onTableWide(std::move(result), std::move(done));
    });
}

void TableSession::onTableWide(Result<json> result, std::function<void()> done) {
    m_busy = false;
    if (!result) {
        refused.emit(refusalText(result.error()));
        return;
    }
    apply(readUpdate(payloadData(result.value())));
    // Runs only on success and after the new state is applied. leaveSeat passes an empty function,
    // which would throw if called.
    if (done)
        done();
}

} // namespace sonvela::games
