#include "Editor/ExportSheet/ExportPresetSection.h"

#include "Design/MenuPopUp.h"
#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportFormControls.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace vorlen {

using namespace ExportFormControls;

ExportPresetSection::ExportPresetSection(ExportSheetState& state, EditorModel& model)
    : ExportFormSection(state), model_(model)
{
    auto* box = new QWidget;
    presetBox_ = box;
    presetLayout_ = new QVBoxLayout(box);
    presetLayout_->setContentsMargins(0, 0, 0, 0);
    presetLayout_->setSpacing(6);
    row_ = addRow(QStringLiteral("Preset"), box);
}

void ExportPresetSection::refresh()
{
    row_->setVisible(!state_.nle() && state_.options().kind == ExportKind::video);
    rebuild();
}

void ExportPresetSection::rebuild()
{
    const ExportSheetState& s = state_;
    std::vector<QString> names;
    for (const ExportProfile& profile : ExportProfile::builtIn()) {
        names.push_back(profile.name);
    }
    names.emplace_back(QString::fromLatin1(ExportSheetForm::kCustomPreset));
    for (const ExportProfile& profile : ExportProfile::coursePlatforms()) {
        names.push_back(profile.name);
    }
    for (const ExportProfile& profile : s.savedProfiles()) {
        names.push_back(profile.name);
    }
    names.push_back(s.preset());
    names.push_back(s.presetNote().value_or(QString()));
    const QStringList warnings = s.profileWarnings();
    for (const QString& warning : warnings) {
        names.push_back(warning);
    }
    if (names == presetNamesShown_) {
        return;
    }
    presetNamesShown_ = names;
    while (QLayoutItem* item = presetLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (child->widget()) {
                    child->widget()->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
    QStringList general;
    for (const ExportProfile& profile : ExportProfile::builtIn()) {
        general << profile.name;
    }
    general << QString::fromLatin1(ExportSheetForm::kCustomPreset);
    addGroup(QStringLiteral("General"), general, false);
    QStringList courses;
    for (const ExportProfile& profile : ExportProfile::coursePlatforms()) {
        courses << profile.name;
    }
    addGroup(QStringLiteral("Courses"), courses, false);
    if (!s.savedProfiles().empty()) {
        QStringList mine;
        for (const ExportProfile& profile : s.savedProfiles()) {
            mine << profile.name;
        }
        addGroup(QStringLiteral("Mine"), mine, true);
    }
    addNote(warnings);
    // Controls made anew join the end of the window's tab order: put them back in their place in the form, after
    // the last control before the row (Qt orders only widgets that take focus).
    QWidget* previous = presetBox_->previousInFocusChain();
    while (previous != presetBox_ &&
           (presetBox_->isAncestorOf(previous) || !(previous->focusPolicy() & Qt::TabFocus))) {
        previous = previous->previousInFocusChain();
    }
    if (previous == presetBox_) {
        return;
    }
    for (QWidget* control : presetBox_->findChildren<QWidget*>()) {
        if (control->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

void ExportPresetSection::addGroup(const QString& title, const QStringList& chips, bool deletable)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = textLabel(title, 11, Theme::textTertiary());
    label->setFixedWidth(50);
    layout->addWidget(label);
    for (const QString& name : chips) {
        auto* chip = new QPushButton(name);
        chip->setCheckable(true);
        chip->setChecked(state_.preset() == name);
        chip->setFixedHeight(28);
        chip->setAccessibleName(name);
        connect(chip, &QPushButton::clicked, this, [this, name] { state_.applyPreset(name); });
        if (deletable) {
            chip->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, name](const QPoint& at) {
                auto* menu = new QMenu(chip);
                menu->addAction(QStringLiteral("Delete Profile"), this, [this, name] {
                    if (Result<void> deleted = state_.deleteProfile(name); !deleted && model_.dialogs()) {
                        model_.dialogs()->alert(QStringLiteral("Couldn't delete the profile"), deleted.error().message);
                    }
                });
                popUp(*menu, chip->mapToGlobal(at));
            });
        }
        layout->addWidget(chip, 1);
    }
    presetLayout_->addWidget(line);
}

void ExportPresetSection::addNote(const QStringList& warnings)
{
    auto* noteLine = new QWidget;
    auto* noteLayout = new QHBoxLayout(noteLine);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(8);
    noteLayout->addWidget(textLabel(state_.presetNote().value_or(QString()), 11.5, Theme::textSecondary()), 1);
    auto* save = linkButton(QStringLiteral("Save as Profile\u2026"));
    connect(save, &QPushButton::clicked, this, [this] {
        const std::shared_ptr<EditorDialogs>& dialogs = model_.dialogs();
        if (!dialogs) {
            return;
        }
        const std::optional<QString> name = dialogs->askText(
            QStringLiteral("Save export profile"),
            QStringLiteral("Keeps format, quality, resolution, frame rate, audio and colour under a name, next to the "
                           "presets."),
            QString(), QStringLiteral("Save"));
        if (!name) {
            return;
        }
        if (Result<void> saved = state_.saveProfile(*name); !saved) {
            dialogs->alert(QStringLiteral("Couldn't save the profile"), saved.error().message);
        }
    });
    noteLayout->addWidget(save);
    presetLayout_->addWidget(noteLine);
    for (const QString& warning : warnings) {
        presetLayout_->addWidget(dotLabel(warning));
    }
}

} // namespace vorlen
