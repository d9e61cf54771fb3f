#include "Base/PayloadCase.h"

namespace vorlen {

const char* payloadCaseName(const DecodeNode& node, std::initializer_list<const char*> caseNames)
{
    const JSONValue::Object& members = node.object();
    const char* found = nullptr;
    int count = 0;
    for (const char* name : caseNames) {
        if (members.count(QString::fromUtf8(name)) != 0) {
            found = name;
            ++count;
        }
    }
    if (count != 1) {
        node.fail(QStringLiteral("Invalid number of keys found, expected one"));
    }
    return found;
}

JSONValue emptyPayload()
{
    return JSONValue(JSONValue::Object{});
}

} // namespace vorlen
