#include "Editor/Inspectors/SecretShieldInspector.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/EditorSwitch.h"
#include "Design/Editor/FormText.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/SymbolPicture.h"
#include "Design/FormRow.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/RedactionRow.h"
#include "Editor/Model/EditorModel.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// The full-width scan button: accent with "Scan Recording" / "Scan Again" while idle; while a scan runs, the
// control colour with a progress ring and "Scanning… n% — Cancel".
class ShieldScanButton : public DesignButton {
public:
    ShieldScanButton()
    {
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    void show(const QString& title, std::optional<double> progress)
    {
        setText(title);
        progress_ = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            painter.setOpacity(0.45);
        }
        const bool running = progress_.has_value();
        Painting::fillRounded(painter, QRectF(rect()), 7, running ? Theme::controlBG() : Theme::accent());
        const QColor ink = running ? Theme::text() : QColor(Qt::white);
        const QFont font = Theme::font(12.5, QFont::DemiBold);
        const QString glyph = running ? QStringLiteral("xmark") : QStringLiteral("viewfinder");
        const QSizeF icon = Symbols::size(glyph, 12.5);
        const double ring = running ? 14 : 0;
        const double textWidth = Painting::textWidth(font, text());
        const double total = (running ? ring + 6 : 0) + icon.width() + 6 + textWidth;
        double x = (width() - total) / 2;
        if (running) {
            const QRectF circle(x + 1, (height() - ring) / 2 + 1, ring - 2, ring - 2);
            painter.setPen(QPen(withOpacity(Theme::text(), 0.2), 2));
            painter.drawEllipse(circle);
            painter.setPen(QPen(Theme::accent(), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(circle, 90 * 16, -int(std::clamp(*progress_, 0.0, 1.0) * 360 * 16));
            x += ring + 6;
        }
        Symbols::draw(painter, glyph, QRectF(x, 0, icon.width(), height()), 12.5, QFont::DemiBold, ink);
        x += icon.width() + 6;
        Painting::text(painter, QRectF(x, 0, textWidth + 2, height()), font, ink, text());
    }

private:
    std::optional<double> progress_;
};

// "Detectors": a chevron and the title; a click shows or hides the content below.
class ShieldDisclosure : public DesignButton {
public:
    explicit ShieldDisclosure(QWidget* content) : content_(content)
    {
        setText(QStringLiteral("Detectors"));
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        content_->setVisible(false);
        connect(this, &QAbstractButton::clicked, this, [this] {
            content_->setVisible(!content_->isVisible());
            update();
        });
    }
    std::optional<bool> accessibleChecked() const override { return content_->isVisible(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QString chevron =
            content_->isVisible() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        Symbols::draw(painter, chevron, QRectF(0, 0, 12, height()), 10, QFont::DemiBold, Theme::textSecondary());
        Painting::text(painter, QRectF(18, 0, width() - 18, height()), Theme::font(12.5, QFont::Normal), Theme::text(),
                       text());
    }

private:
    QWidget* content_;
};

} // namespace

StatusPill::StatusPill(QString text, QColor color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color))
{
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void StatusPill::set(QString text, QColor color)
{
    if (text != text_ || color != color_) {
        text_ = std::move(text);
        color_ = std::move(color);
        setAccessibleName(text_);
        updateGeometry();
        update();
    }
}

QSize StatusPill::sizeHint() const
{
    return {int(std::ceil(Painting::textWidth(Theme::font(11, QFont::DemiBold), text_) + 16)), 20};
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Painting::fillRounded(painter, QRectF(rect()), height() / 2.0, withOpacity(color_, 0.14));
    Painting::text(painter, QRectF(rect()), Theme::font(11, QFont::DemiBold), color_, text_, Qt::AlignCenter);
}

SecretShieldInspector::SecretShieldInspector(EditorModel& model, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Secret Shield"), {}, parent)
{
    addScanSection();
    addFindingsSection();
    connect(&model, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::shieldProgress || field == EditorModel::Field::shieldError ||
            field == EditorModel::Field::shieldThumbnails) {
            refresh();
        }
    });
    connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this] { refresh(); });
}

void SecretShieldInspector::addScanSection()
{
    QVBoxLayout* scan = addSection(std::nullopt);
    auto* mark = new SymbolPicture(24, 18, Theme::accent());
    mark->setSymbol(QStringLiteral("eye.slash.fill"));
    auto* description = new FormText(QStringLiteral("Finds API keys, tokens, .env secrets, emails, card numbers, "
                                                    "IBANs and phone numbers on screen and blurs them — the blur "
                                                    "follows the text. Runs on this computer."),
                                     {11.5, Theme::textSecondary()});
    scan->addLayout(FormBox::row(10, {{mark, 0, Qt::AlignTop}, {description, 1}}));
    auto* scanButton = new ShieldScanButton;
    scanButton_ = scanButton;
    scan->addWidget(scanButton_);
    connect(scanButton_, &QAbstractButton::clicked, this, [this] { pressScan(); });

    auto* detectors = FormPanel::column(6);
    detectors->box()->setContentsMargins(0, 6, 0, 0);
    const auto prefToggle = [this, detectors](const QString& title, const std::optional<QString>& subtitle,
                                              const Prefs::Key<bool>& key) {
        ToggleRow* row = addToggle(
            detectors->box(), title, subtitle, [key] { return Prefs::value(key); },
            [key](bool on) { static_cast<void>(Prefs::set(key, on)); });
        row->setAccessibleName(title);
        row->editorSwitch()->setAccessibleName(title);
    };
    prefToggle(QStringLiteral("Emails"), std::nullopt, Prefs::shieldScanEmails);
    prefToggle(QStringLiteral("Phone numbers"), std::nullopt, Prefs::shieldScanPhones);
    prefToggle(QStringLiteral("Random-looking strings"), QStringLiteral("Unknown token formats; may flag hashes"),
               Prefs::shieldScanEntropy);
    ValueSlider* interval = addSlider(
        detectors->box(), QStringLiteral("Read every"), 0.1, 1.0,
        [](double value) { return QString::asprintf("%.2f s", value); }, 0.25,
        [] { return Prefs::value(Prefs::shieldInterval); },
        [](double value) { static_cast<void>(Prefs::set(Prefs::shieldInterval, value)); }, 0.05);
    interval->setAccessibleName(QStringLiteral("Read every"));
    addNote(detectors->box(),
            QStringLiteral("Keys, tokens, JWTs, private keys, .env values, cards and IBANs are always on."), 11,
            Theme::textSecondary());
    scan->addWidget(new ShieldDisclosure(detectors));
    scan->addWidget(detectors);

    summary_ = addNote(scan, QString(), 11, Theme::textSecondary());
    error_ = addNote(scan, QString(), 11.5, Theme::danger());
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DesignButton* manual = addWideButton(scan, QStringLiteral("Add Mask at Playhead"),
                                         QStringLiteral("rectangle.dashed.badge.record"), 30);
    connect(manual, &QAbstractButton::clicked, this, [this] { model().overlays().addManualMask(); });

    onRefresh([this, scanButton] {
        const Project& project = model().project();
        const std::optional<double> progress = model().shieldProgress();
        scanButton->show(scanTitle(project, progress), progress);
        scanButton->setEnabled(project.recording.has_value());
        summary_->setVisible(project.secretScan.has_value());
        if (project.secretScan) {
            summary_->setText(summaryText(*project.secretScan));
        }
        const std::optional<QString>& failure = model().shieldError();
        error_->setVisible(failure.has_value() && !failure->isEmpty());
        error_->setText(failure.value_or(QString()));
    });
}

void SecretShieldInspector::addFindingsSection()
{
    QWidget* divider = addDivider();
    QWidget* findings = nullptr;
    QVBoxLayout* column = addSection(QStringLiteral("Findings"), QStringLiteral("list.bullet.rectangle"), &findings);
    for (int index = 0; index < 3; ++index) {
        pills_.push_back(new StatusPill(QString(), Theme::textTertiary()));
    }
    column->addLayout(FormBox::row(8, {pills_[0], pills_[1], pills_[2], FormItem::space()}));
    auto* maskAll = new InspectorButton(QStringLiteral("Mask All"), {}, 24, std::nullopt, false);
    auto* allowAll = new InspectorButton(QStringLiteral("Allow All"), {}, 24, std::nullopt, false);
    connect(maskAll, &QAbstractButton::clicked, this,
            [this] { model().overlays().reviewAllPending(RedactionStatus::accepted); });
    connect(allowAll, &QAbstractButton::clicked, this,
            [this] { model().overlays().reviewAllPending(RedactionStatus::rejected); });
    auto* reviewAll = FormPanel::row(8, {maskAll, allowAll, FormItem::space()});
    column->addWidget(reviewAll);
    list_ = FormBox::column(8);
    column->addLayout(list_);

    onRefresh([this, divider, findings, reviewAll] {
        const Project& project = model().project();
        const std::vector<Overlay> masks = project.redactionOverlays();
        divider->setVisible(!masks.empty());
        findings->setVisible(!masks.empty());
        const std::int64_t pending = project.pendingRedactionCount();
        std::int64_t masked = 0;
        std::int64_t allowed = 0;
        for (const Overlay& overlay : masks) {
            masked += overlay.redaction->status == RedactionStatus::accepted ? 1 : 0;
            allowed += overlay.redaction->status == RedactionStatus::rejected ? 1 : 0;
        }
        pills_[0]->set(QString::number(pending) + QStringLiteral(" to review"),
                       pending >= 1 ? Theme::orange() : Theme::textTertiary());
        pills_[1]->set(QString::number(masked) + QStringLiteral(" masked"), Theme::success());
        pills_[2]->set(QString::number(allowed) + QStringLiteral(" allowed"), Theme::textTertiary());
        reviewAll->setVisible(pending >= 1);
        rebuildRows();
    });
}

SecretScanOptions SecretShieldInspector::options()
{
    SecretScanOptions options;
    options.interval = Prefs::value(Prefs::shieldInterval);
    if (!Prefs::value(Prefs::shieldScanEmails)) {
        options.kinds.erase(SecretKind::email);
    }
    if (!Prefs::value(Prefs::shieldScanPhones)) {
        options.kinds.erase(SecretKind::phone);
    }
    if (!Prefs::value(Prefs::shieldScanEntropy)) {
        options.kinds.erase(SecretKind::highEntropy);
    }
    return options;
}

QString SecretShieldInspector::scanTitle(const Project& project, std::optional<double> progress)
{
    if (progress) {
        const double percent = std::isfinite(*progress) ? std::trunc(*progress * 100) : 0;
        return QStringLiteral("Scanning\u2026 ") + QString::number(static_cast<long long>(percent)) +
               QStringLiteral("% \u2014 Cancel");
    }
    return project.secretScan ? QStringLiteral("Scan Again") : QStringLiteral("Scan Recording");
}

QString SecretShieldInspector::summaryText(const SecretScanInfo& scan)
{
    const QLocale locale;
    const QDateTime local = scan.date.toLocalTime();
    // Some locales' short time still shows seconds; the line wants hours and minutes.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    const QString date = locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
                         locale.toString(local.time(), timeFormat);
    return QStringLiteral("Last scan ") + date + QStringLiteral(" \u00B7 ") + QString::number(scan.framesRead) +
           QStringLiteral(" frames read in ") + QString::asprintf("%.1f", scan.seconds) + QStringLiteral(" s");
}

void SecretShieldInspector::pressScan()
{
    if (model().shieldProgress()) {
        model().secretScan().cancel();
    } else {
        model().secretScan().start(options());
    }
}

void SecretShieldInspector::showEvent(QShowEvent* event)
{
    InspectorForm::showEvent(event);
    model().loadShieldThumbnails();
}

void SecretShieldInspector::rebuildRows()
{
    const std::vector<Overlay> masks = model().project().redactionOverlays();
    // The same masks in the same order keep their rows (and a held peek), shown as they now are.
    const bool sameMasks = rows_.size() == masks.size() &&
                           std::equal(masks.begin(), masks.end(), rows_.begin(),
                                      [](const Overlay& o, RedactionRow* r) { return o.id == r->overlay().id; });
    if (sameMasks) {
        for (std::size_t index = 0; index < masks.size(); ++index) {
            rows_[index]->setOverlay(masks[index]);
        }
        return;
    }
    for (RedactionRow* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const Overlay& overlay : masks) {
        auto* row = new RedactionRow(model(), overlay);
        list_->addWidget(row);
        rows_.push_back(row);
    }
}

} // namespace vorlen
