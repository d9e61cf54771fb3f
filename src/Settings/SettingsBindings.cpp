#include "Settings/SettingsBindings.h"

#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Design/Theme.h"
#include "Platform/Process/SnapshotMode.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace vorlen {

namespace {

struct AlertState {
    bool isSuppressed = false;
    SettingsAlerts::Alert last;
};

AlertState& alertState()
{
    static AlertState state;
    return state;
}

// Integers travel as qint64, the type the options of integer pickers carry.
template <class T> QVariant prefVariant(const T& value)
{
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return QVariant::fromValue(static_cast<qint64>(value));
    } else {
        return QVariant::fromValue(value);
    }
}

template <class T> T fromVariant(const QVariant& value)
{
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return value.toLongLong();
    } else {
        return value.value<T>();
    }
}

template <class T>
VPickerRow* makeBoundPicker(const QString& title, const Prefs::Key<T>& key, Options options, bool indent,
                            std::function<void()> changed)
{
    auto* row = new VPickerRow(title, prefVariant(Prefs::value(key)), std::move(options), indent);
    VPopup* popup = row->popup();
    QObject::connect(popup, &VPopup::selectionEdited, popup, [popup, key, changed](const QVariant& value) {
        if (!writePref(popup, key, fromVariant<T>(value))) {
            popup->setSelection(prefVariant(Prefs::value(key)));
            return;
        }
        if (changed) {
            changed();
        }
    });
    return row;
}

} // namespace

bool SettingsAlerts::isHeadless()
{
    return SnapshotMode::isOn() || alertState().isSuppressed;
}

void SettingsAlerts::setSuppressedForTesting(bool isSuppressed)
{
    alertState().isSuppressed = isSuppressed;
}

const SettingsAlerts::Alert& SettingsAlerts::lastForTesting()
{
    return alertState().last;
}

void SettingsAlerts::warning(QWidget* parent, const QString& message, const QString& informative)
{
    alertState().last = {message, informative};
    if (isHeadless()) {
        return;
    }
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, parent);
    box.setInformativeText(informative);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void SettingsAlerts::information(QWidget* parent, const QString& message, const QString& informative)
{
    alertState().last = {message, informative};
    if (isHeadless()) {
        return;
    }
    QMessageBox box(QMessageBox::Information, message, message, QMessageBox::Ok, parent);
    box.setInformativeText(informative);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool SettingsAlerts::confirm(QWidget* parent, const QString& message, const QString& informative,
                             const QString& confirm)
{
    alertState().last = {message, informative};
    if (isHeadless()) {
        return true;
    }
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::NoButton, parent);
    box.setInformativeText(informative);
    QPushButton* yes = box.addButton(confirm, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(yes);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == yes;
}

void SettingsAlerts::writeFailed(QWidget* parent, const Error& error)
{
    qWarning("settings: %s (%s)", qUtf8Printable(error.message), qUtf8Printable(error.detail));
    warning(parent, QStringLiteral("Couldn't save the setting"), error.message);
}

VToggle* boundToggle(const QString& title, const Prefs::Key<bool>& key, bool indent, std::function<void(bool)> changed)
{
    auto* row = new VToggle(title, Prefs::value(key), indent);
    VSwitch* control = row->settingSwitch();
    QObject::connect(control, &VSwitch::toggled, control, [control, key, changed](bool isOn) {
        if (!writePref(control, key, isOn)) {
            control->setOn(Prefs::value(key));
            return;
        }
        if (changed) {
            changed(isOn);
        }
    });
    return row;
}

VPickerRow* boundPicker(const QString& title, const Prefs::Key<QString>& key, Options options, bool indent,
                        std::function<void()> changed)
{
    return makeBoundPicker(title, key, std::move(options), indent, std::move(changed));
}

VPickerRow* boundPicker(const QString& title, const Prefs::Key<std::int64_t>& key, Options options, bool indent,
                        std::function<void()> changed)
{
    return makeBoundPicker(title, key, std::move(options), indent, std::move(changed));
}

QWidget* platformNote(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(Theme::font(12, QFont::Normal));
    label->setStyleSheet(QStringLiteral("color: %1; padding: 9px 0;").arg(VColor::secondary().name()));
    return label;
}

} // namespace vorlen
