#include "Export/Handoff/XmlElement.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <clocale>

namespace vorlen {
namespace {

TEST(XmlElement, UserTextNeverBreaksTheDocument)
{
    const QString hostile = QStringLiteral("a & b <c> \"d\" 'e' \u00E9\u6F22 \U0001F600 tab\tline\nend") + QChar(0x01) +
                            QChar(0x0C) + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("]]>");
    XmlElement root(QStringLiteral("root"), {{QStringLiteral("name"), hostile}});
    root.addText(QStringLiteral("text"), hostile);
    root.add(XmlElement(QStringLiteral("empty")));
    const QByteArray document = root.document(QStringLiteral("root"));
    EXPECT_TRUE(document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE root>\n"));
    EXPECT_TRUE(document.contains("<empty/>"));

    const QString expected = QStringLiteral("a & b <c> \"d\" 'e' \u00E9\u6F22 \U0001F600 tab\tline\nend]]>");
    EXPECT_EQ(XmlElement::cleaned(hostile), expected);
    QXmlStreamReader reader(document);
    QString attribute;
    QString text;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("root")) {
            attribute = reader.attributes().value(QStringLiteral("name")).toString();
        } else if (reader.isStartElement() && reader.name() == QLatin1String("text")) {
            text = reader.readElementText();
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(attribute, expected);
    EXPECT_EQ(text, expected);
}

TEST(XmlElement, NumbersAreWrittenInTheCLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // A comma locale, where available, must not turn 1.5 into "1,5".
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(XmlElement::number(1.5, 4), QStringLiteral("1.5"));
    EXPECT_EQ(XmlElement::number(2, 4), QStringLiteral("2"));
    EXPECT_EQ(XmlElement::number(33.333333, 4), QStringLiteral("33.3333"));
    EXPECT_EQ(XmlElement::number(-0.00001, 4), QStringLiteral("0"));
    EXPECT_EQ(XmlElement::number(-0.123456, 5), QStringLiteral("-0.12346"));
    EXPECT_EQ(XmlElement::number(44100.0, 5), QStringLiteral("44100"));
    EXPECT_EQ(XmlElement::number(std::nan(""), 4), QStringLiteral("0"));
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(XmlElement, FileURLsAreFullyEncodedAndReadBack)
{
    const QString path = QStringLiteral("/tmp/a b/Caf\u00E9 & <x> \"q\" 'y' #1?:%/clip.mov");
    const QString url = XmlElement::fileURL(path);
    EXPECT_TRUE(url.startsWith(
        QLatin1String("file:///tmp/a%20b/Caf%C3%A9%20%26%20%3Cx%3E%20%22q%22%20%27y%27%20%231%3F%3A%25/")))
        << url.toStdString();
    for (const QChar character : url) {
        EXPECT_LT(character.unicode(), 0x80);
    }
    EXPECT_EQ(QUrl(url).toLocalFile(), path);
}

} // namespace
} // namespace vorlen
