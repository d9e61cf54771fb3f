#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorlen {

// The update feed document: a JSON object with the newest version ("1.4.2"), the address of its download and,
// optionally, release notes. Other keys are ignored.
// Thread: a plain value.
struct UpdateFeed {
    QString version;
    QString url;
    std::optional<QString> notes;
    bool operator==(const UpdateFeed&) const = default;

    // Fails (Error::Code::decoding, saying what is wrong) for text that is no JSON object, an object without
    // "version" or "url", or one whose "version", "url" or "notes" is not a string ("notes": null counts as none).
    static Result<UpdateFeed> decode(const QByteArray& json);
};

} // namespace vorlen
