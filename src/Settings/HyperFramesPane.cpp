/*
 * Shows whether the outside tools for HTML motion templates are present, and offers a download
 * page for each that is not. The constructor builds the widgets first and creates the model last;
 * from then on the model's changed signal drives refresh, which redraws the status line, the three
 * cards and the progress block from the model's current results. Clicks never alter the display
 * directly: they ask the model for a new check or open a page in the browser. The cards sit in a
 * fixed order, engine, browser, FFmpeg, which the constructor and refresh must share.
 */
#include "Settings/HyperFramesPane.h"

#include "Core/Settings/Prefs.h"
#include "Design/ColorText.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/SettingsUtil.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Settings/SettingsBindings.h"
#include "Settings/SettingsWidgets.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

const QString HyperFramesPane::kNodeDownloadURL = QStringLiteral("https://nodejs.org/en/download");
const QString HyperFramesPane::kChromeDownloadURL = QStringLiteral("https://www.google.com/chrome/");
const QString HyperFramesPane::kFFmpegDownloadURL = QStringLiteral("https://ffmpeg.org/download.html");

namespace hyperframes {

const QColor kCardBG = colorFromHex(QStringLiteral("#272727"));
const QColor kText = colorFromHex(QStringLiteral("#EDEDED"));
const QColor kOrangeDot = colorFromHex(QStringLiteral("#F2A33A"));

// A small spinner, a check or cross on a green or red disc, or an orange warning triangle.
class StatusMark : public QWidget {
public:
    // The order matters: setKind uses the value as an index into its list of accessible names, so
    // ok, with value 1, reads as "Found".
    enum class Kind { checking, ok, failed, warning };

    // The mark is drawn at the given pixel size inside a widget of its own width, with 4 pixels of
    // spare height: 21 gives a height of 25, 14 gives 18.
    StatusMark(double pixels, int width) : pixels_(pixels)
    {
        setFixedSize(width, int(std::ceil(pixels)) + 4);
        // Twenty repaints a second, which moves the arc by about 18 degrees at a time.
        spin_.setInterval(50);
        // QWidget::update has several overloads; qOverload<> picks the one without arguments,
        // which fits the timeout signal.
        connect(&spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        // Goes through setKind, although kind_ already has this value, because the clock has to be
        // started before the first paint reads it and the accessible name has to be set.
        setKind(Kind::checking);
    }

    Kind kind() const { return kind_; }
    void setKind(Kind kind)
    {
        kind_ = kind;
        // Restarting the clock makes the arc begin again from angle zero, also when the mark was
        // already checking.
        if (kind == Kind::checking) {
            clock_.start();
        }
        followVisibility();
        // The mark is pure drawing, so this name is what a screen reader has to go on.
        static const char* const names[] = {"Checking", "Found", "Missing", "Needs setup"};
        setAccessibleName(QString::fromLatin1(names[int(kind)]));
        update();
    }

protected:
    // These events also arrive when a parent is shown or hidden, so a spinner on a page that is
    // not displayed stops its timer.
    void showEvent(QShowEvent*) override { followVisibility(); }
    void hideEvent(QHideEvent*) override { followVisibility(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The spinner is drawn at 80 % of the full size: 16.8 pixels for a 21 pixel mark.
        const double side = kind_ == Kind::checking ? pixels_ * 0.8 : pixels_;
        // Centred in the widget: a 21 pixel disc in a 22 by 25 widget starts at x 0.5 and y 2.
        const QRectF box(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
        switch (kind_) {
        case Kind::checking: {
            QPen pen(VColor::secondary(), std::max(1.5, side / 8));
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
            // turns the arc clockwise, once a second. At 250 ms the angle is 90 degrees and start
            // is -1440. Reading the clock instead of counting ticks keeps the speed steady when a
            // timer event comes late.
            const int start = -int((clock_.elapsed() % 1000) * 360 / 1000) * 16;
            // Three quarters of a circle; the gap is what makes the turning visible.
            painter.drawArc(box.adjusted(1, 1, -1, -1), start, 270 * 16);
            break;
        }
        case Kind::ok:
        case Kind::failed: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kind_ == Kind::ok ? VColor::success() : VColor::danger());
            painter.drawEllipse(box);
            // An inset of 27 % on both sides leaves 46 % for the glyph, the same share that is
            // passed as its size: 9.66 pixels on a 21 pixel disc.
            Symbols::draw(painter, kind_ == Kind::ok ? QStringLiteral("checkmark") : QStringLiteral("xmark"),
                          box.adjusted(side * 0.27, side * 0.27, -side * 0.27, -side * 0.27), side * 0.46, QFont::Bold,
                          Qt::white);
            break;
        }
        case Kind::warning: {
            QPainterPath triangle;
            triangle.moveTo(box.center().x(), box.top() + 1);
            triangle.lineTo(box.right(), box.bottom() - 1);
            triangle.lineTo(box.left(), box.bottom() - 1);
            triangle.closeSubpath();
            // The outline has the fill's colour, so its round joins soften the triangle's corners.
            painter.setPen(QPen(kOrangeDot, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(kOrangeDot);
            painter.drawPath(triangle);
            painter.setPen(QPen(Qt::black, std::max(1.5, side / 9), Qt::SolidLine, Qt::RoundCap));
            const double x = box.center().x();
            painter.drawLine(QPointF(x, box.top() + side * 0.38), QPointF(x, box.top() + side * 0.66));
            // A single point drawn with a round cap becomes a dot as wide as the pen, which makes
            // the lower part of the exclamation mark.
            painter.drawPoint(QPointF(x, box.top() + side * 0.8));
            break;
        }
        }
    }

private:
    // Spins only while it can be seen.
    void followVisibility()
    {
        // Must be called after each change of kind_ or visibility, since both decide whether the
        // timer runs. Calling start on a running timer just restarts its interval.
        if (kind_ == Kind::checking && isVisible()) {
            spin_.start();
        } else {
            spin_.stop();
        }
    }

    double pixels_;
    Kind kind_ = Kind::checking;
    QTimer spin_;
    // Read by paintEvent while checking; the constructor's setKind call has started it by then.
    QElapsedTimer clock_;
};

// A rounded "#272727" card; with `hasBorder` a hairline of white at 7 %.
class RoundedCard : public QWidget {
public:
    explicit RoundedCard(bool hasBorder) : hasBorder_(hasBorder) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(kCardBG);
        painter.setPen(hasBorder_ ? QPen(QColor(255, 255, 255, 18), 1) : Qt::NoPen);
        // The half pixel inset keeps the 1 pixel outline, which is centred on the path, inside the
        // widget and on whole pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool hasBorder_;
};

// One outside tool: its mark, title, the check's sentence, what installs it, and its button.
class DependencyCard : public RoundedCard {
public:
    // The card doesn't know which tool it stands for: the click runs the given action, and purpose
    // is used just as the button's accessible description, as the label alone doesn't say what a
    // click does.
    DependencyCard(const QString& title, const QString& purpose, std::function<void()> action) : RoundedCard(true)
    {
        setMinimumHeight(66);
        setAccessibleName(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 11, 14, 11);
        row->setSpacing(11);
        mark_ = new StatusMark(21, 22);
        row->addWidget(mark_, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(settingsLabel(title, 13, kText, false, QFont::Bold));
        detail_ = settingsLabel(QString(), 12, VColor::secondary(), true);
        // Selectable, so that the sentence can be copied, as can the install hint below.
        detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(detail_);
        hint_ = new QLabel;
        hint_->setFont(Theme::font(11, QFont::Normal, Theme::FontDesign::monospaced));
        hint_->setStyleSheet(QStringLiteral("color: %1;").arg(kText.name()));
        hint_->setWordWrap(true);
        // Shown literally: by default a QLabel guesses the format and could take a command
        // containing angle brackets for markup.
        hint_->setTextFormat(Qt::PlainText);
        hint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        hint_->setAccessibleDescription(QStringLiteral("The command that installs it"));
        texts->addWidget(hint_);
        row->addLayout(texts, 1);
        button_ = new VButton(QStringLiteral("Install\u2026"), 13, 24, 12);
        button_->setAccessibleDescription(purpose);
        // With the card as the context object, the connection ends when the card is destroyed.
        connect(button_, &QAbstractButton::clicked, this, std::move(action));
        row->addWidget(button_, 0, Qt::AlignVCenter);
        // Puts the card into its checking state, so it is complete before the pane's first
        // refresh.
        showCheck(std::nullopt, QStringLiteral("Install\u2026"));
    }

    // No check means that the result is still unknown, which shows a spinner and not a cross. The
    // button's label comes from the caller, because the right wording depends on what the card's
    // action does.
    void showCheck(const std::optional<HFCheck>& check, const QString& label)
    {
        mark_->setKind(!check ? StatusMark::Kind::checking
                              : (check->ok ? StatusMark::Kind::ok : StatusMark::Kind::failed));
        detail_->setText(check ? check->detail : QStringLiteral("Checking\u2026"));
        hint_->setText(check ? check->installHint : QString());
        // A hidden label takes no room in the layout, so a card without a hint closes up.
        hint_->setVisible(check && !check->installHint.isEmpty());
        button_->setText(label);
        // A VButton is sized to its label once, when made.
        button_->setFixedSize(button_->sizeHint());
    }

    VButton* button() const { return button_; }
    QLabel* detail() const { return detail_; }
    QLabel* hint() const { return hint_; }

private:
    // These are children of the card through its layout, so Qt deletes them with it.
    StatusMark* mark_;
    QLabel* detail_;
    QLabel* hint_;
    VButton* button_;
};

// Rich text is used just to set the line height. The text is therefore escaped, so that characters
// such as & appear as written, and it is filled in last, so that a percent marker inside it isn't
// replaced. The accessible name carries the plain text without the markup.
QLabel* smallText(const QString& text, double lineHeightPercent)
{
    QLabel* label = settingsLabel(QString(), 11, VColor::secondary(), true);
    label->setTextFormat(Qt::RichText);
    label->setText(
        QStringLiteral("<div style=\"line-height: %1%;\">%2</div>").arg(lineHeightPercent).arg(text.toHtmlEscaped()));
    label->setAccessibleName(text);
    return label;
}

} // namespace hyperframes

using hyperframes::DependencyCard;
using hyperframes::StatusMark;

HyperFramesPane::HyperFramesPane(std::optional<HFEnvironment> environment, QWidget* parent) : VForm(14, parent)
{
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 8, 0, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(
        new SymbolView(QStringLiteral("rectangle.stack.badge.plus"), 19, colorFromHex(QStringLiteral("#E0E0E0")), 26));
    headerRow->addWidget(settingsLabel(QStringLiteral("HyperFrames"), 18, hyperframes::kText));
    headerRow->addStretch(1);
    addItem(header);

    QLabel* intro = settingsLabel(QStringLiteral("Manage the HyperFrames package, the Node.js toolchain, render "
                                                 "browser, and video tools used for templates and HTML motion "
                                                 "graphics."),
                                  13, VColor::secondary(), true);
    addItem(intro);
    // Said plainly, so "ready" is not read as a promise this version keeps.
    addItem(platformNote(QStringLiteral("This version of Vorlen doesn't render HTML motion templates itself: these "
                                        "checks tell you whether this computer has the tools the template renderer "
                                        "needs.")));

    auto* status = new hyperframes::RoundedCard(false);
    status->setFixedHeight(52);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(16, 0, 14, 0);
    statusRow->setSpacing(9);
    // Kept in a typed local too, while refresh casts the member back to StatusMark; the member
    // must therefore never point to another kind of widget.
    auto* statusMark = new StatusMark(14, 18);
    statusMark_ = statusMark;
    statusRow->addWidget(statusMark);
    statusText_ = settingsLabel(QString(), 13, hyperframes::kText, false, QFont::Bold);
    statusRow->addWidget(statusText_);
    statusRow->addStretch(1);
    checkAgain_ = new VButton(QStringLiteral("Check Again"), 13, 24, 12);
    // The model doesn't exist yet at this point. The callback reads model_ when clicked, by which
    // time the constructor has set it.
    connect(checkAgain_, &QAbstractButton::clicked, this, [this] { model_->check(); });
    statusRow->addWidget(checkAgain_);
    addItem(status);

    cards_ = new QWidget;
    auto* cardColumn = new QVBoxLayout(cards_);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(10);
    // This index is the one refresh uses for the engine's result. The action opens a page and
    // installs nothing, also when the button says "Reinstall".
    dependencyCards_[0] = new DependencyCard(QStringLiteral("HyperFrames engine"),
                                             QStringLiteral("Opens the Node.js download page in your browser."),
                                             [] { SettingsUtil::open(kNodeDownloadURL); });
    dependencyCards_[1] = new DependencyCard(QStringLiteral("Render browser"),
                                             QStringLiteral("Opens the Google Chrome download page in your browser."),
                                             [] { SettingsUtil::open(kChromeDownloadURL); });
    dependencyCards_[2] = new DependencyCard(
        QStringLiteral("FFmpeg and FFprobe"),
        QStringLiteral("Checks again when FFmpeg is ready; otherwise opens the FFmpeg download page in your browser."),
        [this] {
            // Tests the same condition that refresh uses for the label, so "Check Again" checks
            // and "Install…" opens the page. The first test covers a result that hasn't arrived.
            if (model_->ffmpeg() && model_->ffmpeg()->ok) {
                model_->check();
            } else {
                SettingsUtil::open(kFFmpegDownloadURL);
            }
        });
    for (DependencyCard* card : dependencyCards_) {
        cardColumn->addWidget(card);
    }
    addItem(cards_);

    // Its spinner is never given another kind; refresh shows or hides the whole block, and hiding
    // it stops the timer.
    progress_ = new QWidget;
    auto* progressColumn = new QVBoxLayout(progress_);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(4);
    progressColumn->addWidget(new StatusMark(14, 18), 0, Qt::AlignLeft);
    QLabel* progressText = settingsLabel(QStringLiteral("Checking HyperFrames setup\u2026"), 11, VColor::secondary());
    progressColumn->addWidget(progressText);
    addItem(progress_);

    auto* prerenderGroup = new QWidget;
    auto* prerenderColumn = new QVBoxLayout(prerenderGroup);
    prerenderColumn->setContentsMargins(0, 4, 0, 0);
    prerenderColumn->setSpacing(3);
    prerender_ = new VCheckbox(QStringLiteral("Pre-render built-in templates while idle"),
                               Prefs::value(Prefs::hyperFramesPrerender));
    prerender_->label()->setFont(Theme::font(13.5, QFont::Normal));
    prerender_->label()->setStyleSheet(QStringLiteral("color: %1;").arg(hyperframes::kText.name()));
    // If the preference can't be written, the box goes back to the stored value: ticking it while
    // false is stored clears the tick again, so it doesn't claim a setting that wasn't saved.
    connect(prerender_, &VCheckbox::toggled, this, [this](bool isOn) {
        if (!writePref(this, Prefs::hyperFramesPrerender, isOn)) {
            prerender_->setOn(Prefs::value(Prefs::hyperFramesPrerender));
        }
    });
    prerenderColumn->addWidget(prerender_);
    QLabel* prerenderHelp = settingsLabel(QStringLiteral("Uses the background render queue only after the computer is "
                                                         "idle, and pauses on power saving, thermal pressure, or user "
                                                         "renders."),
                                          11, VColor::secondary(), true);
    prerenderHelp->setContentsMargins(24, 0, 0, 0);
    prerenderColumn->addWidget(prerenderHelp);
    addItem(prerenderGroup);

    addItem(hyperframes::smallText(QStringLiteral("Vorlen uses a compatible existing Node.js installation with npx and "
                                                  "the exact HyperFrames version. It never changes nvm, system "
                                                  "packages, shell profiles, or global packages."),
                                   140));

    // Created after the widgets because refresh writes to nearly all of them. The pane is its
    // parent and so deletes it.
    model_ = new HyperFramesModel(std::move(environment), this);
    connect(model_, &HyperFramesModel::changed, this, &HyperFramesPane::refresh);
    // Shows the state the model has now, without waiting for its first changed signal.
    refresh();
}

QWidget* HyperFramesPane::card(int index) const
{
    // An index outside the cards throws std::out_of_range from at(); a negative one becomes a huge
    // size_t in the cast and ends the same way.
    return dependencyCards_.at(static_cast<size_t>(index));
}

VButton* HyperFramesPane::cardButton(int index) const
{
    return dependencyCards_.at(static_cast<size_t>(index))->button();
}

QLabel* HyperFramesPane::cardDetail(int index) const
{
    return dependencyCards_.at(static_cast<size_t>(index))->detail();
}

QLabel* HyperFramesPane::cardHint(int index) const
{
    return dependencyCards_.at(static_cast<size_t>(index))->hint();
}

// Rebuilds the whole display from the model and remembers nothing between calls, so it can run on
// any change and in any order with respect to the checks.
void HyperFramesPane::refresh()
{
    auto* mark = static_cast<StatusMark*>(statusMark_);
    // Asked first, so that missing results read as checking and not as a tool that needs setup.
    if (!model_->hasResults()) {
        mark->setKind(StatusMark::Kind::checking);
        statusText_->setText(QStringLiteral("Checking HyperFrames\u2026"));
    } else if (!model_->allReady()) {
        mark->setKind(StatusMark::Kind::warning);
        statusText_->setText(QStringLiteral("HyperFrames needs setup"));
    } else {
        mark->setKind(StatusMark::Kind::ok);
        statusText_->setText(QStringLiteral("HyperFrames is ready"));
    }
    // A result that hasn't arrived counts as not ok, so its button says "Install…" until the check
    // succeeds.
    const auto isOk = [](const std::optional<HFCheck>& check) { return check && check->ok; };
    const QString install = QStringLiteral("Install\u2026");
    dependencyCards_[0]->showCheck(model_->engine(), isOk(model_->engine()) ? QStringLiteral("Reinstall") : install);
    dependencyCards_[1]->showCheck(model_->browser(), isOk(model_->browser()) ? QStringLiteral("Reinstall") : install);
    // The label differs from the other two because this card's action runs the checks again once
    // FFmpeg is ok.
    dependencyCards_[2]->showCheck(model_->ffmpeg(), isOk(model_->ffmpeg()) ? QStringLiteral("Check Again") : install);
    const bool checking = model_->checking();
    // Disabling the container disables the buttons in the three cards with it, so no click on them
    // can start a second check while one is running. The marks stay visible and keep spinning.
    cards_->setEnabled(!checking);
    checkAgain_->setEnabled(!checking);
    progress_->setVisible(checking);
}

} // namespace vorlen
