// Feeds arbitrary bytes to the reader of saved crash reports, as the next start reads a report an
// earlier run left: every item header and event, with the module paths cut. What it scrubs must
// read again as an envelope.
#include "report/envelope_text.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto scrubbed = sonvela::report::scrubEnvelopeIfWellFormed(text);
    if (scrubbed && !sonvela::report::scrubEnvelopeIfWellFormed(*scrubbed))
        __builtin_trap();
    (void)sonvela::report::scrubEnvelope(text);
    return 0;
}
