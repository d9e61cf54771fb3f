#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace vorlen {

// A small XML tree for the hand-off timelines: elements with attributes in the order given, child elements and
// text. Writing escapes & < > " and drops the characters XML 1.0 forbids (control characters other than tab,
// line feed and carriage return, unpaired surrogates, U+FFFE and U+FFFF), so names and captions typed by the user
// can never make a document unreadable.
// Thread: a plain value.
class XmlElement {
public:
    explicit XmlElement(QString name, std::vector<std::pair<QString, QString>> attributes = {});

    // An element holding only `text`.
    static XmlElement text(QString name, QString text);

    // Adds a child and returns it, so callers can fill it in place.
    XmlElement& add(XmlElement child);
    XmlElement& addText(const QString& name, const QString& text);
    void setAttribute(const QString& name, const QString& value);

    const QString& name() const { return name_; }
    const std::vector<XmlElement>& children() const { return children_; }

    // The whole document: the XML declaration (version 1.0, UTF-8), `<!DOCTYPE docType>`, then this element
    // indented by four spaces per level, empty elements closed in place, ending with a line break.
    QByteArray document(const QString& docType) const;

    // `text` without the characters XML 1.0 forbids.
    static QString cleaned(const QString& text);
    // A number in the C locale with at most `digits` decimals, trailing zeros and point dropped, "-0" as "0".
    static QString number(double value, int digits);
    // The absolute file URL of a local path, every byte outside the unreserved set percent-encoded.
    static QString fileURL(const QString& absolutePath);

private:
    void write(QByteArray& into, int depth) const;

    QString name_;
    std::vector<std::pair<QString, QString>> attributes_;
    std::vector<XmlElement> children_;
    QString text_;
    bool hasText_ = false;
};

} // namespace vorlen
