#include "Settings/SettingsPane.h"

#include "Design/ColorText.h"

#include <algorithm>

namespace vorlen {

namespace {

struct PaneRow {
    SettingsPane pane;
    const char* rawValue;
    const char* title;
    const char* symbol;
    const char* tint;
};

constexpr PaneRow kPaneRows[] = {
    {SettingsPane::general, "general", "General", "gearshape", "#9A9A9F"},
    {SettingsPane::appearance, "appearance", "Appearance", "circle.lefthalf.filled", "#B48CF2"},
    {SettingsPane::keyboard, "keyboard", "Keyboard", "keyboard", "#9A9A9F"},
    {SettingsPane::recording, "recording", "Recording", "record.circle", "#ED6C60"},
    {SettingsPane::screenshots, "screenshots", "Screenshots", "camera.viewfinder", "#F2A462"},
    {SettingsPane::editor, "editor", "Editor", "timeline.selection", "#6D9BF8"},
    {SettingsPane::playback, "playback", "Playback", "play.fill", "#79C674"},
    {SettingsPane::audio, "audio", "Audio", "waveform", "#EC6A8C"},
    {SettingsPane::captions, "captions", "Captions", "captions.bubble", "#5DC2C4"},
    {SettingsPane::hyperframes, "hyperframes", "HyperFrames", "rectangle.stack.badge.plus", "#A07CE0"},
    {SettingsPane::export_, "export", "Export", "film", "#F2A462"},
    {SettingsPane::cloud, "cloud", "Cloud Sharing", "cloud", "#6D9BF8"},
    {SettingsPane::storage, "storage", "Custom Storage", "externaldrive.connected.to.line.below", "#9A9A9F"},
    {SettingsPane::account, "account", "Account", "person.crop.circle", "#6D9BF8"},
    {SettingsPane::enterprise, "enterprise", "Enterprise", "building.2.crop.circle", "#9A9A9F"},
};

const PaneRow& rowOf(SettingsPane pane)
{
    return kPaneRows[static_cast<int>(pane)];
}

} // namespace

namespace SettingsPanes {

const std::vector<SettingsPane>& allCases()
{
    static const std::vector<SettingsPane> cases = [] {
        std::vector<SettingsPane> all;
        for (const PaneRow& row : kPaneRows) {
            all.push_back(row.pane);
        }
        return all;
    }();
    return cases;
}

QString rawValue(SettingsPane pane)
{
    return QString::fromLatin1(rowOf(pane).rawValue);
}

std::optional<SettingsPane> fromRawValue(const QString& rawValue)
{
    for (const PaneRow& row : kPaneRows) {
        if (rawValue == QLatin1String(row.rawValue)) {
            return row.pane;
        }
    }
    return std::nullopt;
}

QString title(SettingsPane pane)
{
    return QString::fromLatin1(rowOf(pane).title);
}

QString symbol(SettingsPane pane)
{
    return QString::fromLatin1(rowOf(pane).symbol);
}

QColor tint(SettingsPane pane)
{
    return colorFromHex(QString::fromLatin1(rowOf(pane).tint));
}

const std::vector<Group>& groups()
{
    using P = SettingsPane;
    static const std::vector<Group> table = {
        {QStringLiteral("App"), {P::general, P::appearance, P::keyboard}},
        {QStringLiteral("Capture"), {P::recording, P::screenshots}},
        {QStringLiteral("Editing"), {P::editor, P::playback, P::audio, P::captions}},
        {QStringLiteral("Export & sharing"), {P::export_, P::storage}},
        {QStringLiteral("Account"), {P::account}},
    };
    return table;
}

const std::vector<SettingsPane>& listed()
{
    static const std::vector<SettingsPane> panes = [] {
        std::vector<SettingsPane> all;
        for (const Group& group : groups()) {
            all.insert(all.end(), group.second.begin(), group.second.end());
        }
        return all;
    }();
    return panes;
}

bool isListed(SettingsPane pane)
{
    return std::ranges::find(listed(), pane) != listed().end();
}

QString rawValue(KeyboardTab tab)
{
    return tab == KeyboardTab::global ? QStringLiteral("global") : QStringLiteral("editor");
}

QString rawValue(CaptionsTab tab)
{
    switch (tab) {
    case CaptionsTab::ai:
        return QStringLiteral("ai");
    case CaptionsTab::textModel:
        return QStringLiteral("textModel");
    case CaptionsTab::formatting:
        return QStringLiteral("formatting");
    }
    return {};
}

} // namespace SettingsPanes

void SettingsNavigation::setPane(SettingsPane pane)
{
    if (pane != pane_) {
        pane_ = pane;
        Q_EMIT paneChanged(pane);
    }
}

void SettingsNavigation::setKeyboardTab(KeyboardTab tab)
{
    if (tab != keyboardTab_) {
        keyboardTab_ = tab;
        Q_EMIT keyboardTabChanged(tab);
    }
}

void SettingsNavigation::setCaptionsTab(CaptionsTab tab)
{
    if (tab != captionsTab_) {
        captionsTab_ = tab;
        Q_EMIT captionsTabChanged(tab);
    }
}

void SettingsNavigation::select(const QString& paneName)
{
    if (const std::optional<SettingsPane> pane = SettingsPanes::fromRawValue(paneName);
        pane && SettingsPanes::isListed(*pane)) {
        setPane(*pane);
    } else if (paneName == QLatin1String("keyboard.global")) {
        setPane(SettingsPane::keyboard);
        setKeyboardTab(KeyboardTab::global);
    }
}

} // namespace vorlen
