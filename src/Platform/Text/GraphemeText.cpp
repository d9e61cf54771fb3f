/*
 * Cuts a text once, at construction, into a sorted table of UTF-16 boundaries; later lookups index
 * that table or search it by halves. The table has one entry more than there are characters, so
 * character i ends where i + 1 starts, the last one included. The functions on single scalars ask
 * ICU's property data and share no state with the class.
 */
#include "Platform/Text/GraphemeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vorlen {

namespace {

// Creating a break iterator loads rules; one prototype is cloned per use (clones are cheap and not shared).
std::unique_ptr<icu::BreakIterator> characterIterator()
{
    static std::once_flag once;
    static std::unique_ptr<icu::BreakIterator> prototype;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        prototype.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed creation is not retried: the flag is spent, so every later text takes the
        // constructor's fallback.
        if (U_FAILURE(status)) {
            prototype.reset();
        }
    });
    if (!prototype) {
        return nullptr;
    }
    return std::unique_ptr<icu::BreakIterator>(prototype->clone());
}

} // namespace

GraphemeText::GraphemeText(QString text) : text_(std::move(text))
{
    // The member initialiser has put a 0 here and both paths below add their own; keeping it would
    // count an empty first character.
    starts_.clear();
    // A read-only view of text_, not a copy. The iterator refers to it, so it is declared first
    // and outlives the iterator.
    const icu::UnicodeString alias(false, reinterpret_cast<const char16_t*>(text_.utf16()),
                                   static_cast<int32_t>(text_.size()));
    std::unique_ptr<icu::BreakIterator> iterator = characterIterator();
    if (!iterator) {
        // Without break rules every scalar stands alone.
        starts_.push_back(0);
        for (qsizetype i = 0; i < text_.size();) {
            i += (text_.at(i).isHighSurrogate() && i + 1 < text_.size()) ? 2 : 1;
            starts_.push_back(i);
        }
        return;
    }
    iterator->setText(alias);
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        starts_.push_back(at);
    }
    if (starts_.empty() || starts_.back() != text_.size()) {
        starts_.push_back(text_.size());
    }
}

QString GraphemeText::at(qsizetype index) const
{
    return mid(index, index + 1);
}

char32_t GraphemeText::firstScalar(qsizetype index) const
{
    const qsizetype offset = utf16Offset(index);
    const QChar first = text_.at(offset);
    if (first.isHighSurrogate() && offset + 1 < text_.size() && text_.at(offset + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, text_.at(offset + 1));
    }
    return first.unicode();
}

bool GraphemeText::isSingleScalar(qsizetype index) const
{
    const qsizetype units = utf16Offset(index + 1) - utf16Offset(index);
    // Two units can also be two scalars, as in carriage return plus line feed, which form one
    // character; the surrogate test tells them apart.
    return units == 1 || (units == 2 && text_.at(utf16Offset(index)).isHighSurrogate());
}

QString GraphemeText::mid(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, size());
    to = std::clamp<qsizetype>(to, from, size());
    return text_.mid(utf16Offset(from), utf16Offset(to) - utf16Offset(from));
}

std::optional<std::pair<qsizetype, qsizetype>> GraphemeText::characterRange(qsizetype start, qsizetype end) const
{
    if (start < 0 || end > text_.size() || start > end) {
        return std::nullopt;
    }
    // The last character starting at or before `start`, and the first boundary at or after `end`.
    const auto upperStart = std::upper_bound(starts_.begin(), starts_.end(), start);
    // With starts 0, 1, 3, 4 the span [2, 3) begins inside character 1: upper_bound finds the 3 at
    // index 2, less one gives 1; lower_bound finds the same 3, so the result is [1, 2).
    const auto first = static_cast<qsizetype>(upperStart - starts_.begin()) - 1;
    const auto lowerEnd = std::lower_bound(starts_.begin(), starts_.end(), end);
    const auto last = static_cast<qsizetype>(lowerEnd - starts_.begin());
    return std::make_pair(std::max<qsizetype>(first, 0), std::min(last, size()));
}

namespace UnicodeChars {

bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isAlphabetic(char32_t c)
{
    return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool hasNumericType(char32_t c)
{
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::optional<long long> wholeNumberValue(char32_t c)
{
    const double value = u_getNumericValue(static_cast<UChar32>(c));
    // ½ is 0.5 and gives nothing, while the Roman numeral Ⅻ gives 12. The sentinel is itself a
    // whole number, so it needs its own test.
    if (value == U_NO_NUMERIC_VALUE || std::floor(value) != value) {
        return std::nullopt;
    }
    return static_cast<long long>(value);
}

bool isUppercase(char32_t c)
{
    return u_isUUppercase(static_cast<UChar32>(c));
}

bool isLowercase(char32_t c)
{
    return u_isULowercase(static_cast<UChar32>(c));
}

bool isLetterMarkOrNumber(char32_t c)
{
    const int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isHorizontalSpace(char32_t c)
{
    // The tab is a control character by category, so the space test alone would miss it; line
    // feeds stay out.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

QString upper(const QString& text)
{
    icu::UnicodeString value(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
    value.toUpper(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(value.getBuffer()), value.length());
}

QString lower(const QString& text)
{
    icu::UnicodeString value(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
    value.toLower(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(value.getBuffer()), value.length());
}

} // namespace UnicodeChars

} // namespace vorlen
