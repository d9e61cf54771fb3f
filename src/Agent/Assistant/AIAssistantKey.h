#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorlen::AIAssistantKey {

// The key test of the language-model settings: one GET of the service's model list ("<base URL>/models", the
// base URL stripped of leading and trailing "/" and " "), with the key as a bearer token when it is not empty,
// through the chat client's own network path (12-second inactivity limit, no redirects followed). Never throws:
// nothing when the service answered 2xx, else the sentence for the person: "Enter a valid base URL." (no request
// sent), the network layer's sentence, "The server rejected the API key (HTTP 401)." for 401 and 403, or "The
// server answered HTTP <code>." A key is never sent in the clear to another computer: a non-empty key with an
// http address whose host is not this computer's loopback is refused without a request.
// Thread: main thread (the client's network manager lives there).
QCoro::Task<std::optional<QString>> test(QString baseURL, QString key);

} // namespace vorlen::AIAssistantKey
