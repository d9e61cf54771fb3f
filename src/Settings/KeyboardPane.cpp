#include "Settings/KeyboardPane.h"

#include "Core/Input/EditorCommand.h"
#include "Core/Input/GlobalCommand.h"
#include "Core/Input/ShortcutStore.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/ColorText.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/VPopup.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsHooks.h"
#include "Settings/SettingsWidgets.h"
#include "Settings/ShortcutPreset.h"
#include "Settings/ShortcutRecorderField.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

namespace {

const QColor kRowTextSecondary = QColor(0xB2, 0xB3, 0xB4);

class TrashButton : public DesignButton {
public:
    TrashButton(const QString& commandTitle, QWidget* parent = nullptr) : DesignButton(parent)
    {
        setFixedSize(18, 22);
        setToolTip(QStringLiteral("Remove shortcut"));
        setAccessibleName(QStringLiteral("Remove shortcut for ") + commandTitle);
        setCursor(Qt::PointingHandCursor);
    }
    QString accessibleControlName() const override { return accessibleName(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, QStringLiteral("trash"), QRectF(rect()), 15, QFont::Normal, VColor::danger());
    }
};

// The other commands of the same kind holding `combo`, by title.
template <class Command> QStringList holdersOf(const KeyCombo& combo, Command except)
{
    QStringList titles;
    for (const Command command : Command::allCases()) {
        if (command == except) {
            continue;
        }
        if (const std::optional<KeyCombo> held = ShortcutStore::combo(command);
            held && held->key == combo.key && held->modifiers == combo.modifiers) {
            titles << QStringLiteral("\u201C%1\u201D").arg(command.title());
        }
    }
    return titles;
}

QString clashText(const KeyCombo& combo, const QStringList& holders, bool isGlobal)
{
    return QStringLiteral("%1 is also the %2 of %3. Both keep it.")
        .arg(combo.display(), isGlobal ? QStringLiteral("hot key") : QStringLiteral("shortcut"),
             holders.join(QStringLiteral(", ")));
}

} // namespace

KeyboardPane::KeyboardPane(SettingsNavigation& navigation, SettingsContext& context, QWidget* parent)
    : QWidget(parent), navigation_(navigation), context_(context)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 15, 0, 0);
    column_->setSpacing(0);
    tabs_ = new BlueSegmented(
        {{QVariant::fromValue(static_cast<int>(KeyboardTab::editor)), QStringLiteral("Editor Shortcuts")},
         {QVariant::fromValue(static_cast<int>(KeyboardTab::global)), QStringLiteral("Recording & Global")}},
        QVariant::fromValue(static_cast<int>(navigation.keyboardTab())), 24, 13, 18);
    column_->addWidget(tabs_, 0, Qt::AlignHCenter);
    clash_ = settingsLabel(QString(), 12, SettingsColors::warning(), true);
    clash_->setAccessibleName(QStringLiteral("Shortcut clash"));
    clash_->setContentsMargins(16, 8, 16, 0);
    clash_->hide();
    column_->addWidget(clash_);
    connect(tabs_, &BlueSegmented::selectionEdited, this,
            [this](const QVariant& value) { navigation_.setKeyboardTab(static_cast<KeyboardTab>(value.toInt())); });
    connect(&navigation_, &SettingsNavigation::keyboardTabChanged, this, [this](KeyboardTab tab) {
        tabs_->setSelection(QVariant::fromValue(static_cast<int>(tab)));
        clash_->hide();
        showTab();
    });
    // Queued: a change may come from inside a row's own recorder, which the rebuild deletes.
    connect(&ShortcutStore::notifier(), &ShortcutNotifier::didChange, this, &KeyboardPane::scheduleRebuild);
    connect(&context_, &SettingsContext::hotKeysChanged, this, &KeyboardPane::scheduleRebuild);
    showTab();
}

QString KeyboardPane::clashWarning() const
{
    return clash_->isVisibleTo(this) ? clash_->text() : QString();
}

void KeyboardPane::noteClash(const QString& text)
{
    clash_->setText(text);
    clash_->setVisible(!text.isEmpty());
}

void KeyboardPane::scheduleRebuild()
{
    if (isRebuildScheduled_) {
        return;
    }
    isRebuildScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        isRebuildScheduled_ = false;
        // A rebuild would take the recording field away under the person's keys; it follows the recording.
        if (ShortcutRecorder* recorder = ShortcutRecorder::active()) {
            connect(recorder, &ShortcutRecorder::stateChanged, this, &KeyboardPane::scheduleRebuild,
                    Qt::SingleShotConnection);
            return;
        }
        rebuild();
    });
}

void KeyboardPane::rebuild()
{
    const int scrolled = scroll_ != nullptr ? scroll_->verticalScrollBar()->value() : 0;
    showTab();
    if (scroll_ != nullptr) {
        // The new list has its size only once laid out.
        scroll_->widget()->adjustSize();
        scroll_->verticalScrollBar()->setValue(scrolled);
    }
}

void KeyboardPane::showTab()
{
    if (tab_ != nullptr) {
        tab_->hide();
        tab_->deleteLater();
        tab_ = nullptr;
        scroll_ = nullptr;
    }
    tab_ = navigation_.keyboardTab() == KeyboardTab::global ? buildGlobalTab() : buildEditorTab();
    column_->addWidget(tab_, 1);
}

QWidget* KeyboardPane::editorHeader()
{
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(16, 31, 16, 22);
    layout->setSpacing(23);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new SymbolView(QStringLiteral("keyboard"), 17, QColor(0xD8, 0xD8, 0xD8), 24));
    titleRow->addWidget(settingsLabel(QStringLiteral("Keyboard Shortcuts"), 15, QColor(0xED, 0xED, 0xED)));
    titleRow->addStretch(1);
    left->addLayout(titleRow);
    left->addWidget(settingsLabel(QStringLiteral("Presets map only the commands that exist in this editor."), 13,
                                  VColor::secondary(), true));
    top->addLayout(left, 1);
    top->addSpacing(12);
    auto* presetRow = new QHBoxLayout;
    presetRow->setSpacing(7);
    presetRow->addWidget(settingsLabel(QStringLiteral("Shortcut preset"), 15, QColor(0xED, 0xED, 0xED)));
    Options presets;
    for (const ShortcutPreset preset : ShortcutPreset::allCases()) {
        presets.append({preset.rawValue(), preset.title()});
    }
    const ShortcutPreset current = ShortcutPreset::current();
    auto* popup = new VPopup(presets, current.rawValue(), 13);
    popup->setAccessibleName(QStringLiteral("Shortcut preset"));
    connect(popup, &VPopup::selectionEdited, this, [this](const QVariant& value) {
        const ShortcutPreset preset = ShortcutPreset::fromRawValue(value.toString()).value_or(ShortcutPreset::vorlen);
        if (Result<void> applied = preset.apply(); !applied) {
            SettingsAlerts::writeFailed(this, applied.error());
        }
        noteClash({});
    });
    presetRow->addWidget(popup);
    top->addLayout(presetRow);
    top->setAlignment(presetRow, Qt::AlignTop);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(11);
    auto* save = new LinkButton(QStringLiteral("Save Preset File\u2026"), VColor::secondary(), 13);
    connect(save, &QAbstractButton::clicked, this, &KeyboardPane::savePreset);
    auto* load = new LinkButton(QStringLiteral("Load Preset File\u2026"), VColor::secondary(), 13);
    connect(load, &QAbstractButton::clicked, this, &KeyboardPane::loadPreset);
    const bool isPristine = current.isPristine();
    auto* reset = new LinkButton(QStringLiteral("Reset All to Preset"),
                                 isPristine ? colorFromHex(QStringLiteral("#6A6A6A")) : VColor::secondary(), 13);
    reset->setEnabled(!isPristine);
    connect(reset, &QAbstractButton::clicked, this, [this] {
        if (Result<void> applied = ShortcutPreset::current().apply(); !applied) {
            SettingsAlerts::writeFailed(this, applied.error());
        }
        noteClash({});
    });
    buttons->addWidget(save);
    buttons->addWidget(load);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return header;
}

QWidget* KeyboardPane::buildEditorTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(editorHeader());

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Window, colorFromHex(QStringLiteral("#47494B")));
    list->setPalette(palette);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 16);
    rows->setSpacing(0);
    bool isFirst = true;
    for (const QString& section : EditorCommand::sections()) {
        QLabel* name = settingsLabel(section, 15, QColor(0xEC, 0xEC, 0xEC));
        name->setContentsMargins(14, isFirst ? 10 : 13, 0, 0);
        rows->addWidget(name);
        isFirst = false;
        for (const EditorCommand command : EditorCommand::allCases()) {
            if (command.section() != section) {
                continue;
            }
            const std::optional<KeyCombo> combo = ShortcutStore::combo(command);
            auto* row = new QWidget;
            row->setFixedHeight(58);
            row->setObjectName(QStringLiteral("shortcut.") + command.rawValue());
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(14, 0, 14, 0);
            line->setSpacing(8);
            line->addWidget(new SymbolView(command.symbol(), 15, QColor(0xD4, 0xD5, 0xD6), 22));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(5);
            texts->addStretch(1);
            texts->addWidget(settingsLabel(command.title(), 13, Qt::white));
            QLabel* subtitle = settingsLabel(command.subtitle(), 13, kRowTextSecondary);
            subtitle->setMinimumWidth(40);
            subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(subtitle);
            texts->addStretch(1);
            line->addLayout(texts, 1);
            auto* field = new ShortcutRecorderField(
                combo, ShortcutRecorderField::Style::keycap, [this, command](const std::optional<KeyCombo>& recorded) {
                    const QStringList holders = recorded ? holdersOf(*recorded, command) : QStringList();
                    if (Result<void> stored = ShortcutStore::set(recorded, command); !stored) {
                        SettingsAlerts::writeFailed(this, stored.error());
                        return;
                    }
                    noteClash(holders.isEmpty() ? QString() : clashText(*recorded, holders, false));
                });
            field->setAccessibleName(command.title());
            line->addWidget(field);
            if (combo) {
                auto* trash = new TrashButton(command.title());
                connect(trash, &QAbstractButton::clicked, this, [this, command] {
                    if (Result<void> stored = ShortcutStore::set(std::nullopt, command); !stored) {
                        SettingsAlerts::writeFailed(this, stored.error());
                    }
                });
                line->addWidget(trash);
            } else {
                line->addSpacing(18);
            }
            rows->addWidget(row);
        }
    }
    rows->addStretch(1);
    scroll_->setWidget(list);
    layout->addWidget(scroll_, 1);
    return tab;
}

QWidget* KeyboardPane::buildGlobalTab()
{
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 29, 20, 24);
    column->setSpacing(30);

    const SettingsHooks& hooks = context_.hooks();
    if (const std::optional<QString> why = hooks.hotKeysUnavailable ? hooks.hotKeysUnavailable() : std::nullopt) {
        column->addWidget(platformNote(*why));
    }
    const std::vector<HotKeyProblem> problems =
        hooks.hotKeyProblems ? hooks.hotKeyProblems() : std::vector<HotKeyProblem>{};
    for (const QString& section : GlobalCommand::sections()) {
        auto* group = new QWidget;
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(10);
        auto* header = new BoldHeader(section);
        header->setContentsMargins(10, 0, 0, 0);
        groupLayout->addWidget(header);
        auto* card = new VCard(SettingsColors::darkCardBG(), 0);
        for (const GlobalCommand command : GlobalCommand::allCases()) {
            if (command.section() != section) {
                continue;
            }
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("shortcut.global.") + command.rawValue());
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(10, 10, 13, 10);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            texts->addWidget(settingsLabel(command.title(), 13, VColor::rowText()));
            const auto problem = std::ranges::find_if(
                problems, [command](const HotKeyProblem& candidate) { return candidate.command == command; });
            if (problem != problems.end()) {
                QLabel* why = settingsLabel(QStringLiteral("%1: %2").arg(problem->comboText, problem->reasonText), 11,
                                            SettingsColors::warning(), true);
                why->setObjectName(QStringLiteral("hotKeyProblem"));
                why->setAccessibleName(command.title() + QStringLiteral(" hot key problem"));
                texts->addWidget(why);
            }
            line->addLayout(texts, 1);
            line->addSpacing(12);
            auto* field = new ShortcutRecorderField(
                ShortcutStore::combo(command), ShortcutRecorderField::Style::pill,
                [this, command](const std::optional<KeyCombo>& recorded) {
                    const QStringList holders = recorded ? holdersOf(*recorded, command) : QStringList();
                    if (Result<void> stored = ShortcutStore::set(recorded, command); !stored) {
                        SettingsAlerts::writeFailed(this, stored.error());
                        return;
                    }
                    noteClash(holders.isEmpty() ? QString() : clashText(*recorded, holders, true));
                });
            field->setAccessibleName(command.title());
            line->addWidget(field, 0, Qt::AlignVCenter);
            card->addRow(row);
        }
        groupLayout->addWidget(card);
        column->addWidget(group);
    }
    column->addStretch(1);
    scroll_->setWidget(content);
    return scroll_;
}

void KeyboardPane::savePreset()
{
    if (SettingsAlerts::isHeadless()) {
        return;
    }
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Preset File"), QStringLiteral("Vorlen Shortcuts.json"),
                                     QStringLiteral("JSON (*.json)"));
    if (!path.isEmpty()) {
        savePresetTo(path);
    }
}

void KeyboardPane::savePresetTo(const QString& path)
{
    if (Result<void> saved = ShortcutStore::exportToFile(path); !saved) {
        SettingsAlerts::warning(this, QStringLiteral("Couldn't save the preset file"), saved.error().message);
    }
}

void KeyboardPane::loadPreset()
{
    if (SettingsAlerts::isHeadless()) {
        return;
    }
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load Preset File"), QString(),
                                                      QStringLiteral("JSON (*.json)"));
    if (!path.isEmpty()) {
        loadPresetFrom(path);
    }
}

void KeyboardPane::loadPresetFrom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SettingsAlerts::warning(this, QStringLiteral("Couldn't read the preset file"),
                                QStringLiteral("%1 can't be read: %2").arg(path, file.errorString()));
        return;
    }
    // A preset names each command once; a file far larger is not one, and is not read into memory whole.
    constexpr qint64 kPresetFileLimit = 1024 * 1024;
    const QByteArray data = file.read(kPresetFileLimit + 1);
    if (data.size() > kPresetFileLimit) {
        SettingsAlerts::warning(
            this, QStringLiteral("The preset file is too large"),
            QStringLiteral("%1 is larger than 1 MB; a shortcut preset file is a few kilobytes.").arg(path));
        return;
    }
    if (Result<void> imported = ShortcutStore::importJSON(data); !imported) {
        if (imported.error().code == Error::Code::decoding) {
            SettingsAlerts::warning(this, QStringLiteral("Not a Vorlen shortcut file"),
                                    QStringLiteral("The file must be a JSON object of command ids to shortcuts."));
        } else {
            SettingsAlerts::writeFailed(this, imported.error());
        }
    }
    noteClash({});
}

} // namespace vorlen
