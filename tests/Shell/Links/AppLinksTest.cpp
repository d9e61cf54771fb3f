#include "Shell/Links/AppLinks.h"

#include "Core/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorlen {
namespace {

AppLinkSettings settingsWith(QString support, QString feedback)
{
    AppLinkSettings settings;
    settings.supportEmail = std::move(support);
    settings.feedbackEmail = std::move(feedback);
    settings.website = QStringLiteral("https://vorlen.app");
    return settings;
}

// The links handed to the desktop.
struct OpenedLinks {
    std::vector<QUrl> urls;
    AppLinks::UrlOpener opener()
    {
        return [this](const QUrl& url) {
            urls.push_back(url);
            return true;
        };
    }
};

std::string queryValue(const QUrl& url, const QString& key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded).toStdString();
}

TEST(AppLinksTest, MailLinkEncodesEveryReservedCharacterOfItsFields)
{
    const QString body = QStringLiteral("a & b + c = d; #1?\nline two\n—\n100%");
    const std::optional<QUrl> url =
        AppLinks::mailURL(QStringLiteral("support@vorlen.app"), QStringLiteral("Q&A +1"), body);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(
        url->toEncoded(),
        QByteArray("mailto:support@vorlen.app?subject=Q%26A%20%2B1&body=a%20%26%20b%20%2B%20c%20%3D%20d%3B%20%231%3F"
                   "%0Aline%20two%0A%E2%80%94%0A100%25"));
    // What a mail program reads back.
    EXPECT_EQ(url->path(), QStringLiteral("support@vorlen.app"));
    EXPECT_EQ(queryValue(*url, QStringLiteral("subject")), "Q&A +1");
    EXPECT_EQ(queryValue(*url, QStringLiteral("body")), body.toStdString());

    EXPECT_FALSE(AppLinks::mailURL(QString(), QStringLiteral("s"), QStringLiteral("b")).has_value());
    EXPECT_FALSE(AppLinks::mailURL(QStringLiteral("  "), QStringLiteral("s"), QStringLiteral("b")).has_value());
}

// The desktop's own openers, here scripts of the test's own on PATH: xdg-open and xdg-email say through their exit
// status (3: no program found) that nothing took the link, and the person is then told, naming the address.
TEST(AppLinksTest, ALinkNoProgramTakesIsToldWithItsAddress)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const auto script = [&](const char* name, int status) {
        QFile file(tools.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArrayLiteral("#!/bin/sh\necho \"$@\" >> \"$0.log\"\nexit ") + QByteArray::number(status) +
                   '\n');
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    for (const int status : {3, 0}) {
        SCOPED_TRACE(status);
        script("xdg-open", status);
        script("xdg-email", status);
        const ScopedEnvironment path("PATH", QFile::encodeName(tools.path()) + ":/usr/bin:/bin");
        AppLinks links(settingsWith(QStringLiteral("help@vorlen.app"), QString()));
        std::vector<QUrl> unanswered;
        links.setUnanswered([&](const QUrl& url) { unanswered.push_back(url); });
        links.openRoadmap();
        links.contactSupport();
        QFile mailLog(tools.filePath(QStringLiteral("xdg-email.log")));
        QFile openLog(tools.filePath(QStringLiteral("xdg-open.log")));
        if (status != 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return unanswered.size() == 2; }, 10000));
            std::sort(unanswered.begin(), unanswered.end(),
                      [](const QUrl& a, const QUrl& b) { return a.scheme() < b.scheme(); });
            EXPECT_EQ(unanswered[0], QUrl(QStringLiteral("https://vorlen.app")));
            EXPECT_EQ(unanswered[1].scheme(), QStringLiteral("mailto"));
            EXPECT_EQ(AppLinks::unansweredText(unanswered[0]),
                      std::make_pair(QStringLiteral("Couldn't open the link"),
                                     QStringLiteral("No web browser took the link. Set up a browser, or open "
                                                    "https://vorlen.app in one yourself.")));
            EXPECT_EQ(AppLinks::unansweredText(unanswered[1]),
                      std::make_pair(QStringLiteral("Couldn't start an email"),
                                     QStringLiteral("No mail program took the message. Set up a mail program, or "
                                                    "write to help@vorlen.app yourself.")));
        } else {
            // Both ran and took their links: nothing is said.
            ASSERT_TRUE(QTest::qWaitFor([&] { return mailLog.exists() && openLog.exists(); }, 10000));
            QTest::qWait(200);
            EXPECT_TRUE(unanswered.empty());
        }
        QFile::remove(mailLog.fileName());
        QFile::remove(openLog.fileName());
    }
}

TEST(AppLinksTest, FeedbackGoesToTheSupportAddressWhenThereIsNoFeedbackAddress)
{
    OpenedLinks opened;
    AppLinks(settingsWith(QStringLiteral("help@vorlen.app"), QString()), opened.opener()).sendFeedback();
    AppLinks(settingsWith(QStringLiteral("help@vorlen.app"), QStringLiteral("ideas@vorlen.app")), opened.opener())
        .sendFeedback();
    AppLinks(settingsWith(QString(), QString()), opened.opener()).sendFeedback();

    ASSERT_EQ(opened.urls.size(), 2u);
    EXPECT_EQ(opened.urls[0].path(), QStringLiteral("help@vorlen.app"));
    EXPECT_EQ(opened.urls[1].path(), QStringLiteral("ideas@vorlen.app"));
    EXPECT_EQ(queryValue(opened.urls[0], QStringLiteral("subject")), "Vorlen feedback");
    EXPECT_EQ(
        queryValue(opened.urls[0], QStringLiteral("body")),
        (QStringLiteral("What would make Vorlen better for you?\n\n\n—\n") + AppLinks::systemSummary()).toStdString());
}

TEST(AppLinksTest, SupportMailAsksWhatHappenedAndNeedsTheSupportAddress)
{
    OpenedLinks opened;
    AppLinks(settingsWith(QString(), QStringLiteral("ideas@vorlen.app")), opened.opener()).contactSupport();
    EXPECT_TRUE(opened.urls.empty());

    AppLinks(settingsWith(QStringLiteral("help@vorlen.app"), QString()), opened.opener()).contactSupport();
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(queryValue(opened.urls[0], QStringLiteral("subject")), "Vorlen support");
    EXPECT_EQ(queryValue(opened.urls[0], QStringLiteral("body")),
              (QStringLiteral("What happened, and what did you expect?\n\nSteps to reproduce:\n1. \n\n—\n") +
               AppLinks::systemSummary())
                  .toStdString());
}

TEST(AppLinksTest, ProfileLinksDropAtSignsAroundTheHandle)
{
    for (const QString& handle : {QStringLiteral("vorlen"), QStringLiteral("@vorlen"), QStringLiteral("@@vorlen@")}) {
        AppLinkSettings settings;
        settings.xHandle = handle;
        settings.threadsHandle = handle;
        const AppLinks links(settings);
        EXPECT_EQ(links.xURL(), QUrl(QStringLiteral("https://x.com/vorlen"))) << handle.toStdString();
        EXPECT_EQ(links.threadsURL(), QUrl(QStringLiteral("https://www.threads.net/@vorlen"))) << handle.toStdString();
    }
    const AppLinks none{AppLinkSettings{}};
    EXPECT_EQ(none.xURL(), std::nullopt);
    EXPECT_EQ(none.threadsURL(), std::nullopt);
    EXPECT_EQ(none.roadmap(), std::nullopt);
}

TEST(AppLinksTest, RoadmapFallsBackToTheWebSiteAndNeedsAScheme)
{
    AppLinkSettings settings = settingsWith(QString(), QString());
    EXPECT_EQ(AppLinks(settings).roadmap(), QUrl(QStringLiteral("https://vorlen.app")));
    settings.roadmapURL = QStringLiteral("https://vorlen.app/roadmap");
    EXPECT_EQ(AppLinks(settings).roadmap(), QUrl(QStringLiteral("https://vorlen.app/roadmap")));
    settings.roadmapURL = QStringLiteral("vorlen.app/roadmap");
    EXPECT_EQ(AppLinks(settings).roadmap(), std::nullopt);

    OpenedLinks opened;
    settings.roadmapURL.clear();
    AppLinks(settings, opened.opener()).openRoadmap();
    AppLinks(settings, opened.opener()).followOnX();
    EXPECT_EQ(opened.urls, std::vector<QUrl>{QUrl(QStringLiteral("https://vorlen.app"))});
}

TEST(AppLinksTest, BuiltInSettingsComeFromTheBuild)
{
    const AppLinkSettings settings = AppLinks::builtInSettings();
    EXPECT_TRUE(settings.website.startsWith(QStringLiteral("https://"))) << settings.website.toStdString();
    EXPECT_EQ(settings.updateFeedURL, settings.website + QStringLiteral("/updates.json"));
    EXPECT_EQ(settings.privacyURL, settings.website + QStringLiteral("/privacy"));
    EXPECT_FALSE(settings.supportEmail.isEmpty());
}

struct SummaryCase {
    const char* name;
    QByteArray osRelease;
    QByteArray productName;
    QString expectedTail;
};

class SystemSummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SystemSummaryTest, NamesTheSystemAndTheMachine)
{
    const SummaryCase& row = GetParam();
    EXPECT_EQ(
        AppLinks::systemSummary(row.osRelease, row.productName, QStringLiteral("x86_64")).toStdString(),
        (QStringLiteral("Vorlen ") + AppLinks::appVersion() + QStringLiteral(" · ") + row.expectedTail).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SystemSummaryTest,
    testing::Values(
        SummaryCase{"debian", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
                    "ThinkPad X1 Carbon Gen 11\n",
                    QStringLiteral("Debian GNU/Linux 12 (bookworm) · ThinkPad X1 Carbon Gen 11")},
        SummaryCase{"singleQuotesAndEscapes", "PRETTY_NAME='Arch Linux'\n", "", QStringLiteral("Arch Linux · x86_64")},
        SummaryCase{"escapedQuote", "PRETTY_NAME=\"My \\\"Own\\\" \\$OS\"", " \n",
                    QStringLiteral("My \"Own\" $OS · x86_64")},
        SummaryCase{"unquoted", "ID=x\nPRETTY_NAME=Plain\n", "Box", QStringLiteral("Plain · Box")},
        SummaryCase{"noFile", "", "", QStringLiteral("Linux · x86_64")}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
