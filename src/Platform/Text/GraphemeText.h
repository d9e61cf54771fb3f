#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// A text seen as user-perceived characters (extended grapheme clusters): the positions that secret finding
// counts in, and the conversion between them and UTF-16 offsets.
// Thread: a plain value.
class GraphemeText {
public:
    GraphemeText() = default;
    explicit GraphemeText(QString text);

    const QString& text() const { return text_; }
    // Number of characters.
    qsizetype size() const { return static_cast<qsizetype>(starts_.size()) - 1; }
    bool isEmpty() const { return size() == 0; }
    // Character `index` (0 ≤ index < size()) as its UTF-16 units.
    QString at(qsizetype index) const;
    // First Unicode scalar of character `index`.
    char32_t firstScalar(qsizetype index) const;
    // True when character `index` is one scalar.
    bool isSingleScalar(qsizetype index) const;
    // Characters [from, to) as text.
    QString mid(qsizetype from, qsizetype to) const;
    // UTF-16 offset where character `index` starts (size() gives the text's length).
    qsizetype utf16Offset(qsizetype index) const { return starts_[static_cast<size_t>(index)]; }
    // The character positions covering UTF-16 span [start, end): a bound inside a character is moved outwards,
    // so a span never loses part of what it covered. Nothing for a span outside the text or reversed.
    std::optional<std::pair<qsizetype, qsizetype>> characterRange(qsizetype start, qsizetype end) const;

private:
    QString text_;
    std::vector<qsizetype> starts_{0}; // UTF-16 start of every character, then the text's length
};

// Unicode character properties of one scalar, as ICU 72 defines them.
namespace UnicodeChars {
bool isWhiteSpace(char32_t c);   // White_Space
bool isAlphabetic(char32_t c);   // Alphabetic
bool hasNumericType(char32_t c); // Numeric_Type decimal, digit or numeric
// The numeric value when it is a whole number.
std::optional<long long> wholeNumberValue(char32_t c);
bool isUppercase(char32_t c); // Uppercase
bool isLowercase(char32_t c); // Lowercase
// General category L, M or N.
bool isLetterMarkOrNumber(char32_t c);
// Horizontal white space: space separators and the tab.
bool isHorizontalSpace(char32_t c);
QString upper(const QString& text);
QString lower(const QString& text);
} // namespace UnicodeChars

} // namespace vorlen
