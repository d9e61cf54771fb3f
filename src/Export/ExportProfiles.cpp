#include "Export/ExportProfiles.h"

#include "Core/Settings/PrefsStore.h"

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

const QString kProfilesKey = QStringLiteral("settings.export.profiles");
const QString kUnreadableKey = QStringLiteral("settings.export.profiles.unreadable");

// One stored entry: the profile when it decodes, and always the JSON it came from.
struct StoredEntry {
    std::optional<ExportProfile> profile;
    JSONValue raw;
};

// The stored value: its entries when it is an array; `unreadable` holds any other stored value.
struct StoredList {
    std::vector<StoredEntry> entries;
    std::optional<JSONValue> unreadable;
};

StoredList readStored()
{
    StoredList list;
    const std::optional<JSONValue> value = PrefsStore::standard().object(kProfilesKey);
    if (!value || value->isNull()) {
        return list;
    }
    const JSONValue::Array* array = value->arrayValue();
    if (!array) {
        list.unreadable = *value;
        return list;
    }
    for (const JSONValue& element : *array) {
        StoredEntry entry{std::nullopt, element};
        auto decoded = decodeDocument<ExportProfile>(element);
        if (decoded.has_value()) {
            entry.profile = std::move(decoded.value());
        }
        list.entries.push_back(std::move(entry));
    }
    return list;
}

Result<void> writeStored(const StoredList& list)
{
    JSONValue::Array array;
    array.reserve(list.entries.size());
    for (const StoredEntry& entry : list.entries) {
        if (entry.profile) {
            auto encoded = encodeDocument(*entry.profile);
            if (!encoded.has_value()) {
                return encoded.error();
            }
            array.push_back(std::move(encoded.value()));
        } else {
            array.push_back(entry.raw);
        }
    }
    std::vector<PrefsStore::Change> changes;
    if (list.unreadable) {
        changes.emplace_back(kUnreadableKey, *list.unreadable);
    }
    changes.emplace_back(kProfilesKey, JSONValue(std::move(array)));
    return PrefsStore::standard().apply(changes);
}

// The entry's name in lower case: the decoded one, else a "name" text in the raw JSON.
std::optional<QString> lowerName(const StoredEntry& entry)
{
    if (entry.profile) {
        return entry.profile->name.toLower();
    }
    if (const JSONValue* name = entry.raw["name"]) {
        if (const auto text = name->stringValue()) {
            return text->toLower();
        }
    }
    return std::nullopt;
}

void removeNamed(StoredList& list, const QString& name)
{
    const QString lower = name.toLower();
    std::erase_if(list.entries, [&](const StoredEntry& entry) { return lowerName(entry) == lower; });
}

QString trimmedNumber(double value, int fractionDigits)
{
    QString text = QString::number(value, 'f', fractionDigits);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

std::int64_t wholeBytes(double bytes)
{
    constexpr double kLargest = 9.2e18;
    if (!(bytes > -kLargest)) {
        return bytes < 0 ? std::int64_t(-kLargest) : 0;
    }
    return bytes < kLargest ? std::int64_t(bytes) : std::int64_t(kLargest);
}

} // namespace

ExportProfile ExportProfile::make(QString name, ExportFormat format, ExportQuality quality, ExportResolution resolution,
                                  double frameRate, std::int64_t audioBitrate, ExportColor color,
                                  std::optional<std::int64_t> videoBitrate, std::optional<double> maxBytes,
                                  bool needs16x9, std::optional<QString> note)
{
    return ExportProfile{
        std::move(name), rawValue(format), rawValue(quality), rawValue(resolution), frameRate, audioBitrate, color,
        videoBitrate,    maxBytes,         needs16x9,         std::move(note)};
}

ExportProfile ExportProfile::from(QString name, const ExportOptions& options)
{
    return make(std::move(name), options.format, options.quality, options.resolution, options.frameRate,
                options.audioBitrate, options.color, options.videoBitrate);
}

const std::vector<ExportProfile>& ExportProfile::builtIn()
{
    static const std::vector<ExportProfile> profiles{
        make(QStringLiteral("YouTube"), ExportFormat::mp4H264, ExportQuality::best, ExportResolution::p2160, 60, 256000,
             ExportColor::rec709),
        make(QStringLiteral("Social"), ExportFormat::mp4H264, ExportQuality::social, ExportResolution::p1080, 30,
             256000, ExportColor::rec709),
        make(QStringLiteral("Web"), ExportFormat::mp4HEVC, ExportQuality::web, ExportResolution::p1080, 30, 256000,
             ExportColor::rec709),
        make(QStringLiteral("Draft"), ExportFormat::mp4H264, ExportQuality::draft, ExportResolution::p720, 30, 256000,
             ExportColor::srgb),
    };
    return profiles;
}

const std::vector<ExportProfile>& ExportProfile::coursePlatforms()
{
    const auto course = [](const char* name, std::optional<std::int64_t> videoBitrate, double maxBytes,
                           const char* note) {
        return make(QString::fromUtf8(name), ExportFormat::mp4H264, ExportQuality::best, ExportResolution::p1080, 30,
                    256000, ExportColor::rec709, videoBitrate, maxBytes, true, QString::fromUtf8(note));
    };
    static const std::vector<ExportProfile> profiles{
        course("Udemy", std::nullopt, 4000000000.0,
               "1080p 16:9 \u00B7 30 fps \u00B7 H.264 + AAC 256 kbps stereo \u00B7 Rec. 709 \u00B7 files under 4 GB"),
        course("Coursera", std::nullopt, 2000000000.0,
               "1080p 16:9 \u00B7 30 fps \u00B7 H.264 + AAC \u00B7 Rec. 709 \u00B7 files up to 2 GB"),
        course("Skillshare", 5000000, 2000000000.0,
               "1080p 16:9 \u00B7 30 fps \u00B7 H.264 at 5 Mbps + AAC \u00B7 Rec. 709 \u00B7 files up to 2 GB"),
    };
    return profiles;
}

std::vector<ExportProfile> ExportProfile::saved()
{
    std::vector<ExportProfile> profiles;
    for (StoredEntry& entry : readStored().entries) {
        if (entry.profile) {
            profiles.push_back(std::move(*entry.profile));
        }
    }
    return profiles;
}

Result<void> ExportProfile::setSaved(const std::vector<ExportProfile>& profiles)
{
    StoredList list = readStored();
    std::erase_if(list.entries, [](const StoredEntry& entry) { return entry.profile.has_value(); });
    std::vector<StoredEntry> entries;
    entries.reserve(profiles.size() + list.entries.size());
    for (const ExportProfile& profile : profiles) {
        entries.push_back(StoredEntry{profile, JSONValue()});
    }
    for (StoredEntry& kept : list.entries) {
        entries.push_back(std::move(kept));
    }
    list.entries = std::move(entries);
    return writeStored(list);
}

std::vector<ExportProfile> ExportProfile::all()
{
    std::vector<ExportProfile> profiles = builtIn();
    profiles.insert(profiles.end(), coursePlatforms().begin(), coursePlatforms().end());
    for (ExportProfile& profile : saved()) {
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

std::optional<ExportProfile> ExportProfile::named(const QString& name)
{
    const QString lower = name.toLower();
    for (const auto* list : {&builtIn(), &coursePlatforms()}) {
        for (const ExportProfile& profile : *list) {
            if (profile.name.toLower() == lower) {
                return profile;
            }
        }
    }
    for (ExportProfile& profile : saved()) {
        if (profile.name.toLower() == lower) {
            return std::move(profile);
        }
    }
    return std::nullopt;
}

Result<void> ExportProfile::save(const ExportProfile& profile)
{
    StoredList list = readStored();
    removeNamed(list, profile.name);
    list.entries.push_back(StoredEntry{profile, JSONValue()});
    return writeStored(list);
}

Result<void> ExportProfile::deleteNamed(const QString& name)
{
    StoredList list = readStored();
    removeNamed(list, name);
    return writeStored(list);
}

void ExportProfile::apply(ExportOptions& options) const
{
    options.kind = ExportKind::video;
    if (const auto value = fromRawValue<ExportFormat>(format)) {
        options.format = *value;
    }
    if (const auto value = fromRawValue<ExportQuality>(quality)) {
        options.quality = *value;
    }
    if (const auto value = fromRawValue<ExportResolution>(resolution)) {
        options.resolution = *value;
    }
    options.frameRate = frameRate;
    options.audioBitrate = audioBitrate;
    options.color = color;
    options.videoBitrate = videoBitrate;
}

bool ExportProfile::matches(const ExportOptions& options) const
{
    return rawValue(options.format) == format && rawValue(options.quality) == quality &&
           rawValue(options.resolution) == resolution && options.frameRate == frameRate &&
           options.audioBitrate == audioBitrate && options.color == color && options.videoBitrate == videoBitrate;
}

QStringList ExportProfile::warnings(double estimatedBytes, const QSizeF& canvas) const
{
    QStringList messages;
    if (maxBytes && estimatedBytes > *maxBytes) {
        messages.append(
            QStringLiteral("About %1 \u2014 %2 accepts files up to %3. Split the lesson, or export at a "
                           "lower quality.")
                .arg(byteCountText(wholeBytes(estimatedBytes)), name, byteCountText(wholeBytes(*maxBytes))));
    }
    if (needs16x9 && canvas.height() > 0 && std::abs(canvas.width() / canvas.height() - 16.0 / 9.0) > 0.02) {
        messages.append(
            QStringLiteral("%1 wants 16:9 landscape video \u2014 set the canvas to 16:9 (YouTube / Desktop).")
                .arg(name));
    }
    return messages;
}

JSONValue ExportProfile::toJSON() const
{
    return EncodeObject()
        .set("name", name)
        .set("format", format)
        .set("quality", quality)
        .set("resolution", resolution)
        .set("frameRate", frameRate)
        .set("audioBitrate", audioBitrate)
        .set("color", color)
        .setOptional("videoBitrate", videoBitrate)
        .setOptional("maxBytes", maxBytes)
        .set("needs16x9", needs16x9)
        .setOptional("note", note)
        .done();
}

ExportProfile ExportProfile::fromJSON(const DecodeNode& node)
{
    ExportProfile profile;
    profile.name = node.get<QString>("name");
    profile.format = node.get<QString>("format");
    profile.quality = node.get<QString>("quality");
    profile.resolution = node.get<QString>("resolution");
    profile.frameRate = node.get<double>("frameRate");
    profile.audioBitrate = node.get<std::int64_t>("audioBitrate");
    profile.color = node.get<ExportColor>("color");
    profile.videoBitrate = node.getOptional<std::int64_t>("videoBitrate");
    profile.maxBytes = node.getOptional<double>("maxBytes");
    profile.needs16x9 = node.get<bool>("needs16x9");
    profile.note = node.getOptional<QString>("note");
    return profile;
}

ExportOptions ExportOptions::preset(const QString& name)
{
    ExportOptions options;
    if (const auto profile = ExportProfile::named(name)) {
        profile->apply(options);
    }
    return options;
}

QString byteCountText(std::int64_t bytes)
{
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // Magnitude as a double: exact enough for display, and -INT64_MIN would overflow.
    const double magnitude = std::abs(double(bytes));
    if (magnitude < 1000) {
        return sign + (magnitude == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(qint64(magnitude)));
    }
    struct Unit {
        const char* name;
        double size;
        int fractionDigits;
    };
    static constexpr Unit kUnits[] = {
        {"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}, {"PB", 1e15, 2}, {"EB", 1e18, 2},
    };
    constexpr int kUnitCount = int(std::size(kUnits));
    int index = 0;
    while (index + 1 < kUnitCount && magnitude >= kUnits[index + 1].size) {
        ++index;
    }
    // A value that rounds up to 1000 of its unit reads as 1 of the next ("999.96 MB" is "1 GB").
    double scaled = magnitude / kUnits[index].size;
    const double factor = std::pow(10.0, kUnits[index].fractionDigits);
    if (index + 1 < kUnitCount && std::round(scaled * factor) / factor >= 1000) {
        ++index;
        scaled = magnitude / kUnits[index].size;
    }
    return sign + trimmedNumber(scaled, kUnits[index].fractionDigits) + QLatin1Char(' ') +
           QLatin1String(kUnits[index].name);
}

} // namespace vorlen
