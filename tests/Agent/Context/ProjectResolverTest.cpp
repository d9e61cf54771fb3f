/*
 * Checks how ProjectResolver turns a project argument into the path of one bundle, whether it gets
 * no argument, an alias, a path, a folder name, a document name or a part of a name. Real bundles
 * are written below a temporary folder, an environment variable names the Projects folder inside
 * it, and FakeHost plays the editor with its open projects. The fixture sets this up anew for each
 * of its tests, so a test only adds bundles, fills the host and compares the returned path or the
 * text of the notFound error.
 */
#include "Agent/Context/ProjectResolver.h"

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/AgentHost.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vorlen {
namespace {

// Answers come straight from the two public fields, which a test may change between two resolve
// calls. isApp() turns true as soon as one project is listed as open. context() reports a failure,
// while openEditor() succeeds without doing anything.
class FakeHost : public AgentHost {
public:
    std::vector<QString> open;
    std::optional<QString> frontmost;

    bool isApp() const override { return !open.empty(); }
    std::vector<QString> openProjects() const override { return open; }
    std::optional<QString> frontmostProject() const override { return frontmost; }
    AgentResult<std::shared_ptr<AgentContext>> context(const QString&) override
    {
        return AgentError::failed(QStringLiteral("unused"));
    }
    QCoro::Task<AgentResult<void>> openEditor(QString) override { co_return {}; }
};

class ProjectResolverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // Resolve symbolic links in the temporary folder's own path, so expectations compare canonical paths.
        rootPath_ = QDir(root_.path()).canonicalPath();
        projects_ = rootPath_ + QStringLiteral("/Projects");
        ASSERT_TRUE(QDir().mkpath(projects_));
        projectsVariable_.emplace("VORLEN_PROJECTS_FOLDER", projects_.toUtf8());
    }

    // A bundle folder "<folder>/<folderName>.vorlen" whose document is named `documentName`, modified
    // `ageSeconds` ago (the projects folder lists the newest first).
    QString makeBundle(const QString& folderName, const QString& documentName, int ageSeconds,
                       const QString& folder = {})
    {
        const QString bundle =
            (folder.isEmpty() ? projects_ : folder) + QLatin1Char('/') + folderName + QStringLiteral(".vorlen");
        // EXPECT is used in the helpers that return a value, because ASSERT leaves the function
        // with a plain return and so compiles only where the return type is void.
        EXPECT_TRUE(QDir().mkpath(bundle));
        EXPECT_TRUE(ProjectBundle::save(Project(documentName), bundle));
        // This must come after the save: creating files inside a folder updates the folder's own
        // modification time, which would make every bundle look equally new.
        std::filesystem::last_write_time(bundle.toStdString(), std::filesystem::file_time_type::clock::now() -
                                                                   std::chrono::seconds(ageSeconds));
        return bundle;
    }

    // Hands the error text to the caller for comparison. An unexpected success is recorded as a
    // failure and gives an empty string, so error() is read only when there is an error.
    QString expectNotFound(const AgentResult<QString>& result)
    {
        EXPECT_FALSE(result);
        if (result) {
            return {};
        }
        EXPECT_EQ(result.error().kind, AgentError::Kind::notFound);
        return result.error().text;
    }

    QTemporaryDir root_;
    QString rootPath_;
    QString projects_;
    // Optional, because the value is known only once SetUp has built the path. Members are
    // destroyed in reverse order, so this one ends before root_ deletes the folder the variable
    // names.
    std::optional<ScopedEnvironment> projectsVariable_;
    FakeHost host_;
};

struct AliasCase {
    // Becomes the last part of the generated test name, so it must be unique among the rows and
    // hold no spaces or punctuation.
    const char* name;
    std::optional<QString> argument;
};

class CurrentProjectAliasTest : public ProjectResolverTest, public testing::WithParamInterface<AliasCase> {};

TEST_P(CurrentProjectAliasTest, MeansTheFrontmostEditorElseTheNewestBundle)
{
    // The older bundle is created first and the newest last, with ages of 100 and 10 seconds; the
    // set ages decide, as no editor has a project open yet.
    const QString older = makeBundle(QStringLiteral("Older"), QStringLiteral("Older"), 100);
    const QString newest = makeBundle(QStringLiteral("Newest"), QStringLiteral("Newest"), 10);
    EXPECT_EQ(ProjectResolver::resolve(GetParam().argument, host_).value(), newest);

    host_.open = {rootPath_ + QStringLiteral("/Back.vorlen"), older};
    // With projects open but none frontmost, the first open one wins over the newest bundle.
    // Back.vorlen was never created, so an open project is returned without its folder having to
    // exist.
    EXPECT_EQ(ProjectResolver::resolve(GetParam().argument, host_).value(), host_.open.front());
    host_.frontmost = older;
    EXPECT_EQ(ProjectResolver::resolve(GetParam().argument, host_).value(), older);
}

// Each row must behave like a missing argument. The row with spaces shows that surrounding white
// space and letter case are ignored: "  This Project \n" counts as "this project".
INSTANTIATE_TEST_SUITE_P(Rows, CurrentProjectAliasTest,
                         testing::Values(AliasCase{"absent", std::nullopt}, AliasCase{"empty", QString()},
                                         AliasCase{"this", QStringLiteral("this")},
                                         AliasCase{"spacedWords", QStringLiteral("  This Project \n")},
                                         AliasCase{"capitals", QStringLiteral("CURRENT")},
                                         AliasCase{"frontmost", QStringLiteral("frontmost")}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProjectResolverTest, NoProjectAnywhereNamesTheProjectsFolder)
{
    EXPECT_EQ(expectNotFound(ProjectResolver::resolve(std::nullopt, host_)),
              QStringLiteral("No Vorlen projects found in %1. Pass project: \"/path/to/Name.vorlen\" or create one "
                             "with create_project_from_video.")
                  .arg(projects_));
}

TEST_F(ProjectResolverTest, FolderNameMatchesInAnyCase)
{
    // "Demo" is also a part of "Demo 2", yet the result is unique: a whole folder name goes before
    // partial matches. The document names differ from the folder names, so they can't cause the
    // match.
    const QString demo = makeBundle(QStringLiteral("Demo"), QStringLiteral("Something"), 10);
    makeBundle(QStringLiteral("Demo 2"), QStringLiteral("Other"), 20);
    EXPECT_EQ(ProjectResolver::resolve(QStringLiteral("Demo"), host_).value(), demo);
    EXPECT_EQ(ProjectResolver::resolve(QStringLiteral("demo"), host_).value(), demo);
}

TEST_F(ProjectResolverTest, ExtensionInCapitalsIsAPathAgainstTheWorkingFolder)
{
    makeBundle(QStringLiteral("Demo"), QStringLiteral("Demo"), 10);
    // The working folder belongs to the whole process, so it is restored right after the call and
    // before the result is checked.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(rootPath_));
    const AgentResult<QString> result = ProjectResolver::resolve(QStringLiteral("Demo.VORLEN"), host_);
    QDir::setCurrent(saved);
    EXPECT_EQ(expectNotFound(result),
              QStringLiteral("No Vorlen project at %1/Demo.VORLEN. Use list_projects to see available projects.")
                  .arg(rootPath_));
}

TEST_F(ProjectResolverTest, DocumentNameIsSearchedInTheFirst300Candidates)
{
    // The folder name shares nothing with the search text, so only the document name inside the
    // bundle can match. 299 open projects plus this bundle make 300 candidates, which still
    // includes it; one more open project pushes it out of the search.
    const QString launch = makeBundle(QStringLiteral("2024-05-01"), QStringLiteral("Launch video"), 10);
    // Open projects come first among the candidates; they need not exist to count.
    for (int index = 0; index < 299; ++index) {
        host_.open.push_back(QStringLiteral("%1/Gone/P%2.vorlen").arg(rootPath_).arg(index));
    }
    EXPECT_EQ(ProjectResolver::resolve(QStringLiteral("launch video"), host_).value(), launch);

    host_.open.push_back(rootPath_ + QStringLiteral("/Gone/Last.vorlen")); // the bundle is now candidate 301
    const QString message = expectNotFound(ProjectResolver::resolve(QStringLiteral("launch video"), host_));
    EXPECT_TRUE(message.startsWith(QStringLiteral("No project named \"launch video\". Available: P0, P1, ")));
    // Twelve names: P0 ... P11.
    EXPECT_TRUE(message.endsWith(QStringLiteral(", P11. Pass a .vorlen path to use a project elsewhere.")));
}

TEST_F(ProjectResolverTest, PartialNameMustBeUnique)
{
    // Matches are listed newest first, hence Demo (10 seconds) before Demo 2 (20 seconds). "mo 2"
    // shows that a part may start in the middle of a name.
    makeBundle(QStringLiteral("Demo"), QStringLiteral("A"), 10);
    const QString second = makeBundle(QStringLiteral("Demo 2"), QStringLiteral("B"), 20);
    EXPECT_EQ(expectNotFound(ProjectResolver::resolve(QStringLiteral("dem"), host_)),
              QStringLiteral("\"dem\" matches several projects: Demo, Demo 2. Pass the full path."));
    EXPECT_EQ(ProjectResolver::resolve(QStringLiteral("mo 2"), host_).value(), second);
}

TEST_F(ProjectResolverTest, UnknownNameListsTheProjectsOrNone)
{
    // A given name that matches nothing gets this message even when the projects folder is empty;
    // the message naming that folder belongs to a call without an argument.
    EXPECT_EQ(expectNotFound(ProjectResolver::resolve(QStringLiteral("Zed"), host_)),
              QStringLiteral("No project named \"Zed\". Available: (none). Pass a .vorlen path to use a project "
                             "elsewhere."));
    makeBundle(QStringLiteral("Demo"), QStringLiteral("A"), 10);
    EXPECT_EQ(expectNotFound(ProjectResolver::resolve(QStringLiteral("Zed"), host_)),
              QStringLiteral("No project named \"Zed\". Available: Demo. Pass a .vorlen path to use a project "
                             "elsewhere."));
}

TEST_F(ProjectResolverTest, PathToTheDocumentGivesItsBundle)
{
    // The bundle lies outside the projects folder, so it can be found only by its path. In the
    // second path, ".." leaves Demo.vorlen and the next part enters it again; the result has
    // neither the detour nor the final slash.
    const QString demo = makeBundle(QStringLiteral("Demo"), QStringLiteral("A"), 10, rootPath_);
    EXPECT_EQ(ProjectResolver::resolve(demo + QStringLiteral("/project.json"), host_).value(), demo);
    EXPECT_EQ(ProjectResolver::resolve(demo + QStringLiteral("/./../Demo.vorlen/"), host_).value(), demo);
}

TEST_F(ProjectResolverTest, FolderWithoutDocumentIsNoProject)
{
    // The folder exists, so the error says what it lacks instead of reporting a missing path.
    const QString folder = rootPath_ + QStringLiteral("/Plain");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(expectNotFound(ProjectResolver::resolve(folder, host_)),
              folder + QStringLiteral(" is not a Vorlen project (a .vorlen folder containing project.json)."));
}

TEST_F(ProjectResolverTest, MissingPathUnderHomeTriesTheExtension)
{
    // Makes "~" stand for the temporary folder until the test ends. "~/Talk" then becomes Talk in
    // that folder, which doesn't exist, and Talk.vorlen is found in its place.
    const ScopedEnvironment home("HOME", rootPath_.toUtf8());
    const QString talk = makeBundle(QStringLiteral("Talk"), QStringLiteral("Talk"), 10, rootPath_);
    EXPECT_EQ(ProjectResolver::resolve(QStringLiteral("~/Talk"), host_).value(), talk);
}

TEST_F(ProjectResolverTest, LinkedBundleIsTheOneOpenInTheEditor)
{
    const QString demo = makeBundle(QStringLiteral("Demo"), QStringLiteral("A"), 10);
    const QString link = rootPath_ + QStringLiteral("/Linked.vorlen");
    ASSERT_TRUE(QFile::link(demo, link));
    EXPECT_EQ(ProjectResolver::resolve(link, host_).value(), demo);
    // The existing front part of the path is resolved through the link, and the missing rest is
    // appended unchanged.
    EXPECT_EQ(ProjectResolver::canonical(link + QStringLiteral("/missing/x")), demo + QStringLiteral("/missing/x"));

    // The open bundle reached through the link and the same bundle in the projects folder are one candidate.
    host_.open = {link};
    // Counted twice, Demo would match "De" two times and end in the error about several projects.
    EXPECT_EQ(ProjectResolver::resolve(QStringLiteral("De"), host_).value(), demo);
}

TEST(ProjectResolverPathTest, AbsoluteKeepsDotsAndCanonicalRemovesThem)
{
    // The dots must stay here: if "/a" is a symbolic link, "/a/../b" may name something other than
    // "/b".
    EXPECT_EQ(ProjectResolver::absolute(QStringLiteral("/a/../b")), QStringLiteral("/a/../b"));
    EXPECT_EQ(ProjectResolver::absolute(QStringLiteral("x/y")), QDir::currentPath() + QStringLiteral("/x/y"));
    EXPECT_EQ(ProjectResolver::absolute(QStringLiteral("~/x")), QDir::homePath() + QStringLiteral("/x"));
    // Nothing of this path exists, so there are no links to follow and the dots are removed from
    // the text alone: ".." cancels "a", and the final slash goes too.
    EXPECT_EQ(ProjectResolver::canonical(QStringLiteral("/nonexistent-root/a/./../b/")),
              QStringLiteral("/nonexistent-root/b"));
}

} // namespace
} // namespace vorlen
