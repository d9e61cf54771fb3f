// The JSON reader and writer: any bytes either fail cleanly or give a value whose compact and pretty forms read
// back as the same value.
#include "Base/JSONValue.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlen;
    const auto parsed = JSONValue::parse(fuzz::bytesOf(data, size));
    if (!parsed) {
        return 0;
    }
    for (const QByteArray& text : {parsed->compact(), parsed->pretty()}) {
        const auto again = JSONValue::parse(text);
        fuzz::require(again.has_value() && *again == *parsed);
    }
    return 0;
}
