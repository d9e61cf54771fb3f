#include "Shell/Links/UpdateChecker.h"

#include "Editor/Model/EditorDialogs.h"
#include "Shell/Links/LoopbackHttpsServer.h"
#include "Shell/Links/UpdateFeed.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen {
namespace {

// Records what the check shows (news marked "(i)", offers with both buttons); answers with `confirmAnswer`.
class UpdateAlerts final : public EditorDialogs {
public:
    bool confirm(const QString& message, const QString& informative, const QString& confirmLabel) override
    {
        shown.push_back(message + QStringLiteral(" | ") + informative + QStringLiteral(" | [") + confirmLabel +
                        QLatin1Char(']'));
        return confirmAnswer;
    }
    void alert(const QString& message, const QString& informative) override
    {
        shown.push_back(message + QStringLiteral(" | ") + informative);
    }
    void inform(const QString& message, const QString& informative) override
    {
        shown.push_back(QStringLiteral("(i) ") + message + QStringLiteral(" | ") + informative);
    }
    bool offer(const QString& message, const QString& informative, const QString& acceptLabel,
               const QString& declineLabel) override
    {
        shown.push_back(message + QStringLiteral(" | ") + informative + QStringLiteral(" | [") + acceptLabel +
                        QStringLiteral("] [") + declineLabel + QLatin1Char(']'));
        return confirmAnswer;
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QStringList> chooseFiles(const QString&, const QStringList&, bool) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QStringList&) override
    {
        return std::nullopt;
    }

    bool confirmAnswer = true;
    std::vector<QString> shown;
};

const TestCertificate& certificate()
{
    static const TestCertificate made = TestCertificate::make();
    return made;
}

QByteArray newerFeed()
{
    return R"({"version": "1.5.0", "url": "https://vorlen.app/download", "notes": "Faster export."})";
}

LoopbackHttpsServer::Answer json(QByteArray body, int status = 200, QByteArray reason = "OK")
{
    return LoopbackHttpsServer::Answer{
        status, std::move(reason), {{"Content-Type", "application/json"}}, std::move(body), false};
}

// A check of the feed on a loopback HTTPS server whose certificate is trusted through the test hook.
class UpdateCheckerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certificate().failure.isEmpty()) << certificate().failure.toStdString();
        QString failure;
        ASSERT_TRUE(server_.start(certificate(), &failure)) << failure.toStdString();
    }

    UpdateChecker::Options options(const QString& path) const
    {
        UpdateChecker::Options options;
        options.feedURL = server_.url(path);
        options.runningVersion = QStringLiteral("1.4.2");
        options.caCertificatesForTesting = {certificate().certificate};
        options.openDownload = [this](const QUrl& url) {
            opened_.push_back(url.toString());
            return true;
        };
        return options;
    }

    // Runs one check to its end; what it showed.
    std::vector<QString> check(UpdateChecker::Options options)
    {
        UpdateChecker checker(dialogs_, std::move(options));
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        EXPECT_TRUE(checker.check());
        EXPECT_TRUE(finished.wait(30000));
        return dialogs_.shown;
    }

    LoopbackHttpsServer server_;
    UpdateAlerts dialogs_;
    mutable std::vector<QString> opened_;
};

struct FeedCase {
    const char* name;
    LoopbackHttpsServer::Answer answer;
    QString shown;
};

class UpdateCheckerAnswerTest : public UpdateCheckerTest, public testing::WithParamInterface<FeedCase> {};

TEST_P(UpdateCheckerAnswerTest, ShowsTheAlertForTheAnswer)
{
    server_.route("/updates.json", GetParam().answer);
    const std::vector<QString> shown = check(options(QStringLiteral("/updates.json")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().toStdString(), GetParam().shown.toStdString());
    if (!GetParam().shown.contains(QStringLiteral("[Download]"))) {
        EXPECT_TRUE(opened_.empty()) << "a link was opened without an offer";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateCheckerAnswerTest,
    testing::Values(
        FeedCase{"newerWithNotes", json(newerFeed()),
                 QStringLiteral("Vorlen 1.5.0 is available | Faster export.\n\nYou have 1.4.2. | [Download] [Later]")},
        FeedCase{"newerWithoutNotes", json(R"({"version": "1.10", "url": "https://vorlen.app/d", "extra": 1})"),
                 QStringLiteral("Vorlen 1.10 is available | You have 1.4.2. | [Download] [Later]")},
        FeedCase{"emptyNotesKeepTheLineBreaks", json(R"({"version": "2", "url": "https://vorlen.app/d", "notes": ""})"),
                 QStringLiteral("Vorlen 2 is available | \n\nYou have 1.4.2. | [Download] [Later]")},
        FeedCase{"sameVersion", json(R"({"version": "1.4.2", "url": "https://vorlen.app/d"})"),
                 QStringLiteral("(i) Vorlen is up to date | You have the latest version (1.4.2).")},
        FeedCase{"olderVersion", json(R"({"version": "1.4.1.9", "url": "https://vorlen.app/d"})"),
                 QStringLiteral("(i) Vorlen is up to date | You have the latest version (1.4.2).")},
        // Only an https download is offered; a newer version with another link is still named, with the refusal.
        FeedCase{"newerButPlainHttp", json(R"({"version": "9.0", "url": "http://vorlen.app/d"})"),
                 QStringLiteral("Vorlen 9.0 is available | Its download link (http://vorlen.app/d) was refused: "
                                "updates are downloaded only over https. You have 1.4.2.")},
        FeedCase{"newerWithoutAHost", json(R"({"version": "9.0", "url": "https:///d"})"),
                 QStringLiteral("Vorlen 9.0 is available | Its download link (https:///d) was refused: updates are "
                                "downloaded only over https. You have 1.4.2.")},
        FeedCase{"olderAndPlainHttp", json(R"({"version": "1.0", "url": "http://vorlen.app/d"})"),
                 QStringLiteral("(i) Vorlen is up to date | You have the latest version (1.4.2).")},
        // An error page that happens to hold a feed is still an error.
        FeedCase{"notFoundWithAFeedBody", json(newerFeed(), 404, "Not Found"),
                 QStringLiteral("Couldn't check for updates | The update server answered with HTTP status 404 (Not "
                                "Found).")},
        FeedCase{"serverError", json("{}", 503, "Service Unavailable"),
                 QStringLiteral("Couldn't check for updates | The update server answered with HTTP status 503 "
                                "(Service Unavailable).")},
        FeedCase{"noFeed", json("<html>maintenance</html>"),
                 QStringLiteral("Couldn't check for updates | The update feed is not valid JSON. Invalid JSON at byte "
                                "0: expected a value, found '<'.")},
        FeedCase{"redirectLoop", LoopbackHttpsServer::Answer{302, "Found", {{"Location", "/updates.json"}}},
                 QStringLiteral("Couldn't check for updates | The update server sent the request on more than 5 "
                                "times.")},
        FeedCase{"versionMissing", json(R"({"url": "https://vorlen.app/d"})"),
                 QStringLiteral("Couldn't check for updates | The update feed has no “version”.")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(UpdateCheckerTest, DownloadOpensTheFeedsAddressAndLaterOpensNothing)
{
    server_.route("/updates.json", json(newerFeed()));
    check(options(QStringLiteral("/updates.json")));
    EXPECT_EQ(opened_, std::vector<QString>{QStringLiteral("https://vorlen.app/download")});

    dialogs_.confirmAnswer = false;
    check(options(QStringLiteral("/updates.json")));
    EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(UpdateCheckerTest, FollowsARedirectOnTheSameOrigin)
{
    server_.route("/old.json", LoopbackHttpsServer::Answer{301, "Moved Permanently", {{"Location", "/updates.json"}}});
    server_.route("/updates.json", json(newerFeed()));
    const std::vector<QString> shown = check(options(QStringLiteral("/old.json")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown.front().startsWith(QStringLiteral("Vorlen 1.5.0 is available"))) << shown.front().toStdString();
    EXPECT_EQ(server_.requests(), (QList<QByteArray>{"/old.json", "/updates.json"}));
}

TEST_F(UpdateCheckerTest, RefusesARedirectToAnotherOrigin)
{
    // The same host on another port is another origin, and it would answer with a newer version.
    LoopbackHttpsServer elsewhere;
    QString failure;
    ASSERT_TRUE(elsewhere.start(certificate(), &failure)) << failure.toStdString();
    elsewhere.route("/updates.json", json(newerFeed()));
    const QByteArray target = elsewhere.url(QStringLiteral("/updates.json")).toUtf8();
    server_.route("/updates.json", LoopbackHttpsServer::Answer{302, "Found", {{"Location", target}}});

    const std::vector<QString> shown = check(options(QStringLiteral("/updates.json")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().toStdString(), QStringLiteral("Couldn't check for updates | The update server sent the "
                                                          "request on to another site (%1), which is not followed.")
                                               .arg(QString::fromUtf8(target))
                                               .toStdString());
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(UpdateCheckerTest, GivesUpOnAServerThatDoesNotAnswer)
{
    server_.route("/updates.json", LoopbackHttpsServer::Answer{.isSilent = true});
    UpdateChecker::Options quick = options(QStringLiteral("/updates.json"));
    quick.timeout = std::chrono::milliseconds(300);
    const std::vector<QString> shown = check(quick);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().toStdString(),
              "Couldn't check for updates | The update server did not answer within 0.3 seconds.");
}

// Certificates are checked: without the test's trust the same server is refused.
TEST_F(UpdateCheckerTest, AnUntrustedCertificateIsAFailure)
{
    server_.route("/updates.json", json(newerFeed()));
    UpdateChecker::Options untrusted = options(QStringLiteral("/updates.json"));
    untrusted.caCertificatesForTesting.clear();
    const std::vector<QString> shown = check(untrusted);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown.front().startsWith(QStringLiteral("Couldn't check for updates | ")))
        << shown.front().toStdString();
    EXPECT_TRUE(opened_.empty());
}

TEST_F(UpdateCheckerTest, AFeedThatIsNotHttpsIsNeverAsked)
{
    server_.route("/updates.json", json(newerFeed()));
    for (const QString& feed :
         {server_.url(QStringLiteral("/updates.json")).replace(QStringLiteral("https:"), QStringLiteral("http:")),
          QStringLiteral("vorlen.app/updates.json"), QString()}) {
        UpdateChecker::Options plain = options(QStringLiteral("/updates.json"));
        plain.feedURL = feed;
        UpdateChecker checker(dialogs_, plain);
        EXPECT_FALSE(checker.check()) << feed.toStdString();
    }
    QTest::qWait(200);
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_TRUE(server_.requests().isEmpty());
}

// ---- version comparison

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    int expected;
};

class UpdateCompareTest : public testing::TestWithParam<CompareCase> {};

TEST_P(UpdateCompareTest, OrdersDottedVersions)
{
    const CompareCase& row = GetParam();
    EXPECT_EQ(UpdateChecker::compare(QString::fromUtf8(row.a), QString::fromUtf8(row.b)), row.expected);
    EXPECT_EQ(UpdateChecker::compare(QString::fromUtf8(row.b), QString::fromUtf8(row.a)), -row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateCompareTest,
    testing::Values(CompareCase{"tenAfterNine", "1.10", "1.9", 1}, CompareCase{"missingPieceIsZero", "1.2", "1.2.0", 0},
                    CompareCase{"firstPieceDecides", "2.0", "10", -1}, CompareCase{"emptyTextIsZero", "", "0", 0},
                    CompareCase{"emptyPiecesDropped", "1..2", "1.2", 0},
                    // A release candidate counts as its leading number, never "23": 1.2-rc3 is older than 1.22.
                    CompareCase{"releaseCandidateIsItsLeadingNumber", "1.2-rc3", "1.22", -1},
                    CompareCase{"releaseCandidateEqualsItsRelease", "2-rc3", "2", 0},
                    CompareCase{"prefixedPieceCountsItsDigits", "r2", "2", 0},
                    CompareCase{"noDigitsIsZero", "0-beta", "0", 0}, CompareCase{"wordIsZero", "1.beta", "1.0", 0},
                    // Arabic-Indic digits are not read as numbers.
                    CompareCase{"nonAsciiDigitsAreZero", "\u0662", "0", 0},
                    CompareCase{"beyondInt64IsZero", "99999999999999999999", "0", 0},
                    CompareCase{"int64MaxStillReads", "9223372036854775807", "9223372036854775806", 1},
                    CompareCase{"anyVersionBeatsZero", "0.0.1", "0", 1}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- the feed document

TEST(UpdateFeedTest, DecodesTheThreeKeysAndIgnoresOthers)
{
    const Result<UpdateFeed> feed =
        UpdateFeed::decode(R"({"version": "1.4.2", "url": "https://x/y", "notes": "n", "size": 3})");
    ASSERT_TRUE(feed.has_value());
    EXPECT_EQ(*feed, (UpdateFeed{QStringLiteral("1.4.2"), QStringLiteral("https://x/y"), QStringLiteral("n")}));

    const Result<UpdateFeed> nullNotes = UpdateFeed::decode(R"({"version": "1", "url": "u", "notes": null})");
    ASSERT_TRUE(nullNotes.has_value());
    EXPECT_EQ(nullNotes->notes, std::nullopt);
}

TEST(UpdateFeedTest, RefusesDocumentsThatAreNoFeed)
{
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"", QStringLiteral("The update feed is not valid JSON.")},
        {"[1]", QStringLiteral("The update feed is an array, not an object.")},
        {R"({"version": "1"})", QStringLiteral("The update feed has no “url”.")},
        {R"({"version": 1.5, "url": "u"})", QStringLiteral("The update feed's “version” is a number, not a string.")},
        {R"({"version": "1", "url": null})", QStringLiteral("The update feed's “url” is null, not a string.")},
        {R"({"version": "1", "url": "u", "notes": ["a"]})",
         QStringLiteral("The update feed's “notes” is an array, not a string.")},
    };
    for (const auto& [json, message] : cases) {
        const Result<UpdateFeed> feed = UpdateFeed::decode(json);
        ASSERT_FALSE(feed.has_value()) << json.toStdString();
        EXPECT_EQ(feed.error().message, message) << json.toStdString();
    }
}

} // namespace
} // namespace vorlen
