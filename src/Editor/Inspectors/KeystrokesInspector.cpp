#include "Editor/Inspectors/KeystrokesInspector.h"

#include "Design/ColorText.h"
#include "Design/DesignButton.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

namespace vorlen {

namespace {

QWidget* keystrokeStatCard(const QString& title, long long value, const QString& symbol)
{
    class Card : public QWidget {
    public:
        Card(QString title, long long value, QString symbol)
            : title_(std::move(title)), value_(value), symbol_(std::move(symbol))
        {
            setFixedHeight(66);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            setAccessibleName(QStringLiteral("%1 %2").arg(title_).arg(value_));
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            painter.fillPath(box, Theme::panelBG2());
            painter.setPen(QPen(Theme::border(), 1));
            painter.drawPath(box);
            const QSizeF icon = Symbols::size(symbol_, 11.5);
            Symbols::draw(painter, symbol_, QRectF(10, 10, icon.width(), 16), 11.5, QFont::Medium,
                          Theme::textSecondary());
            painter.setFont(Theme::font(11.5, QFont::Medium));
            painter.setPen(Theme::textSecondary());
            painter.drawText(QRectF(14 + icon.width(), 10, width(), 16), Qt::AlignVCenter | Qt::AlignLeft, title_);
            painter.setFont(Theme::font(20, QFont::DemiBold));
            painter.setPen(Theme::text());
            painter.drawText(QRectF(10, 32, width() - 20, 26), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::number(value_));
        }

    private:
        QString title_;
        long long value_;
        QString symbol_;
    };
    return new Card(title, value, symbol);
}

// One log entry: the key's label and recording time, and a DOWN or UP badge.
class KeystrokeLogEntry : public DesignButton {
public:
    explicit KeystrokeLogEntry(const KeyEvent& event)
        : label_(event.label()), time_(QString::asprintf("%.2fs", event.t)), isDown_(event.isDown)
    {
        setText(QStringLiteral("%1 %2 %3").arg(label_, time_, isDown_ ? QStringLiteral("down") : QStringLiteral("up")));
        setFixedHeight(46);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(box, isHovered() ? Theme::controlBG() : Theme::panelBG2());
        painter.setFont(Theme::font(12.5, QFont::DemiBold));
        painter.setPen(Theme::text());
        painter.drawText(QRectF(10, 7, width() - 80, 17), Qt::AlignVCenter | Qt::AlignLeft, label_);
        painter.setFont(Theme::font(11, QFont::Normal, Theme::FontDesign::monospaced));
        painter.setPen(Theme::textSecondary());
        painter.drawText(QRectF(10, 25, width() - 80, 14), Qt::AlignVCenter | Qt::AlignLeft, time_);
        const QString badge = isDown_ ? QStringLiteral("DOWN") : QStringLiteral("UP");
        const QFont badgeFont = Theme::font(9.5, QFont::Bold);
        const double badgeWidth = Painting::textWidth(badgeFont, badge) + 12;
        const QRectF pill(width() - 10 - badgeWidth, (height() - 16) / 2.0, badgeWidth, 16);
        QPainterPath capsule;
        capsule.addRoundedRect(pill, 8, 8);
        painter.fillPath(capsule, isDown_ ? Theme::accentSoft() : Theme::controlBG());
        painter.setFont(badgeFont);
        painter.setPen(isDown_ ? Theme::valueBlue() : Theme::textSecondary());
        painter.drawText(pill, Qt::AlignCenter, badge);
    }

private:
    QString label_;
    QString time_;
    bool isDown_;
};

} // namespace

KeystrokesInspector::KeystrokesInspector(EditorModel& model, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Keystrokes"), {}, parent), keys_(model.events().keys)
{
    QVBoxLayout* activity = addSection(QStringLiteral("Activity"));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    cards->addWidget(
        keystrokeStatCard(QStringLiteral("Events"), static_cast<long long>(keys_.size()), QStringLiteral("keyboard")));
    cards->addWidget(keystrokeStatCard(QStringLiteral("Unique"), uniqueCount(keys_), QStringLiteral("command")));
    activity->addLayout(cards);

    QVBoxLayout* shortcuts = addSection(QStringLiteral("Keyboard Shortcuts"));
    addToggle(
        shortcuts, QStringLiteral("Show Keyboard Shortcuts"), std::nullopt, QStringLiteral("keystrokes.show"),
        [](auto& p) -> auto& { return p.keystrokes.show; });
    addEnumPicker<KeystrokeStyle>(
        shortcuts, QStringLiteral("Style"),
        new ChipPicker({{int(KeystrokeStyle::flat), QStringLiteral("Flat")},
                        {int(KeystrokeStyle::glass), QStringLiteral("Glass")}},
                       {}),
        QStringLiteral("keystrokes.style"), [](auto& p) -> auto& { return p.keystrokes.style; }, 180);
    addEnumPicker<KeystrokeMode>(
        shortcuts, QStringLiteral("Mode"),
        new ChipPicker({{int(KeystrokeMode::shortcuts), QStringLiteral("Shortcuts")},
                        {int(KeystrokeMode::allKeys), QStringLiteral("All Keys")}},
                       {}),
        QStringLiteral("keystrokes.mode"), [](auto& p) -> auto& { return p.keystrokes.mode; }, 180);
    addSlider(
        shortcuts, QStringLiteral("Duration"), 0.5, 5, [](double v) { return InspectorText::formatted("%.1f s", v); },
        1.5, QStringLiteral("keystrokes.duration"), [](auto& p) -> auto& { return p.keystrokes.duration; });
    addDivider();
    QVBoxLayout* look = addSection(std::nullopt);
    addSlider(
        look, QStringLiteral("Size"), 32, 140, [](double v) { return InspectorText::whole(v, QStringLiteral(" pt")); },
        68, QStringLiteral("keystrokes.size"), [](auto& p) -> auto& { return p.keystrokes.size; });
    addSlider(
        look, QStringLiteral("Padding"), 0, 120,
        [](double v) { return InspectorText::whole(v, QStringLiteral(" pt")); }, 32,
        QStringLiteral("keystrokes.padding"), [](auto& p) -> auto& { return p.keystrokes.padding; });
    addSlider(
        look, QStringLiteral("Opacity"), 0, 1, percentText, 0.35, QStringLiteral("keystrokes.opacity"),
        [](auto& p) -> auto& { return p.keystrokes.opacity; });
    addDivider();
    QVBoxLayout* place = addSection(std::nullopt);
    addEnumPicker<VerticalPosition>(
        place, QStringLiteral("Position"),
        new ChipPicker({{int(VerticalPosition::top), QStringLiteral("Top")},
                        {int(VerticalPosition::bottom), QStringLiteral("Bottom")}},
                       {}),
        QStringLiteral("keystrokes.position"), [](auto& p) -> auto& { return p.keystrokes.position; }, 180);
    addEnumPicker<HorizontalAlign>(
        place, QStringLiteral("Align"),
        nameOptions(new IconPicker({{int(HorizontalAlign::leading), QStringLiteral("text.alignleft")},
                                    {int(HorizontalAlign::center), QStringLiteral("text.aligncenter")},
                                    {int(HorizontalAlign::trailing), QStringLiteral("text.alignright")}},
                                   {}),
                    {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")}),
        QStringLiteral("keystrokes.align"), [](auto& p) -> auto& { return p.keystrokes.align; });

    log_ = addSection(QStringLiteral("Log"));
    log_->setSpacing(6);
    filterPicker_ = new ChipPicker({{0, QStringLiteral("All")}, {1, QStringLiteral("Down")}, {2, QStringLiteral("Up")}},
                                   logFilter_);
    filterPicker_->setAccessibleName(QStringLiteral("Log filter"));
    log_->addWidget(filterPicker_);
    connect(filterPicker_, &OptionRow::selectionEdited, this,
            [this](const QVariant& value) { setLogFilter(value.toInt()); });
    emptyLog_ = addNote(log_,
                        QStringLiteral("No keystrokes recorded. Enable keystroke recording in Settings → Recording → "
                                       "Advanced."),
                        11.5, Theme::textTertiary());
    fillLog();
}

void KeystrokesInspector::setLogFilter(int filter)
{
    if (filter == logFilter_) {
        return;
    }
    logFilter_ = filter;
    filterPicker_->setSelection(filter);
    fillLog();
}

std::vector<KeyEvent> KeystrokesInspector::listed(const std::vector<KeyEvent>& keys, int filter)
{
    std::vector<KeyEvent> shown;
    for (const KeyEvent& event : keys) {
        if (shown.size() >= kMaxLogEntries) {
            break;
        }
        if (filter == 0 || (filter == 1) == event.isDown) {
            shown.push_back(event);
        }
    }
    return shown;
}

int KeystrokesInspector::uniqueCount(const std::vector<KeyEvent>& keys)
{
    QSet<QString> labels;
    for (const KeyEvent& event : keys) {
        if (event.isDown) {
            labels.insert(event.label());
        }
    }
    return static_cast<int>(labels.size());
}

void KeystrokesInspector::fillLog()
{
    for (QWidget* entry : entries_) {
        entry->hide();
        entry->deleteLater();
    }
    entries_.clear();
    const std::vector<KeyEvent> shown = listed(keys_, logFilter_);
    emptyLog_->setVisible(shown.empty());
    const QPointer<EditorModel> owner(&model());
    for (const KeyEvent& event : shown) {
        auto* entry = new KeystrokeLogEntry(event);
        connect(entry, &QAbstractButton::clicked, this, [owner, seconds = event.t] {
            if (!owner) {
                return;
            }
            const std::vector<double> times = owner->project().timelineTimes(seconds, RecordingSource{});
            if (!times.empty()) {
                owner->seek(times.front(), true);
            }
        });
        log_->addWidget(entry);
        entries_.push_back(entry);
    }
}

} // namespace vorlen
