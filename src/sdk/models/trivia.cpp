/*
 * Defines the JSON conversion of quiz questions, from the flag counts up to a whole page inside
 * its response. A nested record is converted by its own functions, so reading one page response
 * draws on four of these definitions.
 */
#include "sdk/models/trivia.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(TriviaQuestionFlags, ambiguous, offensive, other, outdated, wrong_answer)

SONVELA_JSON_DEFINE(TriviaQuestion, category, correct, created_at, difficulty, flags, id, incorrect, license,
                    question, reference, reference_quote, reviewed_at, source, status, times_asked,
                    times_correct)

SONVELA_JSON_DEFINE(TriviaQuestionResponse, data, success)

SONVELA_JSON_DEFINE(TriviaQuestionsPage, has_more, items, next_cursor)

SONVELA_JSON_DEFINE(TriviaQuestionsResponse, data, success)

SONVELA_JSON_DEFINE(TriviaQuestionUpdateRequest, category, correct, difficulty, incorrect, question, status)

} // namespace sonvela::sdk::models
