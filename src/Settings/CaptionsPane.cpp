#include "Settings/CaptionsPane.h"

#include "Agent/Assistant/AIProvider.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/Painting.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsUtil.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Platform/Process/SnapshotMode.h"
#include "Platform/Secrets/VorlenKeychain.h"
#include "Platform/Speech/PocketSphinxEngine.h"
#include "Services/Captions/SpeechStatusModel.h"
#include "Settings/AIConnectSheet.h"
#include "Settings/CaptionsFormattingTab.h"
#include "Settings/CaptionsTextModelTab.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

struct CaptionTabInfo {
    CaptionsTab tab;
    const char* symbol;
    const char* title;
};

constexpr CaptionTabInfo kCaptionTabs[] = {
    {CaptionsTab::ai, "sparkles", "AI"},
    {CaptionsTab::textModel, "brain", "AI Text Model"},
    {CaptionsTab::formatting, "text.alignleft", "Formatting & Export"},
};

// One row of a caption card: icon, title over subtitle, and a control at the right.
QWidget* captionCardRow(const QString& symbol, const QString& title, QLabel* subtitle, QWidget* control)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    auto* icon = new SymbolView(symbol, 18, QColor(0xE6, 0xE6, 0xE6), 22);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(settingsLabel(title, 15, QColor(0xED, 0xED, 0xED)));
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    line->addSpacing(12);
    line->addWidget(control, 0, Qt::AlignTop);
    return row;
}

// The 0.5-pixel hairline between two rows of a caption card, with 15 pixels above and below it.
QWidget* captionCardSeparator()
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 15, 0, 15);
    column->setSpacing(0);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 20); border: none;"));
    column->addWidget(line);
    return holder;
}

QString captionsModelFolder()
{
    if (const auto* sphinx = dynamic_cast<const PocketSphinxEngines*>(&systemSpeechEngines())) {
        return QDir::toNativeSeparators(sphinx->modelFolder());
    }
    return {};
}

} // namespace

CaptionTabButton::CaptionTabButton(QString symbol, const QString& title, bool selected, QWidget* parent)
    : DesignButton(parent), symbol_(std::move(symbol)), selected_(selected)
{
    setText(title);
    setFixedHeight(27);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CaptionTabButton::setSelected(bool selected)
{
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

QSize CaptionTabButton::sizeHint() const
{
    const double icon = Symbols::size(symbol_, 14).width();
    const double title = Painting::textWidth(Theme::font(13, QFont::Normal), text());
    return {int(std::ceil(13 + icon + 8 + title + 13)), 27};
}

void CaptionTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
    painter.fillPath(shape, selected_ ? QColor(0x21, 0x2A, 0x3A) : QColor(0x29, 0x29, 0x29));
    if (selected_) {
        painter.setPen(QPen(SettingsStyle::selection(), 1.5));
        painter.drawPath(shape);
    }
    const QColor ink(0xEC, 0xEC, 0xEC);
    const QSizeF icon = Symbols::size(symbol_, 14);
    Symbols::draw(painter, symbol_, QRectF(13, 0, icon.width(), height()), 14, QFont::Normal, ink);
    painter.setFont(Theme::font(13, QFont::Normal));
    painter.setPen(ink);
    painter.drawText(QRectF(13 + icon.width() + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

CaptionCard::CaptionCard(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 28);
    column->setSpacing(0);
}

void CaptionCard::addRow(QWidget* row)
{
    layout()->addWidget(row);
}

void CaptionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, QColor(0x24, 0x24, 0x24));
}

StatusDot::StatusDot(QColor color, const QString& text, QWidget* parent) : QWidget(parent), color_(std::move(color))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(15, 0, 0, 0);
    line->setSpacing(0);
    text_ = settingsLabel(text, 13, VColor::secondary());
    line->addWidget(text_);
    setAccessibleName(text);
}

void StatusDot::set(QColor color, const QString& text)
{
    color_ = std::move(color);
    text_->setText(text);
    setAccessibleName(text);
    update();
}

QString StatusDot::text() const
{
    return text_->text();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(0, (height() - 7) / 2.0, 7, 7));
}

QColor CaptionsAITab::orangeDot()
{
    return {0xF2, 0xA3, 0x3A};
}

QString CaptionsAITab::transcriptionSubtitle(const QString& language, bool onDevice)
{
    return QStringLiteral("On-device speech \u00B7 ") + SettingsUtil::languageName(language, true) +
           (onDevice ? QStringLiteral(" \u00B7 on this computer")
                     : QStringLiteral(" \u00B7 no speech model installed"));
}

CaptionsAITab::CaptionsAITab(QWidget* parent)
    : QWidget(parent), speech_(new SpeechStatusModel(systemSpeechEngines(), this)), isSnapshot_(SnapshotMode::isOn())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* card = new CaptionCard;
    subtitle_ = settingsLabel({}, 13, VColor::secondary(), true);
    status_ = new StatusDot(orangeDot(), QString());
    status_->setMinimumHeight(18);
    card->addRow(captionCardRow(QStringLiteral("waveform"), QStringLiteral("Transcription"), subtitle_, status_));
    card->addRow(captionCardSeparator());

    // The assistant: one of two buttons shows, both open the connection sheet.
    assistantSubtitle_ = settingsLabel({}, 13, VColor::secondary(), true);
    auto* controls = new QWidget;
    auto* buttons = new QHBoxLayout(controls);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    edit_ = new VButton(QStringLiteral("Edit\u2026"), 13, 28, 14);
    connect_ = new BlueButton(QStringLiteral("Connect\u2026"), 13, 29, 24);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(edit_), static_cast<QAbstractButton*>(connect_)}) {
        buttons->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this] { openConnectSheet(); });
    }
    card->addRow(captionCardRow(QStringLiteral("sparkles"), QStringLiteral("Assistant"), assistantSubtitle_, controls));
    column->addWidget(card);
    column->addSpacing(28);

    // The installed models, and where another one goes.
    const QString folder = captionsModelFolder();
    auto* models = new VSection(
        QStringLiteral("Speech models"),
        QStringLiteral("Each caption language needs a speech model installed on this computer. Install a model "
                       "package with your system's package manager (US English: pocketsphinx-en-us), or put a "
                       "model's folder (named after its language, such as en-us) in %1. To read models from "
                       "another folder, start Vorlen with VORLEN_SPEECH_MODELS set to it.")
            .arg(folder.isEmpty() ? QStringLiteral("the speech model folder") : folder));
    const std::vector<SpeechLanguage>& installed = SpeechStatusModel::supportedLanguages();
    for (const SpeechLanguage& language : installed) {
        models->addRow(new VValueRow(language.name, language.identifier, true));
    }
    if (installed.empty()) {
        models->addRow(new VValueRow(QStringLiteral("No speech model installed"), QString()));
    }
    column->addWidget(models);
    column->addSpacing(28);

    auto* advanced = new VSection(std::nullopt, QStringLiteral("Captions are transcribed on this computer; the audio "
                                                               "never leaves it."));
    Options languages;
    for (const SpeechLanguage& language : installed) {
        languages.append({language.identifier, language.name});
    }
    const QString stored = Prefs::value(Prefs::captionLanguage);
    if (languages.isEmpty()) {
        languages.append({stored, SettingsUtil::languageName(stored, false)});
    }
    advanced->addRow(boundPicker(QStringLiteral("Caption language"), Prefs::captionLanguage, languages));
    column->addWidget(new VDisclosure(QStringLiteral("Advanced"), false, advanced));
    column->addStretch(1);

    connect(speech_, &SpeechStatusModel::changed, this, [this] { refreshStatus(); });
    // The language may change here or in another window (the editor's Captions tab); so may the assistant's
    // provider and model (the sheet, the "AI Text Model" tab).
    connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this](const QStringList& keys) {
        if (keys.contains(Prefs::captionLanguage.key)) {
            speech_->refresh(Prefs::value(Prefs::captionLanguage));
        }
        if (keys.contains(Prefs::aiProvider.key) || keys.contains(Prefs::aiModel.key)) {
            showAssistant();
        }
    });
    speech_->refresh(stored);
    refreshKey();
}

bool CaptionsAITab::isAssistantConnected() const
{
    const std::optional<AIProvider> provider = AIProviders::fromRawValue(Prefs::value(Prefs::aiProvider));
    return hasKey_ || (provider && AIProviders::isLocal(*provider));
}

AIConnectSheet* CaptionsAITab::connectSheet() const
{
    return sheet_;
}

AIConnectSheet* CaptionsAITab::openConnectSheet()
{
    return AIConnectSheet::openOnce(sheet_, this, [this] { refreshKey(); });
}

void CaptionsAITab::refreshKey()
{
    // A keyring that cannot be read counts as no key.
    hasKey_ = !isSnapshot_ && VorlenKeychain::string(VorlenKeychain::aiService, QStringLiteral("apiKey")).has_value();
    showAssistant();
}

void CaptionsAITab::showAssistant()
{
    const bool connected = isAssistantConnected();
    assistantSubtitle_->setText(connected ? QStringLiteral("Connected \u00B7 %1. Powers Chat, caption cleanup and "
                                                           "translate.")
                                                .arg(Prefs::value(Prefs::aiModel))
                                          : QStringLiteral("Optional. Powers Chat, caption cleanup and translate."));
    edit_->setVisible(connected);
    connect_->setVisible(!connected);
}

void CaptionsAITab::refreshStatus()
{
    const QString language = Prefs::value(Prefs::captionLanguage);
    subtitle_->setText(transcriptionSubtitle(language, speech_->onDevice()));
    const bool ready = speech_->available() && speech_->onDevice();
    status_->set(ready ? VColor::success() : orangeDot(),
                 ready ? QStringLiteral("Ready") : QStringLiteral("Unavailable"));
}

CaptionsPane::CaptionsPane(SettingsNavigation& navigation, QWidget* parent) : QWidget(parent), navigation_(navigation)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(38, 24, 38, 0);
    bar->setSpacing(6);
    for (const CaptionTabInfo& info : kCaptionTabs) {
        auto* button = new CaptionTabButton(QString::fromUtf8(info.symbol), QString::fromUtf8(info.title), false);
        buttons_.emplace_back(info.tab, button);
        bar->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, tab = info.tab] { navigation_.setCaptionsTab(tab); });
    }
    bar->addStretch(1);
    column->addLayout(bar);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    connect(&navigation_, &SettingsNavigation::captionsTabChanged, this, [this] { showTab(); });
    showTab();
}

CaptionTabButton* CaptionsPane::tabButton(CaptionsTab tab) const
{
    for (const auto& [each, button] : buttons_) {
        if (each == tab) {
            return button;
        }
    }
    return nullptr;
}

void CaptionsPane::showTab()
{
    const CaptionsTab tab = navigation_.captionsTab();
    for (const auto& [each, button] : buttons_) {
        button->setSelected(each == tab);
    }
    auto* holder = new QWidget;
    auto* inset = new QVBoxLayout(holder);
    inset->setContentsMargins(38, 21, 38, 24);
    QWidget* body = nullptr;
    switch (tab) {
    case CaptionsTab::ai:
        body = new CaptionsAITab;
        break;
    case CaptionsTab::textModel:
        body = new CaptionsTextModelTab;
        break;
    case CaptionsTab::formatting:
        body = new CaptionsFormattingTab;
        break;
    }
    inset->addWidget(body);
    inset->addStretch(1);
    content_ = body;
    scroll_->setWidget(holder);
    // The scroll area fills what it is given; the pane shows the window's own background.
    holder->setAutoFillBackground(false);
}

} // namespace vorlen
