#include "Editor/Assistant/AIAgentPanel.h"

#include "Design/RoundedCard.h"

#include "Agent/Assistant/AgentChatSession.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/ActivitySpinner.h"
#include "Design/ColorText.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/CoreAgent.h"
#include "Editor/Model/EditorModel.h"
#include "Platform/Secrets/KeychainChanges.h"
#include "Platform/Secrets/VorlenKeychain.h"

#include <QAbstractTextDocumentLayout>
#include <QActionGroup>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

const QString kAgentPanelKeyAccount = QStringLiteral("apiKey");

const QString kLocalModelName = QStringLiteral("Local model");
const QString kBasicName = QStringLiteral("Basic (on device)");

std::function<void()>& agentPanelSettingsOpener()
{
    static std::function<void()> opener;
    return opener;
}

QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

QLabel* panelText(const QString& text, double pixels, QFont::Weight weight, const QColor& color,
                  Theme::FontDesign design = Theme::FontDesign::standard)
{
    auto* label = new QLabel(text);
    label->setFont(Theme::font(pixels, weight, design));
    label->setStyleSheet(colorStyle(color));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Text wrapped to at most `maxLines` lines at the widget's width, the last one elided.
class ClampedText : public QWidget {
public:
    ClampedText(QString text, QFont font, QColor color, int maxLines)
        : text_(std::move(text)), color_(std::move(color)), maxLines_(maxLines)
    {
        setFont(font);
        setAccessibleName(text_);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(lines(width).size()) * fontMetrics().lineSpacing(); }
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 200)}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(color_);
        painter.setFont(font());
        const std::vector<QString> shown = lines(width());
        int y = fontMetrics().ascent();
        for (const QString& line : shown) {
            painter.drawText(0, y, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    std::vector<QString> lines(int width) const
    {
        std::vector<QString> result;
        QTextLayout layout(text_, font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            if (int(result.size()) == maxLines_ - 1) {
                // The rest of the text goes on the last line, elided.
                result.push_back(
                    fontMetrics().elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width));
                break;
            }
            result.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return result;
    }

    QString text_;
    QColor color_;
    int maxLines_;
};

// A plain text button: the label alone, in the accent colour.
QPushButton* textButton(const QString& text, double pixels, QFont::Weight weight)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(pixels, weight));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                         "padding: 2px 4px; text-align: left; }"
                                         "QPushButton:hover { color: %2; }")
                              .arg(Theme::text().name(QColor::HexArgb), Theme::accent().name(QColor::HexArgb)));
    return button;
}

// A small button of the transcript's rows: Stop, Try Again.
QPushButton* smallButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFont(Theme::font(11, QFont::Medium));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 5px; "
                                         "padding: 2px 10px; }")
                              .arg(Theme::text().name(QColor::HexArgb), Theme::controlBG().name(QColor::HexArgb)));
    return button;
}

// The composer's field: Return sends, Shift+Return breaks the line; it grows from one to six lines.
class ComposerField : public QPlainTextEdit {
public:
    explicit ComposerField(std::function<void()> submit) : submit_(std::move(submit))
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        setFont(Theme::font(12.5, QFont::Normal));
        setPlaceholderText(QStringLiteral("Ask, or describe an edit\u2026"));
        setAccessibleName(QStringLiteral("Ask, or describe an edit\u2026"));
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; }")
                          .arg(Theme::text().name(QColor::HexArgb)));
        document()->setDocumentMargin(0);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
        fitHeight();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::ShiftModifier)) {
            submit_();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fitHeight();
    }

private:
    void fitHeight()
    {
        const int lineHeight = fontMetrics().lineSpacing();
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
        }
        const int height = std::clamp(lines, 1, 6) * lineHeight + 4;
        if (height != this->height()) {
            setFixedHeight(height);
        }
    }

    std::function<void()> submit_;
};

void opaque(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colorFromHex(QStringLiteral("#0F0F11")));
    widget.setPalette(palette);
    widget.setBackgroundRole(QPalette::Window);
    widget.setAutoFillBackground(true);
}

} // namespace

AIAgentPanel::AIAgentPanel(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("aiAgentPanel"));
    setAccessibleName(QStringLiteral("AI Agent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every layer paints the card's colour: a see-through one keeps what the window showed there before.
    opaque(*this);
    opaque(*scroll_->viewport());
    column->addWidget(scroll_, 1);
    column->addWidget(makeComposer());

    // The session exists from the start so the panel always has one; the settings and the keyring are read only
    // once the panel is shown.
    replaceSession();
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::showAIAgent && model_.showAIAgent()) {
            startAfresh();
        }
    });
    // A preference change rebuilds the client around the key already read; only a change of the key itself goes
    // back to the keyring, which may block or ask to be unlocked.
    connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this] {
        if (model_.showAIAgent()) {
            rebuildClient();
            refresh();
        }
    });
    connect(&KeychainChanges::shared(), &KeychainChanges::changed, this,
            [this](const QString& service, const QString& account) {
                if (service == VorlenKeychain::aiService && account == kAgentPanelKeyAccount && hasAskedForKey_) {
                    readKey();
                }
            });
    if (model_.showAIAgent()) {
        startAfresh();
    } else {
        refresh();
    }
}

AIAgentPanel::~AIAgentPanel() = default;

const QStringList& AIAgentPanel::suggestions()
{
    static const QStringList texts{
        QStringLiteral("What is in this project?"),        QStringLiteral("Remove the silences"),
        QStringLiteral("Zoom in on every click"),          QStringLiteral("Make it a vertical short"),
        QStringLiteral("Add captions to the whole video"), QStringLiteral("Hide API keys and secrets")};
    return texts;
}

void AIAgentPanel::setSettingsOpener(std::function<void()> opener)
{
    agentPanelSettingsOpener() = std::move(opener);
}

void AIAgentPanel::openModelSettings()
{
    if (agentPanelSettingsOpener()) {
        agentPanelSettingsOpener()();
    }
}

AgentEngine AIAgentPanel::activeEngine() const
{
    return vorlen::activeEngine(Prefs::value(Prefs::agentEngine), client_.has_value(), onDevice_.available);
}

QString AIAgentPanel::engineDisplayName() const
{
    switch (activeEngine()) {
    case AgentEngine::cloud:
        return Prefs::value(Prefs::aiModel);
    case AgentEngine::onDevice:
        return kLocalModelName;
    case AgentEngine::basic:
        break;
    }
    return kBasicName;
}

bool AIAgentPanel::hasHistory() const
{
    return !session_->entries().empty() || !local_.empty();
}

void AIAgentPanel::send(const QString& text)
{
    const QString request = text.trimmed();
    if (request.isEmpty() || session_->busy()) {
        return;
    }
    composer_->clear();
    route(request);
}

void AIAgentPanel::tryAgain()
{
    const std::optional<QString> request = session_->failedRequest();
    if (!request || session_->busy()) {
        return;
    }
    // What the person has typed since stays in the composer.
    route(*request);
}

void AIAgentPanel::route(const QString& request)
{
    // The tools read project.json: what the person sees must be on disk first.
    model_.save();
    switch (activeEngine()) {
    case AgentEngine::cloud:
        session_->send(request, *client_);
        break;
    case AgentEngine::onDevice:
        session_->sendOnDevice(request);
        break;
    case AgentEngine::basic:
        local_.emplace_back(true, request);
        local_.emplace_back(false, CoreAgent::respond(request, model_));
        refresh();
        break;
    }
}

void AIAgentPanel::startAfresh()
{
    replaceSession();
    local_.clear();
    composer_->clear();
    if (!hasAskedForKey_) {
        readKey();
    }
    rebuildClient();
    onDevice_ = OnDeviceAgent::availability();
    checkOnDevice();
    refresh();
}

void AIAgentPanel::replaceSession()
{
    if (AgentChatSession* old = std::exchange(session_, nullptr)) {
        old->disconnect(this);
        if (old->busy()) {
            // Its turn runs on to its end, then the session goes.
            connect(old, &AgentChatSession::busyChanged, old, [old](bool busy) {
                if (!busy) {
                    old->deleteLater();
                }
            });
        } else {
            old->deleteLater();
        }
    }
    session_ = new AgentChatSession(model_.bundleURL(), this);
    shownRows_ = 0;
    connect(session_, &AgentChatSession::entriesChanged, this, [this] { refresh(); });
    connect(session_, &AgentChatSession::busyChanged, this, [this] { refresh(); });
}

void AIAgentPanel::rebuildClient()
{
    client_ = LLMClient::fromSettings(key_);
}

void AIAgentPanel::readKey()
{
    hasAskedForKey_ = true;
    const quint64 generation = ++keyGeneration_;
    // The watcher is the panel's: a panel gone before the keyring answers drops the answer.
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != keyGeneration_) {
            return;
        }
        key_ = watcher->result();
        if (model_.showAIAgent()) {
            rebuildClient();
            refresh();
        }
    });
    watcher->setFuture(QtConcurrent::run(&LLMClient::storedKey));
}

void AIAgentPanel::checkOnDevice()
{
    const quint64 generation = ++probeGeneration_;
    const QPointer<AIAgentPanel> self(this);
    QCoro::connect(OnDeviceAgent::probe(), this, [self, generation](const OnDeviceAgent::Availability& availability) {
        if (self && generation == self->probeGeneration_) {
            self->onDevice_ = availability;
            self->refresh();
        }
    });
}

void AIAgentPanel::chooseEngine(const QString& value)
{
    if (Result<void> stored = Prefs::set(Prefs::agentEngine, value); !stored) {
        model_.flash(stored.error().message);
    }
    refresh();
}

void AIAgentPanel::refresh()
{
    engineMenu_->setText(engineDisplayName());
    refreshComposer();
    refreshContent();
}

void AIAgentPanel::refreshComposer()
{
    const bool cloud = activeEngine() == AgentEngine::cloud;
    static_cast<SymbolTile*>(captionGlyph_)->setSymbol(cloud ? QStringLiteral("sparkles") : QStringLiteral("cpu"));
    caption_->setText(QStringLiteral("Core Agent \u00B7 ") + engineDisplayName());
    send_->setEnabled(!composer_->toPlainText().isEmpty() && !session_->busy());
}

void AIAgentPanel::refreshContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("agentContent"));
    opaque(*content);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(10, 0, 10, 10);
    stack->setSpacing(8);
    stack->addWidget(hasHistory() ? makeTranscript() : makeWelcome());
    stack->addStretch(1);
    // Clicks inside the old content may be what got here: it goes once the event is done.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content);
    const std::size_t rows = session_->entries().size() + local_.size();
    if (rows != shownRows_) {
        shownRows_ = rows;
        scrollToBottom();
    }
}

void AIAgentPanel::scrollToBottom()
{
    QTimer::singleShot(0, this,
                       [this] { scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum()); });
}

QWidget* AIAgentPanel::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);

    auto* chip = new RoundedCard(Theme::controlBG(), Theme::smallCorner);
    chip->setFixedHeight(24);
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(8, 0, 8, 0);
    chipRow->setSpacing(6);
    chipRow->addWidget(panelText(QStringLiteral("New chat"), 12.5, QFont::DemiBold, Theme::text()));
    auto* close = new IconButton(QStringLiteral("xmark"), 16, QStringLiteral("Close the AI panel"));
    connect(close, &QAbstractButton::clicked, this, [this] { model_.setShowAIAgent(false); });
    chipRow->addWidget(close);
    row->addWidget(chip);
    row->addStretch(1);

    engineMenu_ = new QToolButton;
    engineMenu_->setObjectName(QStringLiteral("engineMenu"));
    engineMenu_->setToolTip(QStringLiteral("Which model runs the agent"));
    engineMenu_->setAccessibleName(QStringLiteral("Which model runs the agent"));
    engineMenu_->setPopupMode(QToolButton::InstantPopup);
    engineMenu_->setAutoRaise(true);
    engineMenu_->setFont(Theme::font(11, QFont::Medium));
    engineMenu_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 2px 4px; }"
                                              "QToolButton::menu-indicator { image: none; width: 0; }")
                                   .arg(Theme::textSecondary().name(QColor::HexArgb)));
    auto* menu = new QMenu(engineMenu_);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        menu->addSection(QStringLiteral("Model"));
        const QString model = Prefs::value(Prefs::aiModel);
        const QString stored = Prefs::value(Prefs::agentEngine);
        const QString checked =
            stored == QLatin1String("ondevice") || stored == QLatin1String("cloud") ? stored : QStringLiteral("auto");
        auto* group = new QActionGroup(menu);
        const std::vector<std::pair<QString, QString>> choices{
            {QStringLiteral("auto"), QStringLiteral("Automatic")},
            {QStringLiteral("ondevice"), QStringLiteral("Local model (offline)")},
            {QStringLiteral("cloud"),
             client_ ? QStringLiteral("Connected model \u00B7 ") + model : QStringLiteral("Connected model (none)")}};
        for (const auto& [value, label] : choices) {
            QAction* action = menu->addAction(label);
            action->setCheckable(true);
            action->setChecked(value == checked);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, value = value] { chooseEngine(value); });
        }
        menu->addSeparator();
        menu->addAction(QStringLiteral("AI model settings\u2026"), this, [] { openModelSettings(); });
    });
    engineMenu_->setMenu(menu);
    row->addWidget(engineMenu_);

    auto* undo = new IconButton(QStringLiteral("arrow.uturn.backward"), 22, QStringLiteral("Undo the last edit"));
    connect(undo, &QAbstractButton::clicked, this, [this] { model_.undo(); });
    row->addWidget(undo);
    auto* newChat = new IconButton(QStringLiteral("plus"), 22, QStringLiteral("New chat"));
    connect(newChat, &QAbstractButton::clicked, this, [this] {
        session_->reset();
        local_.clear();
        refresh();
    });
    row->addWidget(newChat);
    auto* settings = new IconButton(QStringLiteral("slider.horizontal.3"), 22, QStringLiteral("AI model settings"));
    connect(settings, &QAbstractButton::clicked, this, [] { openModelSettings(); });
    row->addWidget(settings);
    return header;
}

QWidget* AIAgentPanel::makeComposer()
{
    auto* outer = new QWidget;
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(10, 10, 10, 10);
    auto* box = new RoundedCard(Theme::panelBG2(), Theme::corner, Theme::border());
    box->setObjectName(QStringLiteral("composer"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    composer_ = new ComposerField([this] { send(composer_->toPlainText()); });
    connect(composer_, &QPlainTextEdit::textChanged, this,
            [this] { send_->setEnabled(!composer_->toPlainText().isEmpty() && !session_->busy()); });
    column->addWidget(composer_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    captionGlyph_ = new SymbolTile(QStringLiteral("cpu"), 11, Theme::textSecondary(), QSize(14, 14));
    row->addWidget(captionGlyph_);
    caption_ = panelText({}, 11, QFont::Normal, Theme::textSecondary());
    caption_->setObjectName(QStringLiteral("engineCaption"));
    row->addWidget(caption_);
    row->addStretch(1);
    send_ = new IconButton(QStringLiteral("arrow.up.circle.fill"), 22, {});
    send_->setAccessibleName(QStringLiteral("Send"));
    send_->setEnabled(false);
    connect(send_, &QAbstractButton::clicked, this, [this] { send(composer_->toPlainText()); });
    row->addWidget(send_);
    column->addLayout(row);
    outerLayout->addWidget(box);
    return outer;
}

QWidget* AIAgentPanel::providerRow(const QString& title, const QString& subtitle, const QString& action,
                                   std::function<void()> run)
{
    auto* row = new RoundedCard(Theme::panelBG2(), 8, Theme::border());
    row->setObjectName(QStringLiteral("providerRow"));
    row->setAccessibleName(title);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(10);
    line->addWidget(new SymbolTile(QStringLiteral("sparkles"), 13, Theme::text(), QSize(26, 26), Theme::controlBG(),
                                   Theme::smallCorner));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(panelText(title, 12.5, QFont::DemiBold, Theme::text()));
    if (!subtitle.isEmpty()) {
        QLabel* sub = panelText(subtitle, 10.5, QFont::Normal, Theme::textSecondary());
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    QPushButton* button = textButton(action, 12.5, QFont::DemiBold);
    button->setAccessibleName(action + QStringLiteral(" ") + title);
    connect(button, &QAbstractButton::clicked, this, [run = std::move(run)] { run(); });
    line->addWidget(button);
    return row;
}

QWidget* AIAgentPanel::makeWelcome()
{
    auto* welcome = new QWidget;
    welcome->setObjectName(QStringLiteral("welcome"));
    auto* column = new QVBoxLayout(welcome);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const AgentEngine engine = activeEngine();
    if (onDevice_.available) {
        column->addWidget(
            providerRow(kLocalModelName, QStringLiteral("On this computer \u2014 offline, no account"),
                        engine == AgentEngine::onDevice ? QStringLiteral("Active") : QStringLiteral("Use"),
                        [this] { chooseEngine(QStringLiteral("ondevice")); }));
    } else {
        column->addWidget(providerRow(QStringLiteral("On-device model"), onDevice_.detail, QStringLiteral("Check"),
                                      [this] { checkOnDevice(); }));
    }
    if (client_) {
        column->addWidget(providerRow(QStringLiteral("AI model connected"), Prefs::value(Prefs::aiModel),
                                      QStringLiteral("Change"), [] { openModelSettings(); }));
    } else {
        column->addWidget(providerRow(QStringLiteral("Connect an AI model"),
                                      QStringLiteral("Claude, OpenAI, OpenRouter or a local model"),
                                      QStringLiteral("Setup"), [] { openModelSettings(); }));
    }
    column->addWidget(providerRow(QStringLiteral("Claude Code / Codex / Cursor"),
                                  QStringLiteral("Drive Vorlen from your agent over MCP"), QStringLiteral("Connect"),
                                  [this] { model_.setShowConnectAgent(true); }));

    column->addSpacing(50);
    QLabel* title = panelText(QStringLiteral("Core Agent"), 15, QFont::DemiBold, Theme::text());
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    QString sentence;
    switch (engine) {
    case AgentEngine::cloud:
        sentence = QStringLiteral("Edits this project with every editor tool. Each change is one undo step.");
        break;
    case AgentEngine::onDevice:
        sentence = QStringLiteral("Runs on this computer with a local model \u2014 nothing leaves your computer. Each "
                                  "change is one undo step.");
        break;
    case AgentEngine::basic:
        sentence = QStringLiteral("Handles common edits on this computer. Turn on a local model or connect a model "
                                  "for anything you can describe.");
        break;
    }
    QLabel* line = panelText(sentence, 12.5, QFont::Normal, Theme::textSecondary());
    line->setObjectName(QStringLiteral("engineSentence"));
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    column->addWidget(line);

    column->addSpacing(20);
    auto* chips = new QVBoxLayout;
    chips->setContentsMargins(30, 0, 0, 0);
    chips->setSpacing(14);
    for (const QString& suggestion : suggestions()) {
        QPushButton* chip = textButton(suggestion, 12.5, QFont::Medium);
        chip->setObjectName(QStringLiteral("suggestion"));
        connect(chip, &QAbstractButton::clicked, this, [this, suggestion] { send(suggestion); });
        chips->addWidget(chip, 0, Qt::AlignLeft);
    }
    column->addLayout(chips);
    return welcome;
}

QWidget* AIAgentPanel::makeTranscript()
{
    auto* transcript = new QWidget;
    transcript->setObjectName(QStringLiteral("transcript"));
    auto* column = new QVBoxLayout(transcript);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto bubble = [](const QString& text, bool user) {
        auto* box = new RoundedCard(user ? Theme::accentSoft() : Theme::panelBG2(), 8);
        box->setObjectName(user ? QStringLiteral("userBubble") : QStringLiteral("replyBubble"));
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(10, 10, 10, 10);
        QLabel* label = panelText(text, 12.5, QFont::Normal, Theme::text());
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setAlignment(user ? Qt::AlignRight : Qt::AlignLeft);
        inside->addWidget(label);
        return box;
    };
    for (const auto& [user, text] : local_) {
        column->addWidget(bubble(text, user));
    }
    for (const AgentChatSession::Entry& entry : session_->entries()) {
        switch (entry.kind) {
        case AgentChatSession::Entry::Kind::user:
        case AgentChatSession::Entry::Kind::assistant:
            column->addWidget(bubble(entry.text, entry.kind == AgentChatSession::Entry::Kind::user));
            break;
        case AgentChatSession::Entry::Kind::error: {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("errorRow"));
            row->setAccessibleName(entry.text);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(8, 8, 8, 8);
            line->setSpacing(6);
            line->addWidget(
                new SymbolTile(QStringLiteral("exclamationmark.triangle.fill"), 12, Theme::danger(), QSize(14, 14)), 0,
                Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setContentsMargins(0, 0, 0, 0);
            texts->setSpacing(6);
            QLabel* text = panelText(entry.text, 12, QFont::Normal, Theme::danger());
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            texts->addWidget(text);
            // The request that got no answer is sent again as it was, with one click.
            if (&entry == &session_->entries().back() && session_->failedRequest() && !session_->busy()) {
                QPushButton* again = smallButton(QStringLiteral("Try Again"));
                again->setObjectName(QStringLiteral("tryAgainButton"));
                again->setToolTip(QStringLiteral("Send \u201c%1\u201d again").arg(*session_->failedRequest()));
                connect(again, &QAbstractButton::clicked, this, [this] { tryAgain(); });
                texts->addWidget(again, 0, Qt::AlignLeft);
            }
            line->addLayout(texts, 1);
            column->addWidget(row);
            break;
        }
        case AgentChatSession::Entry::Kind::tool: {
            auto* row = new QWidget;
            row->setObjectName(entry.ok ? QStringLiteral("toolRow") : QStringLiteral("failedToolRow"));
            row->setAccessibleName(entry.text);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(8, 4, 8, 4);
            line->setSpacing(6);
            line->addWidget(
                new SymbolTile(entry.ok ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"),
                               11, entry.ok ? Theme::success() : Theme::danger(), QSize(13, 13)),
                0, Qt::AlignTop);
            line->addWidget(new ClampedText(entry.text, Theme::font(11, QFont::Normal, Theme::FontDesign::monospaced),
                                            Theme::textSecondary(), 2),
                            1);
            column->addWidget(row);
            break;
        }
        }
    }
    if (session_->busy()) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("busyRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(8);
        auto* spinner = new ActivitySpinner(Theme::textSecondary(), 1.0, 1.5);
        spinner->setFixedSize(14, 14);
        line->addWidget(spinner);
        line->addWidget(panelText(QStringLiteral("Working\u2026"), 12, QFont::Normal, Theme::textSecondary()));
        line->addStretch(1);
        QPushButton* stop = smallButton(QStringLiteral("Stop"));
        stop->setObjectName(QStringLiteral("stopButton"));
        connect(stop, &QAbstractButton::clicked, this, [this] { session_->stop(); });
        line->addWidget(stop);
        column->addWidget(row);
    }
    return transcript;
}

void AIAgentPanel::paintEvent(QPaintEvent* event)
{
    // The frosted look has no counterpart inside a window here: a translucent card stands in for it.
    if (Prefs::value(Prefs::frostedAIPanel)) {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(Theme::panelBG2(), 0.6));
    }
    QWidget::paintEvent(event);
}

} // namespace vorlen
