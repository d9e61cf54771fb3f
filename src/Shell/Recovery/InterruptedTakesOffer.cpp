#include "Shell/Recovery/InterruptedTakesOffer.h"

#include "Core/Document/TimeText.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

InterruptedTakesOffer::InterruptedTakesOffer(std::vector<InterruptedTake> takes, QString projectsFolder,
                                             OpenEditor openEditor, QWidget* parent)
    : QDialog(parent), takes_(std::move(takes)), projectsFolder_(std::move(projectsFolder)),
      openEditor_(std::move(openEditor))
{
    setWindowTitle(QStringLiteral("Unsaved Recordings"));
    // Wide enough for a take's whole line: name, start, length and what it holds.
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(takes_.size() == 1
                                 ? QStringLiteral("A recording was not saved. Recover it?")
                                 : QStringLiteral("%1 recordings were not saved. Recover them?").arg(takes_.size()),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Unsaved recordings"));
    // A long line wraps inside the dialog rather than running on behind a scroll bar.
    list_->setWordWrap(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    for (const InterruptedTake& take : takes_) {
        auto* item = new QListWidgetItem(describe(take), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(list_);
    status_ = new QLabel(this);
    status_->hide();
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(this);
    recover_ = buttons->addButton(QStringLiteral("Recover"), QDialogButtonBox::AcceptRole);
    delete_ = buttons->addButton(QStringLiteral("Delete"), QDialogButtonBox::DestructiveRole);
    later_ = buttons->addButton(QStringLiteral("Later"), QDialogButtonBox::RejectRole);
    recover_->setDefault(true);
    layout->addWidget(buttons);
    connect(recover_, &QPushButton::clicked, this, &InterruptedTakesOffer::recoverTicked);
    connect(delete_, &QPushButton::clicked, this, &InterruptedTakesOffer::deleteTicked);
    connect(later_, &QPushButton::clicked, this, &QDialog::reject);
}

InterruptedTakesOffer* InterruptedTakesOffer::offer(const QString& projectsFolder, OpenEditor openEditor,
                                                    const QStringList& onlyFolders)
{
    std::vector<InterruptedTake> takes = TakeRecovery::interruptedTakes(projectsFolder);
    if (!onlyFolders.isEmpty()) {
        std::erase_if(takes, [&onlyFolders](const InterruptedTake& take) {
            const QString path = QFileInfo(take.workFolder).canonicalFilePath();
            return std::none_of(onlyFolders.begin(), onlyFolders.end(), [&path](const QString& folder) {
                return QFileInfo(folder).canonicalFilePath() == path;
            });
        });
    }
    if (takes.empty()) {
        return nullptr;
    }
    auto* dialog = new InterruptedTakesOffer(std::move(takes), projectsFolder, std::move(openEditor));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

InterruptedTakesOffer* InterruptedTakesOffer::offerKept(const QString& workFolder, OpenEditor openEditor)
{
    const QString projectsFolder = QFileInfo(QFileInfo(workFolder).absolutePath()).absolutePath();
    return offer(projectsFolder, std::move(openEditor), {workFolder});
}

QString InterruptedTakesOffer::describe(const InterruptedTake& take)
{
    const QString name =
        take.manifest.options.target.name.isEmpty() ? QStringLiteral("Recording") : take.manifest.options.target.name;
    QString line =
        QStringLiteral("%1, started %2").arg(name, QLocale().toString(take.manifest.startDate, QLocale::ShortFormat));
    if (take.duration) {
        line += QStringLiteral(", %1 long").arg(formatTime(*take.duration, false));
    }
    if (!take.hasScreenMovie) {
        line += QStringLiteral(" (no picture was recorded; it can only be deleted)");
        return line;
    }
    QStringList held{QStringLiteral("screen")};
    if (take.hasCamera) {
        held.append(QStringLiteral("camera"));
    }
    if (take.hasMicrophone) {
        held.append(QStringLiteral("microphone"));
    }
    if (take.hasSystemAudio) {
        held.append(QStringLiteral("system audio"));
    }
    if (take.hasEvents) {
        held.append(QStringLiteral("input events"));
    }
    const QString last = held.takeLast();
    line += QStringLiteral(": ") +
            (held.isEmpty() ? last : held.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
    return line;
}

std::vector<std::size_t> InterruptedTakesOffer::tickedTakes() const
{
    std::vector<std::size_t> ticked;
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->checkState() == Qt::Checked) {
            ticked.push_back(std::size_t(row));
        }
    }
    return ticked;
}

void InterruptedTakesOffer::recoverTicked()
{
    struct Job {
        QString workFolder;
        QString line; // in the failures' warning
        QString name; // in the status while it is recovered
    };
    std::vector<Job> jobs;
    for (const std::size_t index : tickedTakes()) {
        if (takes_[index].hasScreenMovie) {
            const QString name = takes_[index].manifest.options.target.name;
            jobs.push_back(Job{takes_[index].workFolder, describe(takes_[index]),
                               name.isEmpty() ? QStringLiteral("Recording") : name});
        }
    }
    if (jobs.empty()) {
        accept();
        return;
    }
    isRecovering_ = true;
    list_->setEnabled(false);
    recover_->setEnabled(false);
    delete_->setEnabled(false);
    later_->setEnabled(false);
    status_->show();
    TakeSaver::Settings settings;
    settings.projectsFolder = projectsFolder_;
    const QPointer<InterruptedTakesOffer> self(this);
    const auto showStatus = [self, count = jobs.size()](std::size_t at, const QString& line) {
        if (self) {
            self->status_->setText(QStringLiteral("Recovering %1 of %2: %3\u2026").arg(at + 1).arg(count).arg(line));
        }
    };
    showStatus(0, jobs.front().name);
    // A cut file is repaired and the take saved, which for a long take is seconds of work.
    QThreadPool::globalInstance()->start([self, jobs = std::move(jobs), settings, showStatus] {
        QStringList bundles;
        QStringList failures;
        for (std::size_t at = 0; at < jobs.size(); ++at) {
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                                      [showStatus, at, name = jobs[at].name] { showStatus(at, name); });
            const Result<RecordingOutput> recovered = TakeRecovery::recover(jobs[at].workFolder, settings);
            if (recovered) {
                bundles.append(recovered->url);
            } else {
                failures.append(QStringLiteral("%1: %2").arg(jobs[at].line, recovered.error().message));
            }
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, bundles, failures] {
            if (!self) {
                return;
            }
            self->isRecovering_ = false;
            if (self->openEditor_) {
                for (const QString& bundle : bundles) {
                    self->openEditor_(bundle);
                }
            }
            self->accept();
            self->warn(failures);
        });
    });
}

void InterruptedTakesOffer::reject()
{
    if (!isRecovering_) {
        QDialog::reject();
    }
}

void InterruptedTakesOffer::deleteTicked()
{
    const std::vector<std::size_t> ticked = tickedTakes();
    if (ticked.empty()) {
        return;
    }
    bool confirmed = false;
    if (confirmDeleteForTesting) {
        confirmed = confirmDeleteForTesting();
    } else {
        QMessageBox question(QMessageBox::Warning, QStringLiteral("Delete the unsaved recordings?"),
                             QStringLiteral("The ticked recordings will be deleted. This can't be undone."),
                             QMessageBox::NoButton, this);
        QPushButton* erase = question.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        question.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        question.exec();
        confirmed = question.clickedButton() == erase;
    }
    if (!confirmed) {
        return;
    }
    QStringList failures;
    for (const std::size_t index : ticked) {
        if (const Result<void> discarded = TakeRecovery::discard(takes_[index].workFolder); !discarded) {
            failures.append(QStringLiteral("%1: %2").arg(describe(takes_[index]), discarded.error().message));
        }
    }
    accept();
    warn(failures);
}

void InterruptedTakesOffer::warn(const QStringList& failures)
{
    if (failures.isEmpty()) {
        return;
    }
    const QString text =
        QStringLiteral("These recordings were kept and will be offered again:\n") + failures.join(QLatin1Char('\n'));
    if (warnForTesting) {
        warnForTesting(text);
        return;
    }
    QMessageBox::warning(nullptr, QStringLiteral("Some recordings could not be recovered"), text);
}

} // namespace vorlen
