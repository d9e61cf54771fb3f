#include "Services/Recording/TakeInputFile.h"

#include "Platform/WrittenMedia.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace vorlen {
namespace {

TEST(TakeInputFileTest, KeepsEveryEventAsRecorded)
{
    const QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QString::fromLatin1(TakeInputFile::kFileName));
    const QRectF area(0, 0, 1512, 982.5);
    EventNormalizer::RawEvents events;
    events.cursor = {{100.125, QPointF(756.25, -3), area, QStringLiteral("ibeam")}, {100.5, QPointF(1, 2), area, {}}};
    events.clicks = {{101, QPointF(5, 6), area, 1, false}};
    events.keys = {{102, 36, QStringLiteral("é\n"), 0x120000, true}};
    events.zoomHolds = {{103, 104.5}};
    events.secureFields = {{105, QRectF(10, 20, 300, 30), area}};
    ASSERT_TRUE(TakeInputFile::save(events, path));
    const Result<EventNormalizer::RawEvents> loaded = TakeInputFile::load(path);
    ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
    EXPECT_EQ(*loaded, events);

    EXPECT_TRUE(TakeInputFile::save({}, path));
    EXPECT_EQ(TakeInputFile::load(path).value(), EventNormalizer::RawEvents{});
}

TEST(TakeInputFileTest, AMissingOrDamagedFileSaysSo)
{
    const QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("input.json"));
    EXPECT_EQ(TakeInputFile::load(path).error().code, Error::Code::notFound);
    for (const char* text : {"{\"version\":1,\"cursor\":[{\"t\":1}]}", "{\"version\":2}", "[", "{}"}) {
        ASSERT_TRUE(writtenmedia::writeFile(path, text));
        const Result<EventNormalizer::RawEvents> loaded = TakeInputFile::load(path);
        ASSERT_FALSE(loaded) << text;
        EXPECT_EQ(loaded.error().code, Error::Code::decoding) << text;
        EXPECT_TRUE(loaded.error().message.contains(QStringLiteral("input.json"))) << text;
    }
}

} // namespace
} // namespace vorlen
