#include "Services/Recording/EventJournal.h"

#include "Platform/Process/FilledDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Records of every kind with values that only survive when written to the last bit: host times of a machine up for
// days, sums that are not short decimals, negative and tiny coordinates, a missing and a present shape, text
// beyond ASCII and a high modifier bit.
EventNormalizer::RawEvents firstBatch()
{
    const QRectF area(0.1 + 0.2, -1080.5, 1920.0000001, 1e-7);
    EventNormalizer::RawEvents events;
    events.cursor = {{345678.123456789, QPointF(10.25, -3.0000000000000004), area, std::nullopt},
                     {345678.14012345678, QPointF(1e-300, 1e15 + 0.5), area, QStringLiteral("ibeam")}};
    events.clicks = {{345678.2, QPointF(11, 12), area, 0, true}, {345678.21, QPointF(11, 12), area, 2, false}};
    events.keys = {{345678.3, 4, QStringLiteral("é\"\\\n"), 0x800000 | 0x100000, true},
                   {345678.31, 56, QString(), 0, false}};
    events.zoomHolds = {{345678.4, 345679.9}};
    events.secureFields = {{345678.5, QRectF(100, 200, 300, 40), area}};
    return events;
}

EventNormalizer::RawEvents secondBatch()
{
    EventNormalizer::RawEvents events;
    events.cursor = {{345680.0, QPointF(1, 2), QRectF(0, 0, 640, 480), QStringLiteral("arrow")}};
    events.keys = {{345680.1, 0xFFFF, QStringLiteral("\u2022"), 0, true}};
    return events;
}

EventNormalizer::RawEvents joined(EventNormalizer::RawEvents a, const EventNormalizer::RawEvents& b)
{
    a.cursor.insert(a.cursor.end(), b.cursor.begin(), b.cursor.end());
    a.clicks.insert(a.clicks.end(), b.clicks.begin(), b.clicks.end());
    a.keys.insert(a.keys.end(), b.keys.begin(), b.keys.end());
    a.zoomHolds.insert(a.zoomHolds.end(), b.zoomHolds.begin(), b.zoomHolds.end());
    a.secureFields.insert(a.secureFields.end(), b.secureFields.begin(), b.secureFields.end());
    return a;
}

void appendBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(EventJournalTest, ReadsBackExactlyWhatWasRecordedFlushedOrStillHeld)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(EventJournal::kFileName));
    EventJournal journal(path);
    EXPECT_EQ(EventJournal::read(path).error().code, Error::Code::notFound);
    EXPECT_EQ(*journal.contents(), EventNormalizer::RawEvents{});

    journal.add(firstBatch());
    ASSERT_TRUE(journal.flush());
    EXPECT_EQ(*EventJournal::read(path), firstBatch());
    journal.add(secondBatch());
    // Not yet on disk, but part of what the take recorded.
    EXPECT_EQ(*EventJournal::read(path), firstBatch());
    EXPECT_EQ(*journal.contents(), joined(firstBatch(), secondBatch()));
    ASSERT_TRUE(journal.flush());
    EXPECT_EQ(*EventJournal::read(path), joined(firstBatch(), secondBatch()));

    // A later journal of the same take (its program started again) goes on after it.
    EventJournal again(path);
    again.add(secondBatch());
    ASSERT_TRUE(again.flush());
    EXPECT_EQ(*again.contents(), joined(joined(firstBatch(), secondBatch()), secondBatch()));
}

TEST(EventJournalTest, LinesItCannotReadAreSkippedAndALastLineCutOffByACrashIsDropped)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(EventJournal::kFileName));
    EventJournal journal(path);
    journal.add(firstBatch());
    ASSERT_TRUE(journal.flush());
    appendBytes(path, "not json\n"
                      "[\"c\",1,2]\n"
                      "[\"q\",1]\n"
                      "[\"k\",1,\"4\",\"a\",0,true]\n"
                      "{\"c\":1}\n"
                      "\n");
    journal.add(secondBatch());
    ASSERT_TRUE(journal.flush());
    // The program died while writing its next line.
    appendBytes(path, "[\"c\",345681,5,6,0,0,640,48");
    EXPECT_EQ(*EventJournal::read(path), joined(firstBatch(), secondBatch()));
}

// The disk fills mid-take: the records wait in memory, the file keeps whole lines only, and the next flush after
// room was made writes them all.
TEST(EventJournalTest, OnAFullDiskTheRecordsWaitForTheNextFlush)
{
    FilledDisk disk("size=256k");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.filePath(QString::fromLatin1(EventJournal::kFileName));
    EventJournal journal(path);
    journal.add(firstBatch());
    ASSERT_TRUE(journal.flush());
    disk.fill();
    QFile filler(disk.filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.resize(filler.size() - 4096));
    EventNormalizer::RawEvents many;
    for (int i = 0; i < 2000; ++i) {
        many.cursor.push_back({345690.0 + i / 60.0, QPointF(i, i), QRectF(0, 0, 640, 480), QStringLiteral("arrow")});
    }
    journal.add(many);
    const Result<void> failed = journal.flush();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, Error::Code::io);
    EXPECT_EQ(*EventJournal::read(path), firstBatch());
    EXPECT_EQ(*journal.contents(), joined(firstBatch(), many));

    ASSERT_TRUE(filler.remove());
    ASSERT_TRUE(journal.flush());
    EXPECT_EQ(*EventJournal::read(path), joined(firstBatch(), many));
}

} // namespace
} // namespace vorlen
