#pragma once

#include "Services/Recording/TakeRecovery.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace vorlen {

// Asks what becomes of the takes a stopped program left unsaved in the projects folder (a crash, a power loss, a
// save that failed): one dialog lists every one of them, ticked, with its start and length; "Recover" saves the
// ticked ones as projects and opens each in the editor, "Delete" throws the ticked ones away after a confirmation,
// "Later" keeps them all for the next offer. A take without a screen movie can only be deleted. Takes that could not
// be recovered stay, and a warning names them with the reason. Recovering (a cut file repaired, the project saved)
// runs on a worker thread while the dialog says which take it is at, so a long take never freezes the application.
// Thread: main thread only.
class InterruptedTakesOffer : public QDialog {
    Q_OBJECT
public:
    using OpenEditor = std::function<void(const QString& bundle)>;

    InterruptedTakesOffer(std::vector<InterruptedTake> takes, QString projectsFolder, OpenEditor openEditor,
                          QWidget* parent = nullptr);

    // Shows the offer, without waiting for the answer, when "<projectsFolder>/.vorlen-takes" holds takes no running
    // program holds; only the takes in `onlyFolders` when that is not empty. Returns the dialog (it deletes itself
    // when closed), or null when there is nothing to offer.
    static InterruptedTakesOffer* offer(const QString& projectsFolder, OpenEditor openEditor,
                                        const QStringList& onlyFolders = {});

    // The offer of the one take a failed save kept in `workFolder` ("<projects>/.vorlen-takes/<take>"), for the
    // recorder's onTakeKept; null when no stopped program holds it any more.
    static InterruptedTakesOffer* offerKept(const QString& workFolder, OpenEditor openEditor);

    const std::vector<InterruptedTake>& takes() const { return takes_; }
    QListWidget* list() const { return list_; }
    QPushButton* recoverButton() const { return recover_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* laterButton() const { return later_; }
    // What the dialog is doing while it recovers ("Recovering 1 of 2: …"); hidden otherwise.
    QLabel* statusLabel() const { return status_; }

    // Answers the deletion's confirmation in place of a question box (tests); true deletes.
    std::function<bool()> confirmDeleteForTesting;
    // Receives the failures' warning in place of a message box (tests).
    std::function<void(const QString& text)> warnForTesting;

    // The line a take is listed with: its target's name, its start date, its length when known and what it holds,
    // e.g. "Notes, started 3/3/25 2:05 PM, 0:42 long: screen, microphone and input events".
    static QString describe(const InterruptedTake& take);

    // Escape and the window's close button wait while takes are being recovered, so their editors and any failure
    // still reach the person.
    void reject() override;

private:
    std::vector<std::size_t> tickedTakes() const;
    void recoverTicked();
    void deleteTicked();
    void warn(const QStringList& failures);

    std::vector<InterruptedTake> takes_;
    QString projectsFolder_;
    OpenEditor openEditor_;
    QListWidget* list_ = nullptr;
    QPushButton* recover_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* later_ = nullptr;
    QLabel* status_ = nullptr;
    bool isRecovering_ = false;
};

} // namespace vorlen
