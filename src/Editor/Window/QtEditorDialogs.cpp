#include "Editor/Window/QtEditorDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

namespace {

// The icon and the buttons of a title bar beside its text.
constexpr int kTitleBarAllowance = 140;

} // namespace

void QtEditorDialogs::fitTitle(QDialog& dialog)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    int wanted = QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle()) + kTitleBarAllowance;
    if (const QScreen* screen = dialog.screen()) {
        wanted = std::min(wanted, screen->availableGeometry().width() * 3 / 4);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && qobject_cast<QMessageBox*>(&dialog)) {
        // A message box fixes its own size when shown, from its layout: the width goes in as a spacer.
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
        return;
    }
    dialog.setMinimumWidth(std::max(dialog.minimumWidth(), wanted));
}

bool QtEditorDialogs::confirm(const QString& message, const QString& informative, const QString& confirmLabel)
{
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::NoButton, window_);
    box.setInformativeText(informative);
    QPushButton* confirmButton = box.addButton(confirmLabel, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    fitTitle(box);
    box.exec();
    return box.clickedButton() == confirmButton;
}

void QtEditorDialogs::alert(const QString& message, const QString& informative)
{
    QMessageBox box(QMessageBox::Critical, message, message, QMessageBox::Ok, window_);
    box.setInformativeText(informative);
    fitTitle(box);
    box.exec();
}

void QtEditorDialogs::inform(const QString& message, const QString& informative)
{
    QMessageBox box(QMessageBox::Information, message, message, QMessageBox::Ok, window_);
    box.setInformativeText(informative);
    fitTitle(box);
    box.exec();
}

bool QtEditorDialogs::offer(const QString& message, const QString& informative, const QString& acceptLabel,
                            const QString& declineLabel)
{
    QMessageBox box(QMessageBox::Information, message, message, QMessageBox::NoButton, window_);
    box.setInformativeText(informative);
    QPushButton* accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
    QPushButton* decline = box.addButton(declineLabel, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.setEscapeButton(decline);
    fitTitle(box);
    box.exec();
    return box.clickedButton() == accept;
}

std::optional<QString> QtEditorDialogs::askText(const QString& message, const QString& informative,
                                                const QString& initial, const QString& acceptLabel)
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
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(acceptLabel, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    fitTitle(dialog);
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

std::optional<QString> QtEditorDialogs::chooseFile(const QString& title, const QStringList& filters,
                                                   const QString& acceptLabel)
{
    QFileDialog dialog(window_, title, QDir::homePath(), filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

std::optional<QString> QtEditorDialogs::chooseFolder(const QString& title, const QString& acceptLabel,
                                                     const QString& startFolder)
{
    QFileDialog dialog(window_, title, QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString folder = dialog.selectedFiles().constFirst();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> QtEditorDialogs::chooseSaveFile(const QString& title, const QString& suggestedName,
                                                       const QStringList& filters)
{
    const QString start = QFileInfo(suggestedName).isAbsolute() ? suggestedName : QDir::home().filePath(suggestedName);
    QFileDialog dialog(window_, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // A name typed without an extension gets the first type's.
        static const QRegularExpression firstExtension(QStringLiteral("\\*\\.(\\w+)"));
        if (const QRegularExpressionMatch match = firstExtension.match(filters.constFirst()); match.hasMatch()) {
            dialog.setDefaultSuffix(match.captured(1));
        }
    }
    dialog.setDirectory(QFileInfo(start).absolutePath());
    dialog.selectFile(QFileInfo(start).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace vorlen
