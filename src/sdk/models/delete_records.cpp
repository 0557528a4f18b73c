/*
 * Converts the body of an account deletion, the answers to deletes and the deleted-entity record
 * to and from JSON.
 */
#include "sdk/models/delete_records.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(DeleteAccountRequest, pin)

SONVELA_JSON_DEFINE(Deleted, deleted)

SONVELA_JSON_DEFINE(DeletedResponse, data, success)

SONVELA_JSON_DEFINE(DeleteResult, deleted_at)

SONVELA_JSON_DEFINE(DeletedEntity, entity, id, reason)

SONVELA_JSON_DEFINE(DeleteResultResponse, data, success)

} // namespace sonvela::sdk::models
