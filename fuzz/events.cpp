// events.json: any bytes fail cleanly or decode to events that are written and read back unchanged; the
// modifier-hold scan runs over whatever keys decode.
#include "Core/Bundle/RecordedEvents.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    const auto events = RecordingEvents::decode(fuzz::bytesOf(data, size));
    if (!events) {
        return 0;
    }
    for (const char* key : {"control", "command", "fn", "option"}) {
        (void)RecordingEvents::modifierHolds(events->keys, QString::fromLatin1(key), 0.25);
    }
    for (const KeyEvent& key : events->keys) {
        (void)key.label();
    }
    const auto encoded = events->encode();
    fuzz::require(encoded.has_value());
    const auto again = RecordingEvents::decode(*encoded);
    fuzz::require(again.has_value() && *again == *events);
    return 0;
}
