/*
 * Drives the screenshot service through fakes and checks what reaches the desktop, the disk and
 * the preferences. The fake desktop answers its callbacks at once and logs most requests as
 * strings, so a test can compare the whole sequence as soon as a capture returns. Text capture
 * reports later through the event loop, so those tests pump events until a flag is set.
 * Preferences and fake words must be in place before the call that uses them. Later tests swap the
 * fake recognizer for the real engine, and the last one grabs pixels from a test X server.
 */
#include "Services/Recorder/ScreenshotService.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/Recorder/ScreenshotStyler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include <unistd.h>

namespace vorlen {

namespace {

// The fill also initialises the picture, since a new QImage holds undefined pixels. With the
// transparent corner both sides must be at least 8, or setPixelColor would reach outside the
// image. The format carries alpha, so the corner is truly see-through until an encoder flattens
// it.
QImage shotFixturePattern(int width, int height, bool transparentCorner = false)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 90, 200));
    if (transparentCorner) {
        // A block, so JPEG's 8 x 8 blocks keep it apart from the blue.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                image.setPixelColor(x, y, Qt::transparent);
            }
        }
    }
    return image;
}

// A file that can't be opened gives the same empty result as an empty file, so callers compare
// with content that isn't empty.
QByteArray shotFixtureRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records what the service asked of the desktop, in order.
class ShotFakeDesk final : public ScreenshotDesk {
public:
    // This question is not logged, so the event lists the tests compare never show it.
    bool ensureScreenCapture() override { return allowed; }
    void runSelfTimer(int seconds, const QPointF& center, const QString& caption,
                      std::function<void(bool)> done) override
    {
        // The caption goes into the event, so tests check its wording too. The callback then runs
        // before this function returns, with true for a timer that ran out and false for a
        // cancelled one.
        events << QStringLiteral("timer %1 %2").arg(seconds).arg(caption);
        timerCenter = center;
        done(timerRunsOut);
    }
    void captureImage(const CaptureTarget&, bool includeCursor,
                      std::function<void(Result<CapturedImage>)> done) override
    {
        events << QStringLiteral("capture cursor=%1").arg(includeCursor);
        // Hands over a copy, so the same picture or error serves any number of captures in one
        // test. The rest of the capture runs inside this call.
        done(captured);
    }
    void playShutter() override { events << QStringLiteral("shutter"); }
    void presentError(const QString& description) override { events << QStringLiteral("alert ") + description; }
    void setClipboard(std::unique_ptr<QMimeData> data) override
    {
        events << QStringLiteral("clipboard");
        // Takes ownership and drops the previous data. A test that must prove a new copy happened
        // resets the pointer first, since clearing the events leaves it in place.
        clipboard = std::move(data);
    }
    void showImageToast(const QImage&, double, const std::optional<QString>& path, const QString& subtitle) override
    {
        events << QStringLiteral("toast ") + subtitle;
        // Overwritten by each image toast, so after a delivery it tells whether that delivery had
        // a file. Clearing the events doesn't clear it.
        toastPath = path;
    }
    void showMessageToast(const QString& title, const QString& subtitle, const QString& symbol) override
    {
        events << QStringLiteral("message %1|%2|%3").arg(title, subtitle, symbol);
    }
    void openPin(const QImage& image, double scale, const std::optional<QString>& path) override
    {
        events << QStringLiteral("pin %1x%2 @%3").arg(image.width()).arg(image.height()).arg(scale);
        pinPath = path;
    }
    void recordUsage(const QString& event, const JSONValue& properties) override
    {
        events << QStringLiteral("usage ") + event;
        usage = properties;
    }
    QDateTime now() override { return clock; }

    bool allowed = true;
    bool timerRunsOut = true;
    QPointF timerCenter;
    // The 40 x 20 picture matches the area target of the fixture at scale 1. Tests replace it with
    // another picture, or with an Error to make the capture fail.
    Result<CapturedImage> captured = CapturedImage{shotFixturePattern(40, 20), 1.0};
    QStringList events;
    std::unique_ptr<QMimeData> clipboard;
    std::optional<QString> toastPath;
    std::optional<QString> pinPath;
    JSONValue usage;
    // The clock stands still, so everything stamped with it within a test falls in the same
    // second.
    QDateTime clock = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9));
};

// Gives back fixed words, or fails.
class ShotFakeRecognizer final : public TextRecognizer {
public:
    explicit ShotFakeRecognizer(Result<std::vector<RecognizedText>> words) : words_(std::move(words)) {}
    // Ignores the picture and the scale, and returns a copy, so repeated calls give the same
    // answer.
    Result<std::vector<RecognizedText>> recognize(const QImage&, double) override { return words_; }

private:
    Result<std::vector<RecognizedText>> words_;
};

// The factory itself always succeeds. An Error put into the words comes out of recognize instead,
// which is how a test imitates an engine that starts but then fails. Each recognizer gets a copy
// of the words at the moment it is made, so later changes reach only recognizers made afterwards.
class ShotFakeRecognizers final : public TextRecognizerFactory {
public:
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        return std::unique_ptr<TextRecognizer>(std::make_unique<ShotFakeRecognizer>(words));
    }
    // Empty by default, which stands for a picture without any text.
    Result<std::vector<RecognizedText>> words = std::vector<RecognizedText>{};
};

// One word per entry, each line 0.1 high, words of a line side by side.
std::vector<RecognizedText> shotFixtureWords(const std::vector<QStringList>& lines)
{
    std::vector<RecognizedText> words;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        double x = 0;
        for (const QString& word : lines[line]) {
            // Boxes are fractions of the picture, with neighbours 0.02 apart in both directions.
            // For {"one"}, {"two", "2"} the boxes start at (0, 0), (0, 0.1) and (0.12, 0.1), so
            // "two" and "2" share a row and "one" lies on the row before.
            words.push_back(RecognizedText{word, QRectF(x, 0.1 * double(line), 0.1, 0.08), {}});
            x += 0.12;
        }
    }
    return words;
}

// Gives each test its own folder, fake desktop and service. Tests set preferences and fake words
// first and then call service(), which builds the service on first use.
class ScreenshotServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // Only the preference is set here; the folder doesn't exist yet. Saving has to create it,
        // and most tests rely on that. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(Prefs::set(Prefs::screenshotFolder, shots()));
    }
    QString shots() const { return folder_.filePath(QStringLiteral("shots")); }
    // Hidden files count as well, so a leftover temporary file with a leading dot would show up. A
    // folder that was never made gives an empty list.
    QStringList savedNames() const { return QDir(shots()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Runs queued calls until the text capture reported.
    void waitForText()
    {
        // Each pass handles pending events for at most 20 ms and then looks at the flag again,
        // giving up after 20 seconds. The ASSERT leaves only this helper, not the test that called
        // it.
        QElapsedTimer waited;
        waited.start();
        while (!textDone_ && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(textDone_);
    }
    // Resetting service_ makes the next call build a new service that remembers no earlier shot,
    // with the callback attached again. A test that does so for a second text capture must also
    // clear textDone_, or the wait would end at once on the old result.
    ScreenshotService& service()
    {
        if (!service_) {
            service_ = std::make_unique<ScreenshotService>(desk_, recognizers_);
            service_->onTextCaptured = [this] { textDone_ = true; };
        }
        return *service_;
    }
    CaptureTarget areaTarget() const
    {
        CaptureTarget target;
        target.kind = CaptureTarget::Kind::area;
        // The centre is (100 + 40 / 2, 200 + 20 / 2) = (120, 210), which the self-timer test
        // expects back.
        target.rect = QRectF(100, 200, 40, 20);
        return target;
    }

    // Members are destroyed in reverse order: the service goes before the recognizers and the
    // desktop it was built with, and the preferences file outlasts them all.
    ScopedPrefsFile prefs_;
    QTemporaryDir folder_;
    ShotFakeDesk desk_;
    ShotFakeRecognizers recognizers_;
    std::unique_ptr<ScreenshotService> service_;
    bool textDone_ = false;
};

} // namespace

// All three saves use the same second. The first gets the bare name, the second gets " 2", and the
// third finds " 3" taken and moves on to " 4". With the foreign file that makes four files in the
// folder.
TEST_F(ScreenshotServiceTest, NamesFilesByTheSecondAndNeverReplacesOne)
{
    const QDateTime when(QDate(2025, 3, 7), QTime(14, 5, 9));
    EXPECT_EQ(ScreenshotService::fileName(when), QStringLiteral("Screenshot 2025-03-07 14.05.09"));
    ASSERT_TRUE(AtomicFile::makeFolder(shots()));
    // Something the person made under the third name stays as it is.
    const QString foreign = QDir(shots()).filePath(QStringLiteral("Screenshot 2025-03-07 14.05.09 3.png"));
    ASSERT_TRUE(AtomicFile::write(foreign, "not mine"));
    QStringList paths;
    for (int shot = 0; shot < 3; ++shot) {
        Result<QString> saved = ScreenshotService::save(shotFixturePattern(30, 20), 1, shots(), "png", when);
        ASSERT_TRUE(saved) << saved.error().message.toStdString();
        paths << QFileInfo(*saved).fileName();
    }
    EXPECT_EQ(paths, (QStringList{"Screenshot 2025-03-07 14.05.09.png", "Screenshot 2025-03-07 14.05.09 2.png",
                                  "Screenshot 2025-03-07 14.05.09 4.png"}));
    EXPECT_EQ(shotFixtureRead(foreign), QByteArray("not mine"));
    // No temporary file is left behind.
    EXPECT_EQ(savedNames().size(), 4);
}

// The preference is matched exactly, including case: "JPG" and "tiff" both fall back to PNG, while
// "jpg" and "jpeg" both give a .jpg file. The first bytes are checked along with the extension, so
// a file whose content doesn't fit its name fails.
TEST_F(ScreenshotServiceTest, WritesTheFormatThePreferenceNamesExactly)
{
    struct Case {
        const char* preference;
        const char* extension;
        QByteArray magic;
        // Where the expected bytes begin. The HEIC mark stands after the first four bytes of the
        // file; the others open it.
        int magicOffset;
    };
    const Case cases[] = {
        {"png", "png", "\x89PNG", 0},  {"JPG", "png", "\x89PNG", 0},   {"tiff", "png", "\x89PNG", 0},
        {"jpg", "jpg", "\xFF\xD8", 0}, {"jpeg", "jpg", "\xFF\xD8", 0}, {"heic", "heic", "ftypheic", 4},
    };
    int second = 0;
    for (const Case& each : cases) {
        // A new second for each case keeps the names apart, so no case depends on the numbering of
        // duplicates.
        const QDateTime when(QDate(2025, 3, 7), QTime(10, 0, second++));
        Result<QString> saved = ScreenshotService::save(shotFixturePattern(33, 21, true), 1, shots(),
                                                        QString::fromLatin1(each.preference), when);
        ASSERT_TRUE(saved) << each.preference << ": " << saved.error().message.toStdString();
        EXPECT_TRUE(saved->endsWith(QLatin1Char('.') + QLatin1String(each.extension))) << each.preference;
        EXPECT_EQ(shotFixtureRead(*saved).mid(each.magicOffset, each.magic.size()), each.magic) << each.preference;
    }
}

// Density is 72 dpi times the scale, so scale 2 gives 144 and scale 1 gives 72. The image stores
// whole dots per metre: 144 dpi becomes 5669, which reads back as about 143.99, hence the
// tolerance of 0.1.
TEST_F(ScreenshotServiceTest, FlattensAlphaOnWhiteForJpegButKeepsItInPngAndRecordsTheDensity)
{
    const QImage image = shotFixturePattern(32, 16, true);
    Result<QString> png = ScreenshotService::save(image, 2, shots(), "png", QDateTime::currentDateTime());
    Result<QString> jpeg = ScreenshotService::save(image, 1, shots(), "jpg", QDateTime::currentDateTime());
    ASSERT_TRUE(png && jpeg);
    const QImage pngBack(*png);
    const QImage jpegBack(*jpeg);
    EXPECT_EQ(pngBack.pixelColor(0, 0).alpha(), 0);
    // The pixel lies inside the transparent 8 x 8 corner. JPEG is lossy, so the test asks for
    // nearly white instead of exactly 255. Without flattening onto white the corner would come out
    // dark or blue.
    EXPECT_GT(jpegBack.pixelColor(2, 2).lightness(), 245);
    EXPECT_NEAR(pngBack.dotsPerMeterX() * 0.0254, 144, 0.1);
    EXPECT_NEAR(jpegBack.dotsPerMeterX() * 0.0254, 72, 0.1);
    // A pin reads the density back as the scale.
    const std::optional<CapturedImage> still = ScreenshotService::readStill(*png);
    ASSERT_TRUE(still);
    // The scale is compared exactly, although the stored density is slightly below 144 dpi, so
    // reading must round it back to 2.
    EXPECT_EQ(still->scale, 2.0);
}

TEST_F(ScreenshotServiceTest, SaveFailuresSayWhatFailedAndLeaveNoFile)
{
    // A file where the folder should be.
    ASSERT_TRUE(AtomicFile::write(folder_.filePath("blocked"), "x"));
    Result<QString> noFolder = ScreenshotService::save(shotFixturePattern(10, 10), 1, folder_.filePath("blocked/sub"),
                                                       "png", QDateTime::currentDateTime());
    ASSERT_FALSE(noFolder);
    EXPECT_TRUE(noFolder.error().message.contains("blocked")) << noFolder.error().message.toStdString();

    // From here to the end of the test, the write step fails as on a full disk. It is set up after
    // the folder case, which must fail for its own reason.
    const ScopedAtomicFileFault full({AtomicFile::Step::write, ENOSPC});
    Result<QString> diskFull =
        ScreenshotService::save(shotFixturePattern(10, 10), 1, shots(), "png", QDateTime::currentDateTime());
    ASSERT_FALSE(diskFull);
    EXPECT_TRUE(diskFull.error().message.startsWith("Could not save the screenshot: cannot write Screenshot "))
        << diskFull.error().message.toStdString();
    EXPECT_TRUE(savedNames().isEmpty());
}

// Runs the four combinations on one service, so each delivery must also clear what the one before
// left behind. The third case follows two saved shots, yet lastURL() has to be empty.
TEST_F(ScreenshotServiceTest, DeliveryStatusFollowsSaveAndCopyPreferences)
{
    struct Case {
        bool save;
        bool copy;
        const char* toast;
    };
    const Case cases[] = {
        {true, true, "toast Saved · Copied to clipboard"},
        {true, false, "toast Saved"},
        {false, true, "toast Copied to clipboard"},
        {false, false, "toast Captured"},
    };
    ASSERT_TRUE(Prefs::set(Prefs::lastScreenshotPath, QStringLiteral("/earlier.png")));
    for (const Case& each : cases) {
        ASSERT_TRUE(Prefs::set(Prefs::screenshotSaveToFile, each.save));
        ASSERT_TRUE(Prefs::set(Prefs::screenshotCopyToClipboard, each.copy));
        desk_.events.clear();
        desk_.clipboard.reset();
        service().deliver(shotFixturePattern(40, 20), 1);
        // The toast is the last event of a direct delivery. The usage record follows only when the
        // shot came through capture().
        EXPECT_EQ(desk_.events.last(), QString::fromUtf8(each.toast));
        EXPECT_EQ(desk_.clipboard != nullptr, each.copy);
        EXPECT_EQ(service().lastURL().has_value(), each.save);
        if (each.save) {
            EXPECT_EQ(Prefs::value(Prefs::lastScreenshotPath), *service().lastURL());
            EXPECT_TRUE(QFileInfo::exists(*service().lastURL()));
        } else {
            EXPECT_EQ(desk_.toastPath, std::nullopt);
        }
        if (each.copy) {
            EXPECT_TRUE(desk_.clipboard->hasImage());
            // Decodes the PNG data from the clipboard, so an entry that merely claims to be a PNG
            // wouldn't pass.
            EXPECT_TRUE(QImage::fromData(desk_.clipboard->data("image/png"), "PNG").size() == QSize(40, 20));
        }
    }
    // Not saving leaves the last saved file's path as it was.
    ASSERT_TRUE(Prefs::set(Prefs::lastScreenshotPath, QStringLiteral("/earlier.png")));
    service().deliver(shotFixturePattern(40, 20), 1);
    EXPECT_EQ(Prefs::value(Prefs::lastScreenshotPath), QStringLiteral("/earlier.png"));
}

// Saving isn't set here, so the expected "toast Saved" relies on it being on by default. Copying
// is turned off, which keeps a clipboard event out of the list.
TEST_F(ScreenshotServiceTest, CaptureRunsTimerShutterDeliveryAndUsageInOrder)
{
    ASSERT_TRUE(Prefs::set(Prefs::screenshotSelfTimer, std::int64_t(3)));
    ASSERT_TRUE(Prefs::set(Prefs::screenshotIncludeCursor, true));
    ASSERT_TRUE(Prefs::set(Prefs::screenshotCopyToClipboard, false));
    service().capture(areaTarget());
    EXPECT_EQ(desk_.events, (QStringList{"timer 3 Self-timer · Esc to cancel", "capture cursor=1", "shutter",
                                         "toast Saved", "usage screenshot"}));
    EXPECT_EQ(desk_.timerCenter, QPointF(120, 210));
    EXPECT_EQ(desk_.usage, JSONValue::object({{"target", "area"}, {"width", 40}, {"height", 20}}));
}

// A still that left this program's own windows out says so in its toast, the first time only.
TEST_F(ScreenshotServiceTest, TheFirstStillThatLeftOwnWindowsOutSaysSoOnce)
{
    ASSERT_TRUE(Prefs::set(Prefs::screenshotCopyToClipboard, false));
    // The first still left nothing out, so its toast must be plain and must not use up the
    // one-time note. The second carries the note, and the third, made from the same picture,
    // doesn't.
    service().capture(areaTarget());
    CapturedImage overOwnWindows{shotFixturePattern(40, 20), 1.0};
    overOwnWindows.leftOutOwnWindows = true;
    desk_.captured = overOwnWindows;
    service().capture(areaTarget());
    service().capture(areaTarget());
    EXPECT_EQ(desk_.events.filter(QStringLiteral("toast ")),
              (QStringList{"toast Saved", "toast Saved\nVorlen's own windows are left out", "toast Saved"}));
}

// A cancelled timer ends the run before the picture is taken. With the timer at 0 no timer event
// appears, and a failed capture leads straight to the alert, with no shutter, toast or usage
// record.
TEST_F(ScreenshotServiceTest, CancelledTimerOrFailedCaptureDeliversNothing)
{
    ASSERT_TRUE(Prefs::set(Prefs::screenshotSelfTimer, std::int64_t(2)));
    desk_.timerRunsOut = false;
    service().capture(areaTarget());
    EXPECT_EQ(desk_.events, QStringList{"timer 2 Self-timer · Esc to cancel"});

    ASSERT_TRUE(Prefs::set(Prefs::screenshotSelfTimer, std::int64_t(0)));
    desk_.events.clear();
    desk_.captured = Error::make(Error::Code::notFound, QStringLiteral("The window is no longer available."));
    service().capture(areaTarget());
    EXPECT_EQ(desk_.events, (QStringList{"capture cursor=0", "alert The window is no longer available."}));
    EXPECT_TRUE(service().lastImage().isNull());
    EXPECT_TRUE(savedNames().isEmpty());
}

TEST_F(ScreenshotServiceTest, FailedSaveAlertsFirstThenStillCopiesAndAnnounces)
{
    // The fault hits the sync step, after the data was written, so the save still has to count as
    // failed. Copying is on by default, which is why the toast names only the clipboard.
    const ScopedAtomicFileFault full({AtomicFile::Step::sync, EIO});
    service().capture(areaTarget());
    ASSERT_EQ(desk_.events.size(), 6) << desk_.events.join(" / ").toStdString();
    EXPECT_EQ(desk_.events[1], "shutter");
    EXPECT_TRUE(desk_.events[2].startsWith("alert Could not save the screenshot: cannot write"));
    EXPECT_EQ(desk_.events[3], "clipboard");
    EXPECT_EQ(desk_.events[4], "toast Copied to clipboard");
    EXPECT_EQ(desk_.events[5], "usage screenshot");
}

// Words on one row are joined with spaces and rows with line breaks. The message counts the lines
// and shows only the first, cut to 60 characters: the 70 x's come back as 60.
TEST_F(ScreenshotServiceTest, TextCaptureCopiesLinesAndAnnouncesThem)
{
    const QString longLine = QString(70, QLatin1Char('x'));
    struct Case {
        std::vector<QStringList> lines;
        const char* clipboard;
        QString message;
    };
    const Case cases[] = {
        {{{"Hello", "world"}}, "Hello world", "message Copied 1 line|Hello world|doc.on.clipboard"},
        {{{"one"}, {"two", "2"}, {"three"}}, "one\ntwo 2\nthree", "message Copied 3 lines|one|doc.on.clipboard"},
        {{{longLine}}, nullptr, "message Copied 1 line|" + QString(60, QLatin1Char('x')) + "|doc.on.clipboard"},
    };
    ASSERT_TRUE(Prefs::set(Prefs::screenshotIncludeCursor, true));
    for (const Case& each : cases) {
        recognizers_.words = shotFixtureWords(each.lines);
        // A new service for each case makes the changed words take effect and starts without a
        // remembered shot.
        service_.reset();
        textDone_ = false;
        desk_.events.clear();
        service().captureText(areaTarget());
        waitForText();
        // Exactly four events, so a text capture records no usage, unlike a picture capture. The
        // clipboard is filled before the shutter sounds.
        ASSERT_EQ(desk_.events.size(), 4) << desk_.events.join(" / ").toStdString();
        // The pointer never reaches the recognised picture.
        EXPECT_EQ(desk_.events[0], "capture cursor=0");
        EXPECT_EQ(desk_.events[1], "clipboard");
        EXPECT_EQ(desk_.events[2], "shutter");
        EXPECT_EQ(desk_.events[3], each.message);
        if (each.clipboard != nullptr) {
            EXPECT_EQ(desk_.clipboard->text(), QString::fromUtf8(each.clipboard));
        }
        // Nothing is remembered for pinning.
        EXPECT_TRUE(service().lastImage().isNull());
    }
}

// The fake words start out empty, so the first run finds no text and gets a hint instead of an
// alert. The second run makes the recognizer fail and shows its message. Neither plays the shutter
// or touches the clipboard.
TEST_F(ScreenshotServiceTest, TextCaptureWithoutTextOrWithAFailingRecognizerLeavesTheClipboard)
{
    service().captureText(areaTarget());
    waitForText();
    EXPECT_EQ(desk_.events,
              (QStringList{"capture cursor=0", "message No text found|Try selecting a larger area|text.viewfinder"}));

    recognizers_.words = Error::make(Error::Code::generic, QStringLiteral("The engine failed."));
    service_.reset();
    textDone_ = false;
    desk_.events.clear();
    service().captureText(areaTarget());
    waitForText();
    EXPECT_EQ(desk_.events, (QStringList{"capture cursor=0", "alert The engine failed."}));
    EXPECT_EQ(desk_.clipboard, nullptr);
}

// Needs the real engine with its language data and the DejaVu Sans font. A blank page must give an
// empty list and not an error.
TEST_F(ScreenshotServiceTest, RecognisesRenderedTextWithTesseract)
{
    QImage page(900, 200, QImage::Format_RGB32);
    // The inner block ends the painter before the page is read, since an image shouldn't be used
    // elsewhere while a painter is active on it.
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(20, 60, QStringLiteral("Quarterly report ready"));
        painter.drawText(20, 140, QStringLiteral("Send it to the team today"));
    }
    TesseractRecognizerFactory factory;
    Result<std::unique_ptr<TextRecognizer>> recognizer = factory.make();
    ASSERT_TRUE(recognizer) << recognizer.error().message.toStdString();
    Result<QStringList> lines = ScreenshotService::recognizeText(**recognizer, page);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{"Quarterly report ready", "Send it to the team today"}));
    QImage blank(400, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(ScreenshotService::recognizeText(**recognizer, blank).value(), QStringList());
}

// A tall area is read in bands on several cores: lines on a band's edge come back once, in order, whether the bands
// meet on a blank row or, on a ground without one, overlap.
TEST_F(ScreenshotServiceTest, TallAreasKeepEveryLineOnceAcrossBands)
{
    // These captures use the real recognizers, not the fixture's factory. Had the fake been used
    // by mistake, its error would end in an alert with no clipboard text.
    recognizers_.words = Error::make(Error::Code::generic, QStringLiteral("unused"));
    struct Case {
        const char* name;
        QColor ground;
        QColor ink;
        bool speckled; // every row holds edges, so no band can end on a blank row
        int lineSpacing;
    };
    const Case cases[] = {
        {"dark on light, loose", Qt::white, Qt::black, false, 90},
        {"light on dark, tight", QColor(30, 30, 30), QColor(225, 225, 225), false, 34},
        {"speckled ground", QColor(235, 235, 235), Qt::black, true, 90},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        QImage page(900, 1080, QImage::Format_RGB32);
        page.fill(each.ground);
        QStringList expected;
        {
            QPainter painter(&page);
            if (each.speckled) {
                for (int y = 0; y < page.height(); ++y) {
                    // One dot every 23 pixels, shifted by 7 from row to row: row 0 starts at x =
                    // 0, row 1 at 7, row 2 at 14, row 3 at 21 and row 4 at 5. Each pixel row
                    // therefore gets dots across the full width.
                    for (int x = (y * 7) % 23; x < page.width(); x += 23) {
                        painter.fillRect(x, y, 1, 1, QColor(205, 205, 205));
                    }
                }
            }
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(26);
            painter.setFont(font);
            painter.setPen(each.ink);
            // Several lines sit across the even cuts between bands.
            for (int y = 60, line = 0; y < page.height() - 20; y += each.lineSpacing, ++line) {
                const QString text = QStringLiteral("Row %1 of the weekly schedule").arg(line + 1);
                painter.drawText(30, y, text);
                expected << text;
            }
        }
        ScreenshotService banded(desk_, ScreenshotService::textRecognizers());
        bool done = false;
        banded.onTextCaptured = [&done] { done = true; };
        desk_.captured = CapturedImage{page, 1.0};
        // The desktop is shared by all cases, so the old text is dropped first. Otherwise a case
        // that copied nothing would be compared with the previous case's lines.
        desk_.clipboard.reset();
        banded.captureText(areaTarget());
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(done);
        ASSERT_NE(desk_.clipboard, nullptr) << desk_.events.join(" / ").toStdString();
        EXPECT_EQ(desk_.clipboard->text().split(QLatin1Char('\n')), expected);
    }
}

// A terminal listing is a table: its columns stand apart, the sizes right-aligned. Text capture copies it as the
// rows it shows, each row whole (read by columns, `ls -la` used to come back as every permission string, then every
// owner, one cell a line).
TEST_F(ScreenshotServiceTest, TextCaptureCopiesATableRowByRow)
{
    const QStringList rows = {
        QStringLiteral("total 48"),
        QStringLiteral("drwxr-xr-x  4 mara staff  4096 Dec 14 09:12 ."),
        QStringLiteral("drwxr-xr-x 18 mara staff  4096 Dec 11 17:40 .."),
        QStringLiteral("-rw-r--r--  1 mara staff   220 Dec  2 08:03 budget.csv"),
        QStringLiteral("-rw-r--r--  1 root wheel 18734 Nov 28 21:55 draft-notes.txt"),
        QStringLiteral("drwx------  2 mara staff  4096 Dec 14 09:12 keys"),
        QStringLiteral("-rwxr-xr-x  1 mara staff   913 Oct 30 11:20 launch.sh"),
        QStringLiteral("-rw-------  1 mara staff    64 Dec  9 13:47 token.json"),
        QStringLiteral("-rw-r--r--  1 mara staff  1180 Dec 13 18:02 notes.md"),
    };
    // Nine baselines at 40, 80 and so on to 360 fit in the height of 420. The fixed-width font
    // keeps the columns aligned as they would be in a terminal.
    QImage terminal(1000, 420, QImage::Format_RGB32);
    terminal.fill(QColor(24, 24, 24));
    {
        QPainter painter(&terminal);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(QColor(220, 220, 220));
        for (int row = 0; row < rows.size(); ++row) {
            painter.drawText(16, 40 + row * 40, rows[row]);
        }
    }
    ScreenshotService service(desk_, ScreenshotService::textRecognizers());
    bool done = false;
    service.onTextCaptured = [&done] { done = true; };
    desk_.captured = CapturedImage{terminal, 1.0};
    service.captureText(areaTarget());
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(done);
    ASSERT_NE(desk_.clipboard, nullptr) << desk_.events.join(" / ").toStdString();
    const QStringList copied = desk_.clipboard->text().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), rows.size()) << desk_.clipboard->text().toStdString();
    EXPECT_TRUE(desk_.events.contains(QStringLiteral("message Copied 9 lines|total 48|doc.on.clipboard")))
        << desk_.events.join(" / ").toStdString();
    // Each row holds its own cells in order: permissions first, the name last, the owner and size between.
    for (int row = 1; row < rows.size(); ++row) {
        const QStringList shown = rows[row].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QStringList read = copied[row].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Only the first and last cells and one pair in the middle are compared, which leaves room
        // for small reading errors elsewhere in the row.
        ASSERT_GE(read.size(), 3) << copied[row].toStdString();
        EXPECT_EQ(read.front(), shown.front()) << copied[row].toStdString();
        EXPECT_EQ(read.back(), shown.back()) << copied[row].toStdString();
        // Cells 3 and 4 must stand next to each other with a single space, whatever the padding on
        // screen: "staff  4096" has to be copied as "staff 4096".
        EXPECT_TRUE(copied[row].contains(shown[3] + QLatin1Char(' ') + shown[4])) << copied[row].toStdString();
    }
}

// At scale 2 the large shot is 1500 x 1000 points, and half the screen is 720 x 437.5. The tighter
// ratio, 437.5 / 1000 = 0.4375, gives 656.25 x 437.5, rounded down to 656 x 437 and centred on the
// screen. The minimum is 80 wide, and its height follows the rounded frame: 80 x 437 / 656 =
// 53.29.
TEST_F(ScreenshotServiceTest, PinGeometryFitsHalfTheScreenAndNeverEnlarges)
{
    const ScreenshotService::PinGeometry large =
        ScreenshotService::pinGeometry(QSize(3000, 2000), 2, QRectF(0, 0, 1440, 875));
    EXPECT_EQ(large.frame.size(), QSizeF(656, 437));
    EXPECT_EQ(large.frame.center(), QPointF(720, 437.5));
    EXPECT_NEAR(large.minimumSize.height(), 53.29, 0.01);
    EXPECT_EQ(large.minimumSize.width(), 80);
    const ScreenshotService::PinGeometry small =
        ScreenshotService::pinGeometry(QSize(200, 100), 1, QRectF(0, 0, 1440, 875));
    EXPECT_EQ(small.frame.size(), QSizeF(200, 100));
}

TEST_F(ScreenshotServiceTest, PinsTheLastShotElseTheLastFileElseSaysThereIsNone)
{
    service().pinLast();
    EXPECT_EQ(desk_.events, QStringList{"message No screenshot yet|Take a screenshot first|pin.slash"});

    // After a restart: the file saved last, at 144 dpi, pins at scale 2 and offers that very file.
    Result<QString> earlier =
        ScreenshotService::save(shotFixturePattern(60, 40), 2, shots(), "png", QDateTime::currentDateTime());
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(Prefs::set(Prefs::lastScreenshotPath, *earlier));
    desk_.events.clear();
    service().pinLast();
    EXPECT_EQ(desk_.events, QStringList{"pin 60x40 @2"});
    EXPECT_EQ(desk_.pinPath, *earlier);

    // A delivered shot wins over the file, and a text capture changes nothing of it.
    ASSERT_TRUE(Prefs::set(Prefs::screenshotSaveToFile, false));
    service().deliver(shotFixturePattern(30, 10), 1);
    desk_.events.clear();
    service().pinLast();
    EXPECT_EQ(desk_.events, QStringList{"pin 30x10 @1"});
    // No path is offered, although the preference still names the earlier file: the shot in memory
    // was never saved, and that file shows another picture.
    EXPECT_EQ(desk_.pinPath, std::nullopt);
}

// Called directly, the styler adds one margin on all sides, 8 % of the longer side: 1000 gives 80,
// so the result is 1160 x 660. An unknown preset name still gives a background.
TEST_F(ScreenshotServiceTest, BackgroundPutsTheShotOnAGradientWithAMargin)
{
    const QImage styled = ScreenshotStyler::applyBackground(shotFixturePattern(1000, 500), 2, "no-such-preset");
    EXPECT_EQ(styled.size(), QSize(1160, 660));
    // The shot is drawn unscaled at the margin; its corner is rounded away.
    EXPECT_EQ(styled.pixelColor(80 + 500, 80 + 250), QColor(40, 90, 200));
    EXPECT_NE(styled.pixelColor(80, 80), QColor(40, 90, 200));
    ASSERT_TRUE(Prefs::set(Prefs::screenshotApplyBackground, true));
    // Delivery styles with the editor's saved look (the default: 8 % padding a side, the shot unscaled).
    service().deliver(shotFixturePattern(100, 50), 1);
    // Here the padding is taken from each side's own length: 100 + 2 x 8 = 116 and 50 + 2 x 4 =
    // 58. The unstyled picture is kept beside the styled one.
    EXPECT_EQ(service().lastImage().size(), QSize(116, 58));
    EXPECT_EQ(service().lastRawImage().size(), QSize(100, 50));
}

// A still of the whole display on a real X server with a window manager: the excluded window, the chrome and (with
// "Hide Vorlen from recording" on) this program's window are on screen, yet the still shows what lies under them.
// The desktop's screen sharing gives whole displays only: a window still is refused with that reason before the
// portal is asked, so no unreachable portal's error stands in for it.
TEST(ScreenshotServiceStillTest, SharedScreenRefusesAWindowWithoutAskingThePortal)
{
    CaptureTarget window;
    window.kind = CaptureTarget::Kind::window;
    window.windowID = 5;
    const Result<CapturedImage> still =
        ScreenshotService::sharedScreenStill(window, {}, QStringLiteral("unix:path=/nonexistent/bus"), false);
    ASSERT_FALSE(still);
    EXPECT_EQ(still.error().message, QStringLiteral("This desktop gives Vorlen pictures of whole displays only: take "
                                                    "a display or an area screenshot instead."));
}

// Each window has its own colour, and the probes read the middle of a window or a spot where only
// one layer shows. At scale 1 the picture's pixels equal screen coordinates. When the X server
// can't start, the test is skipped and gives the reason.
TEST(ScreenshotServiceStillTest, LeavesOutThisProgramAndTheExcludedWindows)
{
    QString why;
    test::XServer::Options options;
    options.windowManager = true;
    const std::unique_ptr<test::XServer> server = test::XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    const QString display = server->display();
    test::setWallpaper(display, Qt::darkGreen);
    const test::TestWindow under(display, QRect(100, 100, 400, 300), Qt::red, QStringLiteral("Editor"));
    test::TestWindow excluded(display, QRect(200, 200, 120, 100), Qt::blue, QStringLiteral("Clock"));
    // Uses a process id other than this program's, so only the "Clock" exclusion can remove this
    // window, not the setting that hides the program itself.
    excluded.setPID(std::uint32_t(::getpid()) + 2);
    test::TestWindow own(display, QRect(700, 100, 200, 150), Qt::magenta, QStringLiteral("Own"));
    own.setPID(std::uint32_t(::getpid()));
    const test::TestWindow pill(display, QRect(560, 500, 160, 48), Qt::yellow, QStringLiteral("Pill"));
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(display);
    ASSERT_TRUE(desktop);
    ShareableContent content;
    // Windows appear with a delay, so the listing is repeated until at least four are present. The
    // last listing stays in content, and the windows to leave out are later worked out from it.
    ASSERT_TRUE(test::waitUntil([&] {
        content = shareableContent((*desktop)->screens(), (*desktop)->windows());
        return content.windows.size() >= 4;
    }));
    ASSERT_FALSE(content.displays.empty());
    const DisplayInfo screen = content.displays.front();
    const CaptureTarget target = CaptureTarget::display(screen, content.displays.size());
    // Without anything left out, all of them are in the picture.
    ASSERT_TRUE(test::waitUntil([&] {
        const Result<CapturedImage> plain =
            ScreenshotService::grabStill(target, content.displays, screen.frame.height(), 1.0, false, display);
        return plain && QColor(plain->image.pixel(260, 250)) == QColor(Qt::blue) &&
               QColor(plain->image.pixel(800, 175)) == QColor(Qt::magenta) &&
               QColor(plain->image.pixel(640, 524)) == QColor(Qt::yellow);
    }));
    CaptureFilters::ExclusionSettings exclusions;
    exclusions.excludedWindows = QStringLiteral("Clock");

    struct Row {
        bool hideSelf;
        // The colour expected at (800, 175), the middle of this program's window: the wallpaper
        // when it is hidden, its own magenta when it isn't.
        QColor ownPlace;
    };
    for (const Row row : {Row{true, Qt::darkGreen}, Row{false, Qt::magenta}}) {
        SCOPED_TRACE(row.hideSelf ? "hiding this program" : "showing this program");
        // The pill is passed by its window id, so it stays out in both rows, whatever hideSelf
        // says.
        const std::set<std::uint32_t> leaveOut = ScreenshotService::windowsLeftOut(
            content, screen.id, row.hideSelf, exclusions, std::int32_t(::getpid()), {pill.id()}, {});
        QImage still;
        // The window manager may still be placing the windows: the unexcluded ones show once it has.
        ASSERT_TRUE(test::waitUntil([&] {
            const Result<CapturedImage> grabbed = ScreenshotService::grabStill(
                target, content.displays, screen.frame.height(), 1.0, false, display, leaveOut);
            // A failed grab becomes a null image, which counts as not ready and is tried again.
            // The last good picture is kept for the checks after the wait.
            still = grabbed ? grabbed->image : QImage();
            return !still.isNull() && QColor(still.pixel(150, 150)) == QColor(Qt::red) &&
                   QColor(still.pixel(800, 175)) == row.ownPlace;
        }));
        // The excluded window lies on top of the red one, so its place must show red and not the
        // wallpaper: what is beneath it has to be filled in, not just cut out.
        EXPECT_EQ(QColor(still.pixel(260, 250)), QColor(Qt::red)) << "the excluded window";
        EXPECT_EQ(QColor(still.pixel(640, 524)), QColor(Qt::darkGreen)) << "the chrome";
        EXPECT_EQ(QColor(still.pixel(10, 700)), QColor(Qt::darkGreen));
    }
}

} // namespace vorlen
