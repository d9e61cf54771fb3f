#include "Settings/ExcludedWindowsList.h"

#include "Base/SpacesAndTabs.h"
#include "Core/Settings/Prefs.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsToggles.h"
#include "Services/Recording/CaptureFilters.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

ExcludedWindowsModel::ExcludedWindowsModel() : excluded_(parse(Prefs::value(Prefs::excludedWindows))) {}

QString ExcludedWindowsModel::key(const QString& title)
{
    return CaptureFilters::titleItem(title);
}

QString ExcludedWindowsModel::legacyKey(const QString& title)
{
    QString key = title.trimmed();
    key.replace(QLatin1Char(','), QLatin1Char(' '));
    return trimSpacesAndTabs(key);
}

QSet<QString> ExcludedWindowsModel::parse(const QString& stored)
{
    QSet<QString> keys;
    for (const CaptureFilters::ExclusionItem& item : CaptureFilters::exclusionItems(stored)) {
        keys.insert(item.isTitle ? key(item.text) : item.text);
    }
    return keys;
}

QString ExcludedWindowsModel::format(const QSet<QString>& keys)
{
    QStringList sorted(keys.begin(), keys.end());
    std::ranges::sort(sorted);
    return sorted.join(QLatin1Char(','));
}

void ExcludedWindowsModel::refresh(const std::vector<OpenWindow>& windows)
{
    std::vector<Item> rows;
    QSet<QString> seen;
    for (const OpenWindow& window : windows) {
        const QString title = window.title.trimmed();
        if (window.isOwn || window.width <= 40 || window.height <= 40 || title.isEmpty()) {
            continue;
        }
        const QString windowKey = key(window.title);
        if (seen.contains(windowKey)) {
            continue;
        }
        seen.insert(windowKey);
        seen.insert(legacyKey(window.title));
        rows.push_back({windowKey, title, window.app == title ? QString() : window.app});
    }
    QStringList missing;
    for (const QString& stored : excluded_) {
        if (!seen.contains(stored)) {
            missing << stored;
        }
    }
    std::ranges::sort(missing);
    for (const QString& stored : missing) {
        const std::vector<CaptureFilters::ExclusionItem> items = CaptureFilters::exclusionItems(stored);
        rows.push_back({stored, items.size() == 1 ? items.front().text : stored, QStringLiteral("Not open")});
    }
    items_ = std::move(rows);
    state_ = State::ready;
}

void ExcludedWindowsModel::fail(const QString& why)
{
    failure_ = why;
    state_ = State::failed;
}

bool ExcludedWindowsModel::isExcluded(const Item& item) const
{
    return excluded_.contains(item.key) || excluded_.contains(legacyKey(item.title));
}

bool ExcludedWindowsModel::toggle(const Item& item, QWidget* parent)
{
    QSet<QString> next = excluded_;
    if (isExcluded(item)) {
        next.remove(item.key);
        next.remove(legacyKey(item.title));
    } else {
        next.insert(item.key);
    }
    if (!writePref(parent, Prefs::excludedWindows, format(next))) {
        return false;
    }
    excluded_ = std::move(next);
    return true;
}

ExcludedWindowsList::ExcludedWindowsList(SettingsHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks))
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 9, 0, 9);
    layout_->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->addWidget(settingsLabel(QStringLiteral("Excluded windows"), 13, VColor::rowText(), false, QFont::Bold));
    header->addStretch(1);
    auto* refreshButton = new LinkButton(QStringLiteral("Refresh"), VColor::secondary(), 11);
    connect(refreshButton, &QAbstractButton::clicked, this, &ExcludedWindowsList::refresh);
    header->addWidget(refreshButton);
    layout_->addLayout(header);
    layout_->addSpacing(2);
    rebuildBody();
    const std::optional<QString> why = hooks_.whyWindowsStay ? hooks_.whyWindowsStay() : std::nullopt;
    QLabel* note = settingsLabel(
        why.value_or(QStringLiteral("Excluded windows are skipped during screen, screen area, and application "
                                    "recordings when they are present at recording start.")),
        10.5, VColor::secondary(), true, QFont::Medium);
    note->setContentsMargins(0, 10, 0, 0);
    layout_->addWidget(note);
}

void ExcludedWindowsList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void ExcludedWindowsList::refresh()
{
    QString why;
    const std::optional<std::vector<OpenWindow>> windows = hooks_.listWindows ? hooks_.listWindows(&why) : std::nullopt;
    if (windows) {
        model_.refresh(*windows);
    } else {
        model_.fail(why.isEmpty() ? QStringLiteral("this desktop doesn't list its windows.") : why);
    }
    rebuildBody();
}

void ExcludedWindowsList::rebuildBody()
{
    const int index = body_ != nullptr ? layout_->indexOf(body_) : 2;
    if (body_ != nullptr) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget;
    auto* rows = new QVBoxLayout(body_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto message = [rows](const QString& text) {
        QLabel* label = settingsLabel(text, 12, VColor::secondary(), true);
        label->setMinimumHeight(32);
        rows->addWidget(label);
    };
    switch (model_.state()) {
    case ExcludedWindowsModel::State::loading:
        message(QStringLiteral("Loading open windows\u2026"));
        break;
    case ExcludedWindowsModel::State::failed:
        message(QStringLiteral("Couldn't list windows: ") + model_.failure());
        break;
    case ExcludedWindowsModel::State::ready:
        if (model_.items().empty()) {
            message(QStringLiteral("No open windows found."));
        }
        for (const ExcludedWindowsModel::Item& item : model_.items()) {
            const QString text = item.app.isEmpty() ? item.title : item.title + QLatin1Char('\n') + item.app;
            auto* box = new VCheckbox(text, model_.isExcluded(item), 8);
            box->setContentsMargins(0, 6, 0, 6);
            connect(box, &VCheckbox::toggled, this, [this, item, box] {
                if (!model_.toggle(item, this)) {
                    box->setOn(model_.isExcluded(item));
                }
            });
            rows->addWidget(box);
        }
        break;
    }
    layout_->insertWidget(index, body_);
}

} // namespace vorlen
