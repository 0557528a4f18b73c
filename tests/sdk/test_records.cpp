#include "sdk/test_records.h"

namespace fields_test {

SONVELA_JSON_DEFINE(Inner, name, count, note)
SONVELA_JSON_DEFINE(Everything, text, opt_text, number, opt_number, real, opt_real, flag, opt_flag, raw,
                    inner, opt_inner, records, texts, numbers, opt_texts, counts, settings, zones, links)

} // namespace fields_test
