/*
 * Shows the recorder's questions and warnings as modal message boxes; both calls block in exec()
 * until the person answers.
 */
#include "Recorder/DesktopRecorderAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace vorlen {

bool DesktopRecorderAlerts::confirm(const RecorderQuestion& question)
{
    QMessageBox box(QMessageBox::Question, QString(), question.message);
    box.setInformativeText(question.informativeText);
    QPushButton* go = box.addButton(question.goButton,
                                    question.isDestructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    box.addButton(question.keepButton, QMessageBox::RejectRole);
    box.setDefaultButton(go);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    // Yes means the go button, which Enter also presses as the default; the keep button, Escape or
    // closing the box gives false.
    return box.clickedButton() == go;
}

void DesktopRecorderAlerts::warn(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString(), title, QMessageBox::Ok);
    box.setInformativeText(text);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace vorlen
