/*
 * Defines the JSON conversions of a transcript, from the single timed word up to the response that
 * wraps it.
 */
#include "sdk/models/voxlet_transcript.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

SONVELA_JSON_DEFINE(TranscriptWord, start, w)

SONVELA_JSON_DEFINE(Transcript, detected_class, duration_seconds, language, skip_reason, speech_ratio, status,
                    text, text_display, transcribed_at, words)

SONVELA_JSON_DEFINE(TranscriptResponse, data, success)

} // namespace sonvela::sdk::models
