#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace vorlen::test {

// A screen reader walking the whole accessibility tree beside a person test, over and over (the walker of
// tests/Editor/Window/tree_walker.py, every VORLEN_TREE_WALK_MS milliseconds, 50 unless set, or after a longer walk
// a rest VORLEN_TREE_WALK_REST times as long, 3 unless set; VORLEN_TREE_WALKER=0 leaves it out), and the crashes of
// the program it reads: a fatal signal, a sanitizer's report or a fault in the kernel's log. Thread: the test's.
class TreeWalker {
public:
    TreeWalker() = default;
    TreeWalker(const TreeWalker&) = delete;
    TreeWalker& operator=(const TreeWalker&) = delete;
    // Stops the walker when finish() did not.
    ~TreeWalker();

    // Starts walking the tree of the accessibility bus at `accessibilityAddress` (of the session bus at
    // `sessionAddress`, for programs on `display`), and sends the sanitizer reports of programs started with
    // `environment` to a folder of the walker's. False with the reason in `why` when the walker cannot run here
    // (no system python with the AT-SPI bindings), true without walking when it is left out.
    bool start(const QString& accessibilityAddress, const QString& sessionAddress, const QString& display,
               QProcessEnvironment& environment, QString* why);
    bool isWalking() const { return started_; }
    // Waits until a whole walk started after this call has ended: what shows now has been read. True at once when
    // the walker is left out; false when no such walk ended within three minutes (a sanitized program on a loaded
    // machine answered a walk of the settings window in 45 s).
    bool waitForWalk() const;

    // Ends `program` as a signal ends it when it still runs (and kills it when it has not ended after a while),
    // stops the walker and returns what went wrong, in words: the program ended on a fatal signal, a sanitizer
    // reported, the kernel logged a fault of a program read, or the walker stopped on its own. With
    // `expectsTheProgram`, also when no walk read more than a handful of nodes: the walker never read the program.
    // Slow: waits for the program's way out.
    QStringList finish(QProcess& program, bool expectsTheProgram);

    // The walker's counts, for the test's log.
    QString summary() const;

private:
    std::optional<QJsonObject> stats() const;

    QTemporaryDir folder_;
    QProcess walker_;
    bool started_ = false;
    std::optional<qsizetype> kernelLogMark_;
    QSet<qint64> programs_;
};

} // namespace vorlen::test
