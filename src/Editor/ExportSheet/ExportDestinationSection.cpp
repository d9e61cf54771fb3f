#include "Editor/ExportSheet/ExportDestinationSection.h"

#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace vorlen {
namespace {

std::function<void(const QString& pane)>& settingsOpener()
{
    static std::function<void(const QString& pane)> opener;
    return opener;
}

} // namespace

using namespace ExportFormControls;

ExportDestinationSection::ExportDestinationSection(ExportSheetState& state) : ExportFormSection(state)
{
    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(4);
    Entries destinations{{QStringLiteral("File"), QStringLiteral("file")},
                         {QStringLiteral("Clipboard"), QStringLiteral("clipboard")},
                         {QStringLiteral("Share (Email\u2026)"), QStringLiteral("share")}};
    if (ExportSheetForm::s3Configured()) {
        destinations.emplace_back(QStringLiteral("Upload & Share (S3)"), QStringLiteral("s3"));
    }
    destination_ = picker(QStringLiteral("Export to"), destinations);
    connect(destination_, &QComboBox::activated, this,
            [this](int index) { state_.setDestination(destination_->itemData(index).toString()); });
    hint_ = textLabel(QString(), 11.5, Theme::textSecondary());
    storageNote_ = new QWidget;
    auto* storageLine = new QHBoxLayout(storageNote_);
    storageLine->setContentsMargins(0, 0, 0, 0);
    storageLine->setSpacing(8);
    storageLine->addWidget(dotLabel(QStringLiteral("Share links need your own S3 storage, which isn't set up yet.")));
    auto* setUpStorage = new QPushButton(QStringLiteral("Set Up Custom Storage\u2026"));
    setUpStorage->setFlat(true);
    setUpStorage->setCursor(Qt::PointingHandCursor);
    connect(setUpStorage, &QPushButton::clicked, this, [] {
        if (settingsOpener()) {
            settingsOpener()(QStringLiteral("storage"));
        }
    });
    storageLine->addWidget(setUpStorage);
    storageLine->addStretch();
    boxColumn->addWidget(destination_, 0, Qt::AlignLeft);
    boxColumn->addWidget(hint_);
    boxColumn->addWidget(storageNote_);
    row_ = addRow(QStringLiteral("Export to"), box);
}

void ExportDestinationSection::setSettingsOpener(std::function<void(const QString& pane)> opener)
{
    settingsOpener() = std::move(opener);
}

void ExportDestinationSection::refresh()
{
    row_->setVisible(!state_.nle());
    selectData(destination_, state_.destination());
    hint_->setText(state_.destinationHint());
    storageNote_->setVisible(state_.s3Missing() && state_.destination() == QStringLiteral("file"));
}

} // namespace vorlen
