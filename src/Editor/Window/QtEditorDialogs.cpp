#include "Editor/Window/QtEditorDialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlen {

bool QtEditorDialogs::confirm(const QString& message, const QString& informative, const QString& confirmLabel)
{
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::NoButton, window_);
    box.setInformativeText(informative);
    QPushButton* confirmButton = box.addButton(confirmLabel, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == confirmButton;
}

void QtEditorDialogs::alert(const QString& message, const QString& informative)
{
    QMessageBox box(QMessageBox::Critical, message, message, QMessageBox::Ok, window_);
    box.setInformativeText(informative);
    box.exec();
}

std::optional<QString> QtEditorDialogs::askText(const QString& message, const QString& informative,
                                                const QString& initial)
{
    QDialog dialog(window_);
    dialog.setWindowTitle(message);
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(message, &dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    if (!informative.isEmpty()) {
        auto* detail = new QLabel(informative, &dialog);
        detail->setWordWrap(true);
        layout->addWidget(detail);
    }
    auto* field = new QLineEdit(initial, &dialog);
    field->setAccessibleName(message);
    field->setMinimumWidth(260);
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return field->text();
}

std::optional<QStringList> QtEditorDialogs::chooseFiles(const QString& title, const QStringList& filters,
                                                        bool allowsMultiple)
{
    const QString filter = filters.join(QStringLiteral(";;"));
    QStringList chosen;
    if (allowsMultiple) {
        chosen = QFileDialog::getOpenFileNames(window_, title, QDir::homePath(), filter);
    } else if (const QString one = QFileDialog::getOpenFileName(window_, title, QDir::homePath(), filter);
               !one.isEmpty()) {
        chosen.append(one);
    }
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<QString> QtEditorDialogs::chooseFolder(const QString& title)
{
    const QString folder = QFileDialog::getExistingDirectory(window_, title, QDir::homePath());
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> QtEditorDialogs::chooseSaveFile(const QString& title, const QString& suggestedName)
{
    const QString start = QFileInfo(suggestedName).isAbsolute() ? suggestedName : QDir::home().filePath(suggestedName);
    const QString path = QFileDialog::getSaveFileName(window_, title, start);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace vorlen
