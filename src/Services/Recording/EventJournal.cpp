#include "Services/Recording/EventJournal.h"

#include "Base/JSONValue.h"
#include "Services/Recording/TakeInputFile.h"

#include <QByteArray>

#include <cstdint>
#include <utility>

namespace vorlen {

namespace {

void appendRect(JSONValue::Array& line, const QRectF& rect)
{
    line.insert(line.end(), {rect.x(), rect.y(), rect.width(), rect.height()});
}

void writeLine(const JSONValue::Array& line, QByteArray& into)
{
    JSONValue(line).write(into, false);
    into.append('\n');
}

QByteArray encode(const EventNormalizer::RawEvents& events)
{
    QByteArray bytes;
    for (const EventNormalizer::RawCursor& sample : events.cursor) {
        JSONValue::Array line{"c", sample.t, sample.point.x(), sample.point.y()};
        appendRect(line, sample.rect);
        if (sample.shape) {
            line.emplace_back(*sample.shape);
        }
        writeLine(line, bytes);
    }
    for (const EventNormalizer::RawClick& click : events.clicks) {
        JSONValue::Array line{"b", click.t, click.point.x(), click.point.y()};
        appendRect(line, click.rect);
        line.insert(line.end(), {click.button, click.isDown});
        writeLine(line, bytes);
    }
    for (const EventNormalizer::RawKey& key : events.keys) {
        writeLine({"k", key.t, key.keyCode, key.characters, std::int64_t(key.modifiers), key.isDown}, bytes);
    }
    for (const auto& [pressed, released] : events.zoomHolds) {
        writeLine({"z", pressed, released}, bytes);
    }
    for (const EventNormalizer::RawSecureField& field : events.secureFields) {
        JSONValue::Array line{"p", field.t};
        appendRect(line, field.frame);
        appendRect(line, field.rect);
        writeLine(line, bytes);
    }
    return bytes;
}

template <class T> void appendCopies(std::vector<T>& into, const std::vector<T>& from)
{
    into.insert(into.end(), from.begin(), from.end());
}

void appendCopies(EventNormalizer::RawEvents& into, const EventNormalizer::RawEvents& from)
{
    appendCopies(into.cursor, from.cursor);
    appendCopies(into.clicks, from.clicks);
    appendCopies(into.keys, from.keys);
    appendCopies(into.zoomHolds, from.zoomHolds);
    appendCopies(into.secureFields, from.secureFields);
}

// One line's fields, read by position; any that is missing or of another kind makes the line unreadable.
class Line {
public:
    explicit Line(const JSONValue::Array& values) : values_(values) {}

    std::size_t size() const { return values_.size(); }
    double number(std::size_t index)
    {
        const std::optional<double> value = index < values_.size() ? values_[index].doubleValue() : std::nullopt;
        isValid_ = isValid_ && value.has_value();
        return value.value_or(0);
    }
    std::int64_t integer(std::size_t index)
    {
        const std::optional<std::int64_t> value = index < values_.size() ? values_[index].intValue() : std::nullopt;
        isValid_ = isValid_ && value.has_value();
        return value.value_or(0);
    }
    QString text(std::size_t index)
    {
        const std::optional<QString> value = index < values_.size() ? values_[index].stringValue() : std::nullopt;
        isValid_ = isValid_ && value.has_value();
        return value.value_or(QString());
    }
    bool flag(std::size_t index)
    {
        const std::optional<bool> value = index < values_.size() ? values_[index].boolValue() : std::nullopt;
        isValid_ = isValid_ && value.has_value();
        return value.value_or(false);
    }
    QRectF rect(std::size_t index)
    {
        return QRectF(number(index), number(index + 1), number(index + 2), number(index + 3));
    }
    bool isValid() const { return isValid_; }

private:
    const JSONValue::Array& values_;
    bool isValid_ = true;
};

// Adds the record of one line to `events`; a line that is no record adds nothing.
void decodeLine(const QByteArray& text, EventNormalizer::RawEvents& events)
{
    const Result<JSONValue> parsed = JSONValue::parse(text);
    const JSONValue::Array* values = parsed ? parsed->arrayValue() : nullptr;
    if (values == nullptr || values->empty()) {
        return;
    }
    Line line(*values);
    const QString kind = line.text(0);
    if (kind == QLatin1String("c") && (line.size() == 8 || line.size() == 9)) {
        EventNormalizer::RawCursor sample{line.number(1), QPointF(line.number(2), line.number(3)), line.rect(4),
                                          std::nullopt};
        if (line.size() == 9) {
            sample.shape = line.text(8);
        }
        if (line.isValid()) {
            events.cursor.push_back(std::move(sample));
        }
    } else if (kind == QLatin1String("b") && line.size() == 10) {
        const EventNormalizer::RawClick click{line.number(1), QPointF(line.number(2), line.number(3)), line.rect(4),
                                              line.integer(8), line.flag(9)};
        if (line.isValid()) {
            events.clicks.push_back(click);
        }
    } else if (kind == QLatin1String("k") && line.size() == 6) {
        EventNormalizer::RawKey key{line.number(1), line.integer(2), line.text(3), std::uint64_t(line.integer(4)),
                                    line.flag(5)};
        if (line.isValid()) {
            events.keys.push_back(std::move(key));
        }
    } else if (kind == QLatin1String("z") && line.size() == 3) {
        const std::pair<double, double> hold{line.number(1), line.number(2)};
        if (line.isValid()) {
            events.zoomHolds.push_back(hold);
        }
    } else if (kind == QLatin1String("p") && line.size() == 10) {
        const EventNormalizer::RawSecureField field{line.number(1), line.rect(2), line.rect(6)};
        if (line.isValid()) {
            events.secureFields.push_back(field);
        }
    }
}

} // namespace

EventJournal::EventJournal(QString path) : path_(std::move(path)) {}

void EventJournal::add(const EventNormalizer::RawEvents& events)
{
    const std::scoped_lock lock(mutex_);
    appendCopies(held_, events);
}

Result<void> EventJournal::flush()
{
    const std::scoped_lock lock(mutex_);
    if (held_ == EventNormalizer::RawEvents{}) {
        return {};
    }
    if (!file_) {
        Result<AppendOnlyFile> opened = AppendOnlyFile::open(path_);
        if (!opened) {
            return opened.error();
        }
        file_.emplace(std::move(*opened));
    }
    if (Result<void> appended = file_->append(encode(held_)); !appended) {
        return appended;
    }
    held_ = {};
    return {};
}

Result<EventNormalizer::RawEvents> EventJournal::contents() const
{
    const std::scoped_lock lock(mutex_);
    EventNormalizer::RawEvents events;
    Result<EventNormalizer::RawEvents> written = read(path_);
    if (written) {
        events = std::move(*written);
    } else if (written.error().code != Error::Code::notFound) {
        return written.error();
    }
    appendCopies(events, held_);
    return events;
}

Result<EventNormalizer::RawEvents> EventJournal::read(const QString& path)
{
    const Result<QByteArray> read = TakeInputFile::readBytes(path);
    if (!read) {
        return read.error();
    }
    const QByteArray& bytes = *read;
    EventNormalizer::RawEvents events;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            // Cut off as its writer died: never a whole record.
            break;
        }
        decodeLine(bytes.sliced(start, end - start), events);
        start = end + 1;
    }
    return events;
}

} // namespace vorlen
