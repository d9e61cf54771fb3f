/*
 * Checks how CommandLineLink puts a link to the program into a user folder or, failing that, a
 * system folder, and how it quotes paths for a shell. LinkPlaces supplies the folders and stands
 * in for the privileged step, so no real system folder is written. The install table sets up the
 * user folder, runs install() once, then compares the report, the disk and the recorded privileged
 * calls. Further tests cover an occupied system folder, an empty program path and the commands
 * shown to the user.
 */
#include "Platform/Files/CommandLineLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {
namespace {

// A user folder, a system folder and a program to link to, all in a temporary folder; the privileged step is
// recorded and, when allowed, made by this process (as ln would as root).
class LinkPlaces {
public:
    LinkPlaces()
    {
        // The space in the folder name shows that the path reaches the link and the privileged
        // step in one piece.
        program_ = root_.filePath(QStringLiteral("bin dir/vorlen"));
        QDir().mkpath(QFileInfo(program_).absolutePath());
        QFile file(program_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString userBin() const { return root_.filePath(QStringLiteral("home/.local/bin")); }
    QString systemBin() const { return root_.filePath(QStringLiteral("usr/local/bin")); }
    QString program() const { return program_; }

    // The callback captures this, so the LinkPlaces object must outlive the link it returns. The
    // elevation answer is captured by value and stays fixed for that link.
    CommandLineLink link(bool elevationSucceeds)
    {
        return CommandLineLink(program_, {userBin(), systemBin()}, [this, elevationSucceeds](const QStringList& argv) {
            // Recorded before the answer is given, so a refused request counts as asked too.
            elevated.push_back(argv);
            if (!elevationSucceeds) {
                return false;
            }
            QDir().mkpath(systemBin());
            // The list is the ln program, its flags, the target at 2 and the link path at 3.
            // symlink() fails when the name exists, so the old entry is removed first, as the f
            // flag does.
            QFile::remove(argv.at(3));
            return ::symlink(QFile::encodeName(argv.at(2)).constData(), QFile::encodeName(argv.at(3)).constData()) == 0;
        });
    }

    std::vector<QStringList> elevated;

private:
    QTemporaryDir root_;
    QString program_;
};

// Gives an empty string when the path is missing or is a plain file or folder, so comparing it
// with the program's path is then simply false.
QString linkTarget(const QString& path)
{
    return QFileInfo(path).symLinkTarget();
}

// What stands in the user folder before install() runs; the last three occupy the link's own name.
enum class UserFolder { missing, writable, unwritable, holdsOldLink, holdsFile, holdsFolder };

// Makes `folder` impossible to create or write into, for root too: a file stands where its parent would be.
void blockFolder(const QString& folder)
{
    // For home/.local/bin this makes home a folder and .local a file, so bin can never be created
    // below it. Permission bits would not do, since root ignores them.
    const QString parent = QFileInfo(folder).absolutePath();
    QDir().mkpath(QFileInfo(parent).absolutePath());
    QFile blocker(parent);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

// The first three fields set the row up and the rest are expectations. A row may install
// successfully and still have no link in the user folder, when the system folder was used.
struct InstallCase {
    const char* name;
    UserFolder user;
    bool elevationSucceeds;
    CommandLineLink::Outcome outcome;
    bool linkedInUserFolder;
    bool askedForPrivileges;
};

class InstallTest : public testing::TestWithParam<InstallCase> {};

TEST_P(InstallTest, LinksWithoutPrivilegesFirstAndNeverReplacesAFile)
{
    LinkPlaces places;
    const QString userLink = QDir(places.userBin()).filePath(QStringLiteral("vorlen"));
    switch (GetParam().user) {
    case UserFolder::missing:
        break;
    case UserFolder::writable:
        ASSERT_TRUE(QDir().mkpath(places.userBin()));
        break;
    case UserFolder::unwritable:
        blockFolder(places.userBin());
        break;
    case UserFolder::holdsOldLink:
        ASSERT_TRUE(QDir().mkpath(places.userBin()));
        // The target does not exist, so a check that follows links would call the name free
        // although it is taken.
        ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/old-vorlen"), userLink));
        break;
    // The braces end the QFile's life here, so its bytes are flushed and the file is closed before
    // install() runs.
    case UserFolder::holdsFile: {
        ASSERT_TRUE(QDir().mkpath(places.userBin()));
        QFile other(userLink);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("another program");
        break;
    }
    case UserFolder::holdsFolder:
        // One call makes a folder under the link's own name with a subfolder in it, so a loss of
        // its contents can be seen later.
        ASSERT_TRUE(QDir().mkpath(userLink + QStringLiteral("/inside")));
        break;
    }

    const std::optional<CommandLineLink::Report> report = places.link(GetParam().elevationSucceeds).install();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->outcome, GetParam().outcome);
    EXPECT_EQ(linkTarget(userLink) == places.program(), GetParam().linkedInUserFolder);
    EXPECT_EQ(!places.elevated.empty(), GetParam().askedForPrivileges);
    if (GetParam().askedForPrivileges) {
        // An argument list, no shell text; -n so an old link to a folder is replaced, not followed.
        EXPECT_EQ(places.elevated.front(),
                  (QStringList{QStringLiteral("/bin/ln"), QStringLiteral("-sfn"), places.program(),
                               QDir(places.systemBin()).filePath(QStringLiteral("vorlen"))}));
    }
    switch (GetParam().outcome) {
    case CommandLineLink::Outcome::installed:
        EXPECT_EQ(report->message, QStringLiteral("Command line tool installed"));
        EXPECT_TRUE(report->informative.startsWith(
            QStringLiteral("Try in a terminal:\n  vorlen ask ~/VorlenProjects/<project>.vorlen \"zoom in on every "
                           "click\"\n  vorlen agent list\n  vorlen mcp   (for Claude Code, Codex, Cursor\u2026)")));
        break;
    case CommandLineLink::Outcome::refused:
        EXPECT_EQ(report->message, QStringLiteral("The command line tool wasn't installed"));
        EXPECT_TRUE(report->informative.contains(userLink)) << report->informative.toStdString();
        break;
    case CommandLineLink::Outcome::failed:
        EXPECT_EQ(report->message, QStringLiteral("The command line tool wasn't installed"));
        // When nothing could be installed, the text must end with the command to run by hand. The
        // second link object is built only to get that command for the same paths.
        EXPECT_TRUE(report->informative.endsWith(places.link(false).manualCommand()))
            << report->informative.toStdString();
        break;
    }
    // What was there before stays: the other program's bytes, the folder's contents.
    if (GetParam().user == UserFolder::holdsFile) {
        QFile other(userLink);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), QByteArray("another program"));
    }
    if (GetParam().user == UserFolder::holdsFolder) {
        EXPECT_TRUE(QFileInfo(userLink + QStringLiteral("/inside")).isDir());
    }
    // No staged link is left behind.
    EXPECT_EQ(QDir(places.userBin())
                  .entryList(QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::AllEntries)
                  .filter(QStringLiteral(".vorlen.")),
              QStringList());
}

using O = CommandLineLink::Outcome;
// The two rows with a foreign file or folder let elevation succeed yet expect no request, which
// shows that the refusal comes before privileges are considered.
INSTANTIATE_TEST_SUITE_P(
    Rows, InstallTest,
    testing::Values(InstallCase{"missingFolderIsMade", UserFolder::missing, false, O::installed, true, false},
                    InstallCase{"writable", UserFolder::writable, false, O::installed, true, false},
                    InstallCase{"oldLinkReplaced", UserFolder::holdsOldLink, false, O::installed, true, false},
                    InstallCase{"unwritableAsksForPrivileges", UserFolder::unwritable, true, O::installed, false, true},
                    InstallCase{"refusedPrivilegesFail", UserFolder::unwritable, false, O::failed, false, true},
                    InstallCase{"fileIsLeftAlone", UserFolder::holdsFile, true, O::refused, false, false},
                    InstallCase{"folderIsLeftAlone", UserFolder::holdsFolder, true, O::refused, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CommandLineLinkTest, AFileInTheSystemFolderIsNotReplacedWithPrivilegesEither)
{
    LinkPlaces places;
    // The user folder has to be unusable, or install() would succeed there and never look at the
    // system folder.
    blockFolder(places.userBin());
    ASSERT_TRUE(QDir().mkpath(places.systemBin()));
    const QString systemLink = QDir(places.systemBin()).filePath(QStringLiteral("vorlen"));
    QFile other(systemLink);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const std::optional<CommandLineLink::Report> report = places.link(true).install();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->outcome, CommandLineLink::Outcome::refused);
    EXPECT_EQ(report->linkPath, systemLink);
    EXPECT_TRUE(places.elevated.empty());
    EXPECT_FALSE(QFileInfo(systemLink).isSymLink());
}

TEST(CommandLineLinkTest, WithoutAKnownProgramNothingIsDoneOrSaid)
{
    LinkPlaces places;
    // The privileged step is null, which is fine only because an empty program path makes
    // install() return before it is needed.
    const CommandLineLink link(QString(), {places.userBin(), places.systemBin()}, nullptr);
    EXPECT_FALSE(link.install().has_value());
    EXPECT_FALSE(QFileInfo::exists(places.userBin()));
}

// What a POSIX shell makes of the quoted text, run through /bin/sh.
QString shellEcho(const QString& quoted)
{
    // The format prints its argument as it is, without a newline. If a path fell apart into two
    // words, printf would print them joined, so "/opt/My Apps" would come back as "/opt/MyApps"
    // and the comparison would fail.
    const QByteArray command = "printf '%s' " + quoted.toUtf8();
    FILE* pipe = ::popen(command.constData(), "r");
    QByteArray out;
    char buffer[256];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, qsizetype(read));
    }
    ::pclose(pipe);
    return QString::fromUtf8(out);
}

TEST(CommandLineLinkTest, ShownCommandsQuoteEveryPathAsOneShellWord)
{
    // Were the quoting broken, the shell would only ever make a marker file here.
    const QTemporaryDir sandbox;
    const QString marker = sandbox.filePath(QStringLiteral("injected"));
    // The paths cover a space, both kinds of quote, variable and command substitution and a
    // backslash. The last two would create the marker file if the shell ran them.
    const QStringList paths{QStringLiteral("/opt/My Apps/vorlen"),
                            QStringLiteral("/opt/it's/vorlen"),
                            QStringLiteral("/opt/\"q\"/vorlen"),
                            QStringLiteral("/opt/$HOME/`true`/vorlen"),
                            QStringLiteral("/opt/back\\slash/vorlen"),
                            QStringLiteral("/opt/'; touch %1; '/vorlen").arg(marker),
                            QStringLiteral("/opt/$(touch %1)/vorlen").arg(marker)};
    for (const QString& path : paths) {
        EXPECT_EQ(shellEcho(CommandLineLink::shellQuoted(path)), path) << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote is
    // added and the text is opened again: 'a', then \', then 'b'.
    EXPECT_EQ(CommandLineLink::shellQuoted(QStringLiteral("a'b")), QStringLiteral("'a'\\''b'"));

    const CommandLineLink link(QStringLiteral("/opt/it's here/vorlen"),
                               {QStringLiteral("/home/u/.local/bin"), QStringLiteral("/usr/local/bin")}, nullptr);
    // The command names the system folder, the last in the list, and not the user folder before
    // it.
    EXPECT_EQ(link.manualCommand(), QStringLiteral("sudo ln -sfn '/opt/it'\\''s here/vorlen' '/usr/local/bin/vorlen'"));
}

} // namespace
} // namespace vorlen
