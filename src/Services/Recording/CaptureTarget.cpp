#include "Services/Recording/CaptureTarget.h"

#include <array>
#include <utility>

namespace vorlen {

namespace {

constexpr std::array<std::pair<CaptureTarget::Kind, const char*>, 4> kKindNames{{
    {CaptureTarget::Kind::display, "display"},
    {CaptureTarget::Kind::window, "window"},
    {CaptureTarget::Kind::area, "area"},
    {CaptureTarget::Kind::device, "device"},
}};

} // namespace

QString CaptureTarget::rawValue(Kind kind)
{
    for (const auto& [candidate, name] : kKindNames) {
        if (candidate == kind) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

std::optional<CaptureTarget::Kind> CaptureTarget::kindFromRaw(const QString& text)
{
    for (const auto& [kind, name] : kKindNames) {
        if (text == QLatin1String(name)) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace vorlen
