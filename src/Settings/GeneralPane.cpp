/*
 * Builds the General and Appearance pages as stacks of sections, where the preference rows are
 * mostly bound straight to their setting. Launch at Login works differently: the session's
 * autostart entry holds the truth, and the preference and the switch follow it. A click runs
 * setLaunchAtLogin, which changes the entry, then the preference, and ends in syncLoginItem, which
 * reads the entry back into both. That same read runs at the end of construction and whenever the
 * application is activated. The tray, account and update feed conditions are tested once, while
 * the page is built.
 */
#include "Settings/GeneralPane.h"

#include "Core/Settings/Prefs.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/SettingsUtil.h"
#include "Platform/Desktop/AutostartEntry.h"
#include "Services/Account/AccountConfig.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsHooks.h"

namespace vorlen {

namespace {

const QString kPrivacyStatement = QStringLiteral(
    "Vorlen needs an account. While you're signed in it keeps usage stats with it: time in use; the length, "
    "resolution and settings of recordings and exports; screenshot sizes; and this computer's name, model and system "
    "version. Never the recordings, screenshots or exports themselves, what's on screen, audio, typed keys, captions, "
    "or file and project names. No third-party analytics, ads or crash reporting.");
// Usage is kept only for a signed-in account, so a build without accounts keeps none.
const QString kPrivacyStatementWithoutAccounts =
    QStringLiteral("Vorlen keeps no usage stats. No third-party analytics, ads or crash reporting.");

} // namespace

GeneralPane::GeneralPane(SettingsContext& context, QWidget* parent) : VForm(19.5, parent), context_(context)
{
    auto* startup = new VSection(QStringLiteral("Startup"), std::nullopt);
    // The stored preference is just a starting value; syncLoginItem at the end of the constructor
    // corrects it from the autostart entry.
    launchAtLogin_ = new VToggle(QStringLiteral("Launch at Login"), Prefs::value(Prefs::launchAtLogin));
    connect(launchAtLogin_->settingSwitch(), &VSwitch::toggled, this, &GeneralPane::setLaunchAtLogin);
    startup->addRow(launchAtLogin_);
    addItem(startup);

    auto* tray = new VSection(QStringLiteral("System tray & taskbar"),
                              QStringLiteral("The tray icon needs a desktop that shows tray icons; without one, Vorlen "
                                             "keeps a window open instead."));
    tray->addRow(platformNote(QStringLiteral("Vorlen's windows always show in the taskbar.")));
    // Without a tray the toggle is left out, so the stored choice stays as it was.
    if (context.isSystemTrayAvailable()) {
        tray->addRow(boundToggle(QStringLiteral("Show in system tray"), Prefs::showInMenuBar));
    } else {
        tray->addRow(platformNote(QStringLiteral("This desktop shows no tray icons, so Vorlen has no tray icon to show "
                                                 "or hide here.")));
    }
    addItem(tray);

    auto* projects =
        new VSection(QStringLiteral("Projects"),
                     QStringLiteral("Reference in place keeps new video and audio imports at their "
                                    "original locations instead of copying them into the project bundle."));
    projects->addRow(boundPicker(QStringLiteral("New projects use"), Prefs::newProjectMedia,
                                 {{QStringLiteral("copy"), QStringLiteral("Copy media to project")},
                                  {QStringLiteral("reference"), QStringLiteral("Reference in place")}}));
    addItem(projects);

    auto* privacy =
        new VSection(QStringLiteral("Privacy"),
                     AccountConfig::current().isConfigured() ? kPrivacyStatement : kPrivacyStatementWithoutAccounts);
    // Copied so that the button's callback holds its own string and needs neither the pane nor the
    // context.
    const QString privacyURL = context.hooks().privacyURL;
    privacy->addRow(new VButtonRow(QStringLiteral("Privacy Policy"), QStringLiteral("Open in Browser"),
                                   [privacyURL] { SettingsUtil::open(privacyURL); }));
    addItem(privacy);

    // An empty feed URL leaves this section with the version row alone, without footnote or
    // button.
    const bool hasFeed = !context.hooks().updateFeedURL.isEmpty();
    auto* update = new VSection(QStringLiteral("Software Update"),
                                hasFeed ? std::optional<QString>(QStringLiteral(
                                              "Vorlen looks for a newer version when you ask and offers its download. "
                                              "Install it by installing the new package."))
                                        : std::nullopt);
    update->addRow(new VValueRow(QStringLiteral("Version"), SettingsUtil::appVersion()));
    if (hasFeed) {
        // The hook is looked up at the click, not while the page is built, and an unset one makes
        // the click do nothing.
        update->addRow(
            new VButtonRow(QStringLiteral("Check for Updates"), QStringLiteral("Check for Updates\u2026"), [this] {
                if (context_.hooks().checkForUpdates) {
                    context_.hooks().checkForUpdates();
                }
            }));
    }
    addItem(update);

    // The entry can change outside the application, for example in the desktop's startup settings,
    // so it is read again when the user comes back.
    connect(&context_, &SettingsContext::applicationActivated, this, &GeneralPane::syncLoginItem);
    syncLoginItem();
}

// The entry wins over the preference: with the preference at true and the entry disabled, isOn is
// false, so false is written and the switch goes off.
void GeneralPane::syncLoginItem()
{
    if (SettingsAlerts::isHeadless() || context_.hooks().executablePath.isEmpty()) {
        return;
    }
    const bool isOn =
        AutostartEntry(context_.hooks().executablePath, context_.hooks().autostartConfigFolder).isEnabled();
    // Compared first so that an activation without a change writes nothing.
    if (Prefs::value(Prefs::launchAtLogin) != isOn) {
        writePref(this, Prefs::launchAtLogin, isOn);
    }
    // Set even when the preference already matched: after a failed change the preference is still
    // right, but the switch shows what the user clicked.
    launchAtLogin_->settingSwitch()->setOn(isOn);
}

void GeneralPane::setLaunchAtLogin(bool isOn)
{
    // Here the choice is kept as a preference alone and no autostart entry is touched.
    if (SettingsAlerts::isHeadless() || context_.hooks().executablePath.isEmpty()) {
        writePref(this, Prefs::launchAtLogin, isOn);
        return;
    }
    // The entry is changed before the preference, so a failure leaves the stored value alone.
    if (Result<void> changed =
            AutostartEntry(context_.hooks().executablePath, context_.hooks().autostartConfigFolder).setEnabled(isOn);
        !changed) {
        SettingsAlerts::warning(this, QStringLiteral("Couldn't change the login item"), changed.error().message);
    } else {
        writePref(this, Prefs::launchAtLogin, isOn);
    }
    // Runs after success and failure alike. If switching on fails and the entry still reads as
    // off, this puts the switch back to off.
    syncLoginItem();
}

// Both switches are bound to their preferences, so the pane keeps no state and needs no refresh.
AppearancePane::AppearancePane(QWidget* parent) : VForm(19.5, parent)
{
    auto* feel = new VSection(QStringLiteral("Feel"),
                              QStringLiteral("Frosted glass gives the AI chat panel a translucent background; off "
                                             "keeps a solid background for contrast."));
    feel->addRow(platformNote(QStringLiteral("Slider haptic feedback needs a haptic trackpad, which Linux desktops "
                                             "don't drive.")));
    feel->addRow(boundToggle(QStringLiteral("Use frosted glass AI panel background"), Prefs::frostedAIPanel));
    addItem(feel);

    auto* timeline = new VSection(QStringLiteral("Timeline"),
                                  QStringLiteral("Off keeps the original compact clip height. On uses taller video "
                                                 "lanes so the filmstrip is readable."));
    timeline->addRow(boundToggle(QStringLiteral("Show filmstrips on video clips"), Prefs::showFilmstrips));
    addItem(timeline);
}

} // namespace vorlen
