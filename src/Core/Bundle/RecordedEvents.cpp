/*
 * Reads and writes a recording's cursor samples, clicks and key events as JSON, and derives key
 * labels and modifier hold ranges from them. A file passes through readBounded() into
 * EventsReader, which cuts the bytes into pieces; each list element is parsed, decoded by its
 * type's fromJSON() and handed to BoundedList, which filters, caps and finally sorts. Decoding
 * problems travel as DecodingError exceptions up to RecordingEvents::decode(), which turns them
 * into a Result. Writing goes the other way without a tree: EventsWriter appends text to one
 * buffer, and save() hands the finished buffer to AtomicFile. The toJSON() and fromJSON() members
 * cover the same data for callers that hold a JSON tree.
 */
#include "Core/Bundle/RecordedEvents.h"

#include "Core/Input/KeyCombo.h"
#include "Platform/Process/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace vorlen {

namespace {

// Size of the buffer readBounded() fills per read: 1,048,576 bytes.
constexpr qint64 kReadChunkBytes = 1 << 20;

// Reads the mask as a signed number, the type KeyEvent::toJSON() stores, and refuses negative
// ones: the cast below would turn -1 into a mask with all 64 bits set.
std::uint64_t decodeModifiers(const DecodeNode& node)
{
    const DecodeNode member = node.required("modifiers");
    const auto bits = member.as<std::int64_t>();
    if (bits < 0) {
        member.fail(QStringLiteral("expected an unsigned integer"));
    }
    return static_cast<std::uint64_t>(bits);
}

// Collects one list while reading: drops entries at unusable times and keeps at most the cap, so a hostile file
// cannot make the list grow past it.
template <class T> class BoundedList {
public:
    // Keeps references only, so the vector and the limits must outlive this object. Clearing first
    // means a repeated member starts from an empty list instead of adding to the earlier one.
    BoundedList(std::vector<T>& into, const EventsReadLimits& limits) : into_(into), limits_(limits) { into_.clear(); }
    void add(T&& value)
    {
        // Zero and the maximum itself are usable. A NaN must not get in, because finish() sorts by
        // time and NaN has no place in that order. An unusable entry is skipped silently; it does
        // not fail the file.
        const bool isUsableTime = std::isfinite(value.t) && value.t >= 0 && value.t <= limits_.maxRecordingSeconds;
        // The cap counts entries in file order, before sorting: with a cap of 2, the times 5, 1, 0
        // leave 5 and 1, which finish() turns into 1, 5.
        if (isUsableTime && into_.size() < limits_.maxEntriesPerList) {
            into_.push_back(std::move(value));
        }
    }
    // Call once after the last add(); until then the entries stand in file order.
    void finish()
    {
        // Stable, so entries with equal times keep their file order, for instance a press and a
        // release stored with the same time.
        std::stable_sort(into_.begin(), into_.end(), [](const T& a, const T& b) { return a.t < b.t; });
        into_.shrink_to_fit();
    }

private:
    std::vector<T>& into_;
    const EventsReadLimits& limits_;
};

// The counterpart of EventsReader::readList() for a tree that is already parsed. It applies the
// default limits, and the first element that does not decode ends it with an exception.
template <class T> std::vector<T> decodeList(const DecodeNode& node, const char* key)
{
    std::vector<T> values;
    const EventsReadLimits limits;
    BoundedList<T> list(values, limits);
    for (const DecodeNode& element : node.required(key).elements()) {
        list.add(T::fromJSON(element));
    }
    list.finish();
    return values;
}

// ---- Reading a file piecewise ----
// A tree of the whole file would take many times its size, so the file is cut into its top-level members and
// list elements, each parsed on its own by the one JSON reader, which checks the grammar of every piece.

class EventsReader {
public:
    // Holds a pointer into the caller's bytes and a reference to the limits, so both must stay
    // alive and unchanged until read() returns.
    EventsReader(const QByteArray& utf8, const EventsReadLimits& limits)
        : data_(utf8.constData()), size_(utf8.size()), limits_(limits)
    {
    }

    // Walks the outer object by hand and leaves each value to readMember() or parsePiece().
    // Problems are ranked: bad JSON throws at once, a missing list is reported after the last byte
    // has been checked, and a list with wrong contents comes last.
    RecordingEvents read()
    {
        RecordingEvents events;
        bool hasCursor = false;
        bool hasClicks = false;
        bool hasKeys = false;
        std::optional<DecodingError> cursorProblem;
        std::optional<DecodingError> clicksProblem;
        std::optional<DecodingError> keysProblem;
        // The same rules as the JSON reader's: an optional byte order mark first, a repeated key keeps its last
        // value.
        if (size_ >= 3 && std::memcmp(data_, kByteOrderMark, 3) == 0) {
            position_ = 3;
        }
        skipWhitespace();
        if (!consume('{')) {
            failAt(QString(), QStringLiteral("expected an object"));
        }
        skipWhitespace();
        if (!consume('}')) {
            while (true) {
                skipWhitespace();
                // After a comma the loop comes back here and needs a quote, so a trailing comma as
                // in {"cursor":[],} is a syntax error.
                const QString key = readKey();
                skipWhitespace();
                if (!consume(':')) {
                    syntaxError();
                }
                skipWhitespace();
                if (key == QLatin1String("cursor")) {
                    readMember(key, events.cursor, cursorProblem);
                    hasCursor = true;
                } else if (key == QLatin1String("clicks")) {
                    readMember(key, events.clicks, clicksProblem);
                    hasClicks = true;
                } else if (key == QLatin1String("keys")) {
                    readMember(key, events.keys, keysProblem);
                    hasKeys = true;
                } else {
                    // A member with another name is parsed for its grammar and then dropped, so
                    // bad JSON inside it still fails the file.
                    parsePiece(valueEnd());
                }
                skipWhitespace();
                if (consume('}')) {
                    break;
                }
                if (!consume(',')) {
                    syntaxError();
                }
            }
        }
        skipWhitespace();
        // Only whitespace may follow the closing brace.
        if (position_ != size_) {
            syntaxError();
        }
        // The flags are also set for a list that was there but did not decode, so such a list
        // reports its own problem below and not "key not found". A missing "keys" is reported
        // ahead of a bad "cursor".
        requirePresent(hasCursor, "cursor");
        requirePresent(hasClicks, "clicks");
        requirePresent(hasKeys, "keys");
        // In the order a decoder of the whole tree meets them.
        for (const std::optional<DecodingError>* problem : {&cursorProblem, &clicksProblem, &keysProblem}) {
            if (*problem) {
                throw **problem;
            }
        }
        return events;
    }

private:
    static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

    // One of the three lists. A value that is valid JSON but not a valid list fails the file only if no later
    // member of the same name replaces it; bad JSON fails it at once.
    template <class T> void readMember(const QString& key, std::vector<T>& into, std::optional<DecodingError>& problem)
    {
        const qsizetype start = position_;
        try {
            readList(key, into);
            // A good later value wipes the problem of an earlier one: {"clicks":5,"clicks":[]}
            // together with the other two lists is accepted.
            problem.reset();
        } catch (const DecodingError& error) {
            // The failure may have left position_ in the middle of the list. Going back and
            // parsing the value as a whole either throws out of this handler, when the JSON itself
            // is bad, or leaves position_ just after the value so that read() can go on.
            position_ = start;
            parsePiece(valueEnd());
            // Drops the entries that were added before the failing element.
            into.clear();
            problem = error;
        }
    }

    template <class T> void readList(const QString& key, std::vector<T>& into)
    {
        if (!consume('[')) {
            // Parsing before complaining moves past the value and lets bad JSON show up as such,
            // ahead of the wrong type.
            parsePiece(valueEnd());
            failAt(key, QStringLiteral("expected an array"));
        }
        BoundedList<T> list(into, limits_);
        skipWhitespace();
        if (!consume(']')) {
            for (qsizetype index = 0;; ++index) {
                skipWhitespace();
                // Only this element's tree is alive at a time. In [1,] the piece after the comma
                // is empty, because valueEnd() stops at the bracket, and parsePiece() refuses it.
                const JSONValue element = parsePiece(valueEnd());
                // The index counts elements as they stand in the file, dropped ones included, so a
                // path like "clicks[3]" points to the right place.
                list.add(T::fromJSON(DecodeNode(element, QStringLiteral("%1[%2]").arg(key).arg(index))));
                skipWhitespace();
                if (consume(']')) {
                    break;
                }
                if (!consume(',')) {
                    syntaxError();
                }
            }
        }
        list.finish();
    }

    QString readKey()
    {
        if (position_ >= size_ || data_[position_] != '"') {
            syntaxError();
        }
        const auto key = parsePiece(valueEnd()).stringValue();
        Q_ASSERT(key);
        return key.value_or(QString());
    }

    // Parses data_[position_, end) as one JSON value and moves past it.
    JSONValue parsePiece(qsizetype end)
    {
        // Covers both failures of valueEnd(): -1 for a missing or unterminated value, and
        // position_ itself when a delimiter stands where a value should begin.
        if (end <= position_) {
            syntaxError();
        }
        // The JSON reader skips a byte order mark at the start of what it is given; here that is mid-file.
        if (end - position_ >= 3 && std::memcmp(data_ + position_, kByteOrderMark, 3) == 0) {
            syntaxError();
        }
        // fromRawData() wraps the piece without copying it.
        auto value = JSONValue::parse(QByteArray::fromRawData(data_ + position_, end - position_));
        if (!value) {
            throw DecodingError{QString(), QStringLiteral("invalid JSON in the value starting at byte %1 (%2)")
                                               .arg(position_)
                                               .arg(value.error().message)};
        }
        // Moved only on success, so the message above names the byte where the bad value starts.
        position_ = end;
        return std::move(value).value();
    }

    // Where the value starting at position_ ends: after its closing bracket or quote, or before the delimiter
    // that ends a number or literal. Only brackets and strings are tracked; the JSON reader checks the rest.
    qsizetype valueEnd() const
    {
        if (position_ >= size_) {
            return -1;
        }
        const char first = data_[position_];
        if (first == '"') {
            return stringEnd(position_);
        }
        if (first == '{' || first == '[') {
            // Both kinds of bracket share one counter, so [1} is cut out as one piece and left for
            // the JSON reader to refuse. For {"a":[1,2]} the depth runs 1, 2, 1, 0 and the result
            // is 11, the index after the last brace.
            qsizetype depth = 0;
            for (qsizetype i = position_; i < size_; ++i) {
                const char c = data_[i];
                if (c == '"') {
                    // Strings are skipped whole, because brackets inside them must not count.
                    i = stringEnd(i);
                    if (i < 0) {
                        return -1;
                    }
                    // stringEnd() gives the index after the quote; stepping back lets the loop's
                    // own increment land there.
                    --i;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return i + 1;
                }
            }
            return -1;
        }
        qsizetype i = position_;
        // For "12.5," this stops at index 4, the comma. When the first character is already a
        // delimiter the result is position_, an empty piece.
        while (i < size_ && !isDelimiter(data_[i])) {
            ++i;
        }
        return i;
    }

    // The index after the closing quote of the string whose opening quote is at `start`, or -1.
    qsizetype stringEnd(qsizetype start) const
    {
        for (qsizetype i = start + 1; i < size_; ++i) {
            if (data_[i] == '\\') {
                ++i;
            } else if (data_[i] == '"') {
                return i + 1;
            }
        }
        return -1;
    }

    static bool isDelimiter(char c)
    {
        return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    void skipWhitespace()
    {
        while (position_ < size_) {
            const char c = data_[position_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++position_;
        }
    }

    // Moves on only when the character matches; at the end of the data it returns false, so
    // callers need no bounds check of their own.
    bool consume(char expected)
    {
        if (position_ < size_ && data_[position_] == expected) {
            ++position_;
            return true;
        }
        return false;
    }

    [[noreturn]] void syntaxError() const
    {
        throw DecodingError{QString(), QStringLiteral("invalid JSON at byte %1").arg(position_)};
    }

    [[noreturn]] static void failAt(const QString& path, const QString& problem) { throw DecodingError{path, problem}; }

    static void requirePresent(bool present, const char* key)
    {
        if (!present) {
            failAt(QString::fromLatin1(key), QStringLiteral("key not found"));
        }
    }

    const char* data_;
    qsizetype size_;
    const EventsReadLimits& limits_;
    // Index of the next unread byte. It moves forward only, except where readMember() goes back to
    // parse a value again.
    qsizetype position_ = 0;
};

// ---- Writing ----

class EventsWriter {
public:
    // Appends to the caller's buffer, which must outlive the writer. When write() returns false
    // the buffer holds half a document and has to be dropped, as RecordingEvents::encode() does.
    explicit EventsWriter(QByteArray& into) : out_(into) {}

    // False, with `failedPath` set, on the first non-finite number.
    bool write(const RecordingEvents& events)
    {
        out_.append("{\"cursor\":[");
        for (std::size_t i = 0; i < events.cursor.size(); ++i) {
            const CursorSample& sample = events.cursor[i];
            // A function and not a string, so the path is built only for the number that fails and
            // not for each sample.
            const auto path = [i](const char* key) { return QStringLiteral("cursor[%1].%2").arg(i).arg(key); };
            separate(i);
            if (!number("{\"t\":", sample.t, path, "t") || !number(",\"x\":", sample.x, path, "x") ||
                !number(",\"y\":", sample.y, path, "y")) {
                return false;
            }
            // An absent shape is left out altogether, which CursorSample::fromJSON() reads back as
            // absent.
            if (sample.shape) {
                out_.append(",\"shape\":");
                JSONValue::quote(*sample.shape, out_);
            }
            out_.append('}');
        }
        out_.append("],\"clicks\":[");
        for (std::size_t i = 0; i < events.clicks.size(); ++i) {
            const ClickEvent& click = events.clicks[i];
            const auto path = [i](const char* key) { return QStringLiteral("clicks[%1].%2").arg(i).arg(key); };
            separate(i);
            if (!number("{\"t\":", click.t, path, "t") || !number(",\"x\":", click.x, path, "x") ||
                !number(",\"y\":", click.y, path, "y")) {
                return false;
            }
            integer(",\"button\":", click.button);
            boolean(",\"isDown\":", click.isDown);
            out_.append('}');
        }
        out_.append("],\"keys\":[");
        for (std::size_t i = 0; i < events.keys.size(); ++i) {
            const KeyEvent& key = events.keys[i];
            const auto path = [i](const char* name) { return QStringLiteral("keys[%1].%2").arg(i).arg(name); };
            separate(i);
            if (!number("{\"t\":", key.t, path, "t")) {
                return false;
            }
            integer(",\"keyCode\":", key.keyCode);
            out_.append(",\"characters\":");
            JSONValue::quote(key.characters, out_);
            integer(",\"modifiers\":", key.modifiers);
            boolean(",\"isDown\":", key.isDown);
            out_.append('}');
        }
        out_.append("]}");
        return true;
    }

    // Path of the offending number, such as "cursor[3].x"; empty as long as write() has not
    // failed.
    QString failedPath;

private:
    void separate(std::size_t index)
    {
        if (index > 0) {
            out_.append(',');
        }
    }

    // Checks before appending, since JSON has no notation for NaN or infinity. The prefix carries
    // the punctuation and the quoted key, the first one in an object with its opening brace.
    template <class PathOfKey> bool number(const char* prefix, double value, const PathOfKey& path, const char* key)
    {
        if (!std::isfinite(value)) {
            failedPath = path(key);
            return false;
        }
        out_.append(prefix);
        JSONValue(value).write(out_, false);
        return true;
    }

    template <class Integer> void integer(const char* prefix, Integer value)
    {
        // A 64-bit integer needs at most 20 characters, sign included, so to_chars() cannot run
        // out of room. It writes no terminating zero, hence the explicit length below.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(prefix);
        out_.append(buffer, result.ptr - buffer);
    }

    void boolean(const char* prefix, bool value)
    {
        out_.append(prefix);
        out_.append(value ? "true" : "false");
    }

    QByteArray& out_;
};

// Reads a whole regular file of at most maxBytes bytes; a file of exactly that size is accepted. A
// missing file gives notFound and all other failures give io, so callers can tell the two apart.
Result<QByteArray> readBounded(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return Error::make(Error::Code::notFound, QStringLiteral("The events file %1 does not exist.").arg(path));
    }
    if (!info.isFile()) {
        return Error::make(Error::Code::io, QStringLiteral("The events file %1 is not a regular file.").arg(path));
    }
    if (info.size() > maxBytes) {
        return Error::make(Error::Code::io, QStringLiteral("The events file %1 is too large.").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::make(Error::Code::io, QStringLiteral("The events file %1 cannot be read.").arg(path),
                           file.errorString());
    }
    // The size checked above may have changed since; read in chunks up to the limit.
    QByteArray bytes;
    bytes.reserve(std::min(info.size(), maxBytes));
    QByteArray chunk(kReadChunkBytes, Qt::Uninitialized);
    while (true) {
        const qint64 count = file.read(chunk.data(), chunk.size());
        if (count < 0) {
            return Error::make(Error::Code::io, QStringLiteral("The events file %1 cannot be read.").arg(path),
                               file.errorString());
        }
        if (count == 0) {
            break;
        }
        // Tested before appending, so the buffer never holds more than maxBytes even when the file
        // grows while it is read.
        if (bytes.size() + count > maxBytes) {
            return Error::make(Error::Code::io, QStringLiteral("The events file %1 is too large.").arg(path));
        }
        bytes.append(chunk.constData(), count);
    }
    return bytes;
}

// "Enter" and the like, by key code; empty for keys that show their text.
QString fixedKeyName(std::int64_t keyCode)
{
    switch (keyCode) {
    case 36:
    case 76:
        return QStringLiteral("Enter");
    case 48:
        return QStringLiteral("Tab");
    case 49:
        return QStringLiteral("Space");
    case 51:
        return QStringLiteral("Backspace");
    case 53:
        return QStringLiteral("Esc");
    case 115:
        return QStringLiteral("Home");
    case 116:
        return QStringLiteral("PgUp");
    case 117:
        return QStringLiteral("Delete");
    case 119:
        return QStringLiteral("End");
    case 121:
        return QStringLiteral("PgDn");
    // The arrows are one character long, unlike the names above. isNamedKey() relies on that
    // difference.
    case 123:
        return QStringLiteral("←");
    case 124:
        return QStringLiteral("→");
    case 125:
        return QStringLiteral("↓");
    case 126:
        return QStringLiteral("↑");
    default:
        return QString();
    }
}

// Control and format characters have no visible shape of their own, so displayName() strips them
// from both ends of a key's text.
bool isControlOrFormat(char32_t codePoint)
{
    const auto category = QChar::category(codePoint);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// The code point ending just before `end`, and its length in UTF-16 units.
std::pair<char32_t, qsizetype> codePointBefore(const QString& text, qsizetype end)
{
    // `end` must be at least 1. An unpaired surrogate comes back as it is with length 1, and since
    // it is neither control nor format it stops the trimming.
    const QChar low = text.at(end - 1);
    if (low.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
        return {QChar::surrogateToUcs4(text.at(end - 2), low), 2};
    }
    return {low.unicode(), 1};
}

// `start` must be inside the text. A surrogate pair gives its combined code point and length 2, so
// the caller steps over both halves.
std::pair<char32_t, qsizetype> codePointAt(const QString& text, qsizetype start)
{
    const QChar high = text.at(start);
    if (high.isHighSurrogate() && start + 1 < text.size() && text.at(start + 1).isLowSurrogate()) {
        return {QChar::surrogateToUcs4(high, text.at(start + 1)), 2};
    }
    return {high.unicode(), 1};
}

} // namespace

// ---- Elements ----

JSONValue CursorSample::toJSON() const
{
    return EncodeObject().set("t", t).set("x", x).set("y", y).setOptional("shape", shape).done();
}

// Throws DecodingError when a required member is missing or has the wrong type. The range of the
// time is not checked here; BoundedList does that.
CursorSample CursorSample::fromJSON(const DecodeNode& node)
{
    CursorSample sample;
    sample.t = node.get<double>("t");
    sample.x = node.get<double>("x");
    sample.y = node.get<double>("y");
    sample.shape = node.getOptional<QString>("shape");
    return sample;
}

JSONValue ClickEvent::toJSON() const
{
    return EncodeObject().set("t", t).set("x", x).set("y", y).set("button", button).set("isDown", isDown).done();
}

ClickEvent ClickEvent::fromJSON(const DecodeNode& node)
{
    ClickEvent click;
    click.t = node.get<double>("t");
    click.x = node.get<double>("x");
    click.y = node.get<double>("y");
    click.button = node.get<std::int64_t>("button");
    click.isDown = node.get<bool>("isDown");
    return click;
}

// Joins the held modifiers and the key's name with a plus sign: held text "Ctrl" and characters
// "s" give "Ctrl+S". Without modifiers the name stands alone.
QString KeyEvent::label() const
{
    // The stored bits are the shortcut bits, so the words are the ones shortcuts show.
    const QString held = KeyCombo{QString(), modifiers}.display();
    const QString name = displayName(keyCode, characters);
    return held.isEmpty() ? name : held + QLatin1Char('+') + name;
}

// True only for names longer than one character: "Tab" counts, while an arrow (one character) and
// a code without a fixed name (empty) do not.
bool KeyEvent::isNamedKey(std::int64_t keyCode)
{
    return fixedKeyName(keyCode).size() > 1;
}

// functionMask is not among the tested bits, so a key held with fn alone gives false.
bool KeyEvent::hasCommandLikeModifier() const
{
    return (modifiers & (controlMask | optionMask | commandMask)) != 0;
}

// A fixed name wins over the recorded characters. Otherwise the text is trimmed at both ends,
// keeping control characters in the middle, and upper-cased, which can lengthen it: "ß" becomes
// "SS".
QString KeyEvent::displayName(std::int64_t keyCode, const QString& characters)
{
    if (QString fixed = fixedKeyName(keyCode); !fixed.isEmpty()) {
        return fixed;
    }
    qsizetype start = 0;
    qsizetype end = characters.size();
    while (start < end) {
        const auto [codePoint, length] = codePointAt(characters, start);
        if (!isControlOrFormat(codePoint)) {
            break;
        }
        start += length;
    }
    while (end > start) {
        const auto [codePoint, length] = codePointBefore(characters, end);
        if (!isControlOrFormat(codePoint)) {
            break;
        }
        end -= length;
    }
    // Nothing visible is left, or there was no text at all; the code itself becomes the label, for
    // instance "#200".
    if (start == end) {
        return QStringLiteral("#%1").arg(keyCode);
    }
    return characters.mid(start, end - start).toUpper();
}

JSONValue KeyEvent::toJSON() const
{
    return EncodeObject()
        .set("t", t)
        .set("keyCode", keyCode)
        .set("characters", characters)
        .set("modifiers", static_cast<std::int64_t>(modifiers))
        .set("isDown", isDown)
        .done();
}

KeyEvent KeyEvent::fromJSON(const DecodeNode& node)
{
    KeyEvent key;
    key.t = node.get<double>("t");
    key.keyCode = node.get<std::int64_t>("keyCode");
    key.characters = node.get<QString>("characters");
    key.modifiers = decodeModifiers(node);
    key.isDown = node.get<bool>("isDown");
    return key;
}

// ---- The record ----

RecordingEvents RecordingEvents::load(const QString& path)
{
    // Any failure becomes an empty record, so a caller cannot tell a missing file from a damaged
    // one here; read() keeps the error.
    auto events = read(path);
    return events ? std::move(events).value() : RecordingEvents();
}

Result<RecordingEvents> RecordingEvents::read(const QString& path, const EventsReadLimits& limits)
{
    const auto bytes = readBounded(path, limits.maxFileBytes);
    // Passed on unchanged, because readBounded() has already put the path into the message. Errors
    // of decode() know no path and get it added below.
    if (!bytes) {
        return bytes.error();
    }
    auto events = decode(*bytes, limits);
    if (!events) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("The events file %1 cannot be read: %2").arg(path, events.error().message));
    }
    return events;
}

Result<RecordingEvents> RecordingEvents::decode(const QByteArray& utf8, const EventsReadLimits& limits)
{
    // Repeats the size limit for callers that bring their own bytes instead of coming through
    // read().
    if (utf8.size() > limits.maxFileBytes) {
        return Error::make(Error::Code::decoding, QStringLiteral("The events data is too large."));
    }
    // The boundary between exceptions and Results: the reader reports by throwing DecodingError,
    // and only that type is caught here.
    try {
        return EventsReader(utf8, limits).read();
    } catch (const DecodingError& error) {
        return Error::make(Error::Code::decoding, error.sentence());
    }
}

// Writes the entries in the order they are stored, without the sorting, time check or cap that
// reading applies.
Result<QByteArray> RecordingEvents::encode() const
{
    QByteArray bytes;
    // A rough guess that spares repeated growth; the buffer still grows when it is too small. A
    // thousand cursor samples alone reserve 56,032 bytes.
    bytes.reserve(qsizetype(cursor.size() * 56 + clicks.size() * 72 + keys.size() * 80 + 32));
    EventsWriter writer(bytes);
    if (!writer.write(*this)) {
        return Error::make(
            Error::Code::encoding,
            QStringLiteral("The number at %1 is not finite and cannot be written.").arg(writer.failedPath));
    }
    return bytes;
}

Result<void> RecordingEvents::save(const QString& path) const
{
    // Encoding comes first, so a number that cannot be written fails before the file at `path` is
    // touched.
    const auto bytes = encode();
    if (!bytes) {
        return bytes.error();
    }
    return AtomicFile::write(path, *bytes);
}

std::vector<RecordingSecondsRange> RecordingEvents::modifierHolds(const std::vector<KeyEvent>& events,
                                                                  const QString& key, double minimumSeconds)
{
    // Option is also the fallback for every name not matched below.
    std::uint64_t bit = KeyEvent::optionMask;
    if (key == QLatin1String("control")) {
        bit = KeyEvent::controlMask;
    } else if (key == QLatin1String("command")) {
        bit = KeyEvent::commandMask;
    } else if (key == QLatin1String("fn")) {
        bit = KeyEvent::functionMask;
    }

    // Pointers into `events`, so the caller's list is neither copied nor reordered.
    std::vector<const KeyEvent*> sorted;
    sorted.reserve(events.size());
    for (const KeyEvent& event : events) {
        // A NaN time would break the ordering the sort needs.
        if (event.isModifierKey() && !std::isnan(event.t)) {
            sorted.push_back(&event);
        }
    }
    // Events with equal times keep their recorded order, which decides whether a hold opens or
    // closes last.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KeyEvent* a, const KeyEvent* b) { return a->t < b->t; });

    std::vector<RecordingSecondsRange> holds;
    std::optional<double> openedAt;
    for (const KeyEvent* event : sorted) {
        // The mask tells press from release. Further events with the bit still set, such as a
        // second modifier going down, do not restart the hold.
        if (event->modifiers & bit) {
            if (!openedAt) {
                openedAt = event->t;
            }
            continue;
        }
        if (openedAt) {
            // Too short a hold is dropped: 1.0 to 1.3 with a minimum of 0.5 adds no range.
            if (event->t - *openedAt >= minimumSeconds) {
                // openedAt + minimum can round past the release although the difference passed the test.
                holds.push_back({std::min(*openedAt + minimumSeconds, event->t), event->t});
            }
            // Reset whether or not a range was added, so the next press opens a new hold.
            openedAt.reset();
        }
    }
    return holds;
}

// 1.23456 becomes 12345.6, rounds to 12346 and gives 1.2346. Halves round away from zero.
double RecordingEvents::roundedToFourDecimals(double value)
{
    return std::round(value * 10000) / 10000;
}

JSONValue RecordingEvents::toJSON() const
{
    return EncodeObject().set("cursor", cursor).set("clicks", clicks).set("keys", keys).done();
}

// Decodes the lists in a fixed order and throws at the first bad one; EventsReader::read() reports
// its stored problems in the same order.
RecordingEvents RecordingEvents::fromJSON(const DecodeNode& node)
{
    node.object();
    RecordingEvents events;
    events.cursor = decodeList<CursorSample>(node, "cursor");
    events.clicks = decodeList<ClickEvent>(node, "clicks");
    events.keys = decodeList<KeyEvent>(node, "keys");
    return events;
}

} // namespace vorlen
