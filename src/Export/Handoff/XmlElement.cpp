/*
 * Stores an XML tree by value and writes it out as indented UTF-8 text. Callers build the tree
 * with add() and addText(); document() then puts the declaration and doctype in front and write()
 * descends through the children. Escaping happens during writing, so the tree holds the raw text
 * and callers must not escape it themselves. Element and attribute names are written unescaped and
 * must already be valid XML names.
 */
#include "Export/Handoff/XmlElement.h"

#include <QUrl>

#include <charconv>
#include <cmath>

namespace vorlen {

namespace {

// The character ranges XML 1.0 permits. The gap from 0xD800 to 0xDFFF shuts out surrogates, so
// pairs must be combined before they are tested.
bool isAllowed(char32_t code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// A cheap test that lets ordinary text skip the character-by-character pass. It may say yes too
// often, as for valid characters from U+E000 up, which costs only time; a missed character would
// reach the output unescaped.
bool needsWork(const QString& text)
{
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < 0x20 || unit == '&' || unit == '<' || unit == '>' || unit == '"' || unit >= 0xD800) {
            return true;
        }
    }
    return false;
}

void appendEscaped(QByteArray& into, const QString& text, bool isAttribute)
{
    if (!needsWork(text)) {
        into.append(text.toUtf8());
        return;
    }
    QString escaped;
    escaped.reserve(text.size());
    // Forbidden characters are removed before escaping, so the references added below are not
    // themselves filtered.
    for (const QChar character : XmlElement::cleaned(text)) {
        switch (character.unicode()) {
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        case '"':
            // Attribute values are written between double quotes, so a quote would end one early.
            // In text it is harmless.
            escaped += isAttribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        // Kept as characters, attribute values would lose them to whitespace normalisation.
        case '\n':
            escaped += isAttribute ? QLatin1String("&#10;") : QLatin1String("\n");
            break;
        case '\r':
            // Escaped in text as well, because XML parsers turn a bare carriage return into a line
            // feed.
            escaped += QLatin1String("&#13;");
            break;
        case '\t':
            escaped += isAttribute ? QLatin1String("&#9;") : QLatin1String("\t");
            break;
        default:
            escaped += character;
        }
    }
    into.append(escaped.toUtf8());
}

} // namespace

XmlElement::XmlElement(QString name, std::vector<std::pair<QString, QString>> attributes)
    : name_(std::move(name)), attributes_(std::move(attributes))
{
}

XmlElement XmlElement::text(QString name, QString text)
{
    XmlElement element(std::move(name));
    element.text_ = std::move(text);
    element.hasText_ = true;
    return element;
}

// The returned reference points into a vector and can dangle once this element gets another child,
// so finish one child before adding the next.
XmlElement& XmlElement::add(XmlElement child)
{
    children_.push_back(std::move(child));
    return children_.back();
}

XmlElement& XmlElement::addText(const QString& name, const QString& text)
{
    return add(XmlElement::text(name, text));
}

// Replaces the value in place if the name exists, keeping the attribute order, and appends it
// otherwise.
void XmlElement::setAttribute(const QString& name, const QString& value)
{
    for (auto& attribute : attributes_) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    attributes_.emplace_back(name, value);
}

QByteArray XmlElement::document(const QString& docType) const
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE " + docType.toUtf8() + ">\n";
    write(out, 0);
    return out;
}

void XmlElement::write(QByteArray& into, int depth) const
{
    const QByteArray name = name_.toUtf8();
    into.append(qsizetype(depth) * 4, ' ').append('<').append(name);
    for (const auto& [key, value] : attributes_) {
        into.append(' ').append(key.toUtf8()).append("=\"");
        appendEscaped(into, value, true);
        into.append('"');
    }
    // Text that isn't empty takes precedence: children of such an element are not written. Empty
    // text falls through and closes in place. No line breaks or indentation go around the text, as
    // they would become part of it.
    if (hasText_ && !text_.isEmpty()) {
        into.append('>');
        appendEscaped(into, text_, false);
        into.append("</").append(name).append(">\n");
        return;
    }
    if (children_.empty()) {
        into.append("/>\n");
        return;
    }
    into.append(">\n");
    for (const XmlElement& child : children_) {
        child.write(into, depth + 1);
    }
    into.append(qsizetype(depth) * 4, ' ').append("</").append(name).append(">\n");
}

QString XmlElement::cleaned(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        // A valid surrogate pair is one character, so both halves are kept or dropped together and
        // the second is skipped. A half on its own is dropped further down.
        if (character.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(character, text.at(i + 1));
            if (isAllowed(code)) {
                out += character;
                out += text.at(i + 1);
            }
            ++i;
            continue;
        }
        if (character.isSurrogate() || !isAllowed(character.unicode())) {
            continue;
        }
        out += character;
    }
    return out;
}

QString XmlElement::number(double value, int digits)
{
    // Infinity and NaN have no usable decimal form, so they become 0.
    if (!std::isfinite(value)) {
        return QStringLiteral("0");
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Zeros are trimmed only behind a point: 1.50000 becomes 1.5 and 2.00000 becomes 2, but 100
    // written with no decimals keeps its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    // A tiny negative such as -0.000001 at five digits prints as -0.00000 and is trimmed to -0.
    if (text == QLatin1String("-0")) {
        return QStringLiteral("0");
    }
    return text;
}

QString XmlElement::fileURL(const QString& absolutePath)
{
    // Stricter than QUrl: sub-delimiters such as & ' ; are encoded too, which every reader decodes alike.
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(absolutePath, "/"));
}

} // namespace vorlen
