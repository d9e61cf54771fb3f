#include "Editor/Inspectors/CaptionsInspector.h"

#include "Core/Settings/Prefs.h"
#include "Design/ColorText.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/FormText.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/FormRow.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/CaptionJobs.h"
#include "Editor/Inspectors/CaptionList.h"
#include "Editor/Inspectors/CaptionRow.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Editor/Model/EditorDialogs.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/Captions/SpeechStatusModel.h"
#include "Services/Captions/SubtitleFiles.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// A symbol drawn at a size, centred in its own box.
class CaptionsSymbol : public QWidget {
public:
    CaptionsSymbol(QString name, double pixels, QColor color, QSize box)
        : name_(std::move(name)), pixels_(pixels), color_(std::move(color))
    {
        setFixedSize(box);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, name_, QRectF(rect()), pixels_, QFont::Normal, color_);
    }

private:
    QString name_;
    double pixels_;
    QColor color_;
};

// A thin bar filled to a fraction of its width.
class CaptionsProgressBar : public QWidget {
public:
    CaptionsProgressBar()
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Transcription progress"));
    }
    void setFraction(double fraction)
    {
        fraction_ = std::clamp(fraction, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(track, Theme::controlBG());
        QPainterPath done;
        done.addRoundedRect(QRectF(0, 0, width() * fraction_, height()), 2, 2);
        painter.fillPath(done, Theme::accent());
    }

private:
    double fraction_ = 0;
};

std::function<void(const QString& pane)>& captionsSettingsOpener()
{
    static std::function<void(const QString& pane)> opener;
    return opener;
}

QWidget* captionsInfoRow(QWidget* mark, const QString& text)
{
    return FormPanel::row(6, {mark, {new FormText(text, {11, Theme::textSecondary()}), 1}});
}

} // namespace

CaptionsInspector::CaptionsInspector(EditorModel& model, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Captions"), {}, parent), jobs_(CaptionJobs::of(model))
{
    buildEmptyState();
    buildStyle();
    divider_ = addDivider();
    buildTranscript();
    connect(&jobs_, &CaptionJobs::changed, this, [this] { showJobs(); });
    const QPointer<EditorModel> owner(&model);
    onRefresh([this, owner] {
        if (!owner) {
            return;
        }
        const bool empty = owner->project().captions.segments.empty();
        emptyState_->setVisible(empty);
        styleSection_->setVisible(!empty);
        divider_->setVisible(!empty);
        transcriptSection_->setVisible(!empty);
        const auto* chosen = std::get_if<CaptionSelection>(&owner->selection());
        list_->setLines(owner->project().captions.segments,
                        chosen != nullptr ? std::optional<QUuid>(chosen->id) : std::nullopt);
    });
    showJobs();
}

QString CaptionsInspector::transcribingText(double progress)
{
    const double percent = std::isfinite(progress) ? std::trunc(std::clamp(progress, 0.0, 1.0) * 100) : 0;
    return QStringLiteral("Transcribing\u2026 %1%").arg(int(percent));
}

Options CaptionsInspector::languageOptions(const QString& current)
{
    std::vector<SpeechLanguage> languages = SpeechStatusModel::supportedLanguages();
    std::sort(languages.begin(), languages.end(),
              [](const SpeechLanguage& a, const SpeechLanguage& b) { return a.identifier < b.identifier; });
    Options options;
    bool hasCurrent = false;
    for (const SpeechLanguage& language : languages) {
        options.append({language.identifier, language.name});
        hasCurrent = hasCurrent || language.identifier == current;
    }
    // A stored language without a model still shows (and fails with a sentence when transcribed).
    if (!hasCurrent && !current.isEmpty()) {
        options.append({current, SpeechStatusModel::englishName(current)});
    }
    return options;
}

void CaptionsInspector::showEvent(QShowEvent* event)
{
    InspectorForm::showEvent(event);
    jobs_.watchWindow(window());
}

void CaptionsInspector::buildEmptyState()
{
    QWidget* section = nullptr;
    QVBoxLayout* content = addSection(std::nullopt, std::nullopt, &section);
    emptyState_ = section;
    emptyState_->setAccessibleName(QStringLiteral("No captions yet"));
    content->addSpacing(30);
    content->addWidget(new CaptionsSymbol(QStringLiteral("captions.bubble"), 26, Theme::text(), QSize(40, 32)), 0,
                       Qt::AlignHCenter);
    QLabel* title = new FormText(QStringLiteral("No captions yet"), {13.5, Theme::text(), QFont::DemiBold});
    title->setAlignment(Qt::AlignHCenter);
    content->addWidget(title);
    QLabel* explanation =
        new FormText(QStringLiteral("Transcribe the recording or import an SRT file to start working with captions."),
                     {12, Theme::textSecondary()});
    explanation->setAlignment(Qt::AlignHCenter);
    content->addWidget(explanation);

    auto* languageRow = new QHBoxLayout;
    languageRow->setContentsMargins(0, 0, 0, 0);
    languageRow->addWidget(rowTitle(QStringLiteral("Language")));
    languageRow->addStretch(1);
    const QString stored = Prefs::value(Prefs::captionLanguage);
    auto* language = new DarkMenu(languageOptions(stored), stored);
    language->setAccessibleName(QStringLiteral("Language"));
    language->setFixedWidth(170);
    languageRow->addWidget(language);
    content->addLayout(languageRow);
    connect(language, &DarkMenu::selectionEdited, this, [this](const QVariant& value) {
        if (Result<void> written = Prefs::set(Prefs::captionLanguage, value.toString()); !written) {
            model().flash(written.error().message);
        }
    });

    transcribeButton_ = addWideButton(content, QStringLiteral("Transcribe"), QStringLiteral("waveform"), 32);
    transcribeButton_->setAccessibleName(QStringLiteral("Transcribe"));
    connect(transcribeButton_, &QAbstractButton::clicked, this, [this] { transcribe(); });
    emptyCancel_ = new InspectorButton(QStringLiteral("Cancel"), {}, 24, std::nullopt, false);
    connect(emptyCancel_, &QAbstractButton::clicked, this, [this] { jobs_.cancel(); });
    content->addWidget(emptyCancel_, 0, Qt::AlignHCenter);
    DesignButton* import =
        addWideButton(content, QStringLiteral("Import SRT"), QStringLiteral("square.and.arrow.down"), 32);
    connect(import, &QAbstractButton::clicked, this, [this] { importSubtitles(); });

    auto* dot = new QWidget;
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(Theme::success().name()));
    content->addWidget(captionsInfoRow(dot, QStringLiteral("Speech recognition \u00B7 on this computer")));
    content->addWidget(
        captionsInfoRow(new CaptionsSymbol(QStringLiteral("checkmark"), 9, Theme::success(), QSize(10, 10)),
                        QStringLiteral("Word-level timing, karaoke captions ready")));
    emptyError_ = new FormText({}, {11.5, Theme::danger()});
    emptyError_->setAccessibleName(QStringLiteral("Error"));
    content->addWidget(emptyError_);
}

void CaptionsInspector::buildStyle()
{
    QVBoxLayout* style = addSection(QStringLiteral("Style"), QStringLiteral("textformat"), &styleSection_);
    const QPointer<EditorModel> owner(&model());
    addToggle(
        style, QStringLiteral("Show captions"), std::nullopt, QStringLiteral("captions.show"),
        [](auto& p) -> auto& { return p.captions.show; });
    auto look = model().binding<CaptionStyle>(
        QStringLiteral("captions.style"), [](auto& p) -> auto& { return p.captions.style; }, false);
    addMenuRow(
        style, QStringLiteral("Look"),
        {{int(CaptionStyle::highlightPill), QStringLiteral("Highlight")},
         {int(CaptionStyle::karaoke), QStringLiteral("Karaoke")},
         {int(CaptionStyle::plain), QStringLiteral("Plain")},
         {int(CaptionStyle::boxed), QStringLiteral("Boxed")}},
        [get = look.get] { return QVariant(int(get())); },
        [set = look.set](const QVariant& value) { set(CaptionStyle(value.toInt())); });
    addEnumPicker<VerticalPosition>(
        style, QStringLiteral("Position"),
        new ChipPicker({{int(VerticalPosition::top), QStringLiteral("Top")},
                        {int(VerticalPosition::bottom), QStringLiteral("Bottom")}},
                       {}, 28),
        QStringLiteral("captions.position"), [](auto& p) -> auto& { return p.captions.position; }, 170);
    addSlider(
        style, QStringLiteral("Size"), 20, 96, [](double v) { return InspectorText::whole(v, QStringLiteral(" pt")); },
        44, QStringLiteral("captions.fontSize"), [](auto& p) -> auto& { return p.captions.fontSize; });
    addSlider(
        style, QStringLiteral("Words/line"), 2, 12, [](double v) { return InspectorText::whole(v); }, 6,
        [this] { return double(model().project().captions.maxWordsPerLine); },
        [owner](double value) {
            if (owner) {
                owner->edit(QStringLiteral("words"), [value](Project& p) {
                    p.captions.maxWordsPerLine = std::isfinite(value) ? std::int64_t(std::trunc(value)) : 6;
                });
            }
        },
        1);
    addColorWells(style);
    addActions(style);

    // The running job and the last failure.
    workBar_ = new CaptionsProgressBar;
    workText_ = new FormText({}, {11, Theme::textSecondary(), QFont::Normal, Theme::FontDesign::standard, false});
    auto* cancel = new InspectorButton(QStringLiteral("Cancel"), {}, 22, std::nullopt, false);
    connect(cancel, &QAbstractButton::clicked, this, [this] { jobs_.cancel(); });
    workRow_ = FormPanel::row(8, {{workBar_, 1}, workText_, cancel});
    style->addWidget(workRow_);
    error_ = new FormText({}, {11.5, Theme::danger()});
    error_->setAccessibleName(QStringLiteral("Error"));
    style->addWidget(error_);
}

void CaptionsInspector::addColorWells(QBoxLayout* style)
{
    // The colour wells the look uses: text and highlight, text alone, or the box (the highlight colour).
    const QPointer<EditorModel> owner(&model());
    const auto well = [this, owner](const QString& title, bool highlight) {
        return FormPanel::row(
            8, {rowTitle(title), colorWell(
                                     title + QStringLiteral(" color"),
                                     [owner, highlight] {
                                         return owner ? colorFromHex(highlight ? owner->project().captions.highlightHex
                                                                               : owner->project().captions.textHex)
                                                      : QColor(Qt::white);
                                     },
                                     [owner, highlight](const QColor& colour) {
                                         if (!owner) {
                                             return;
                                         }
                                         const QString hex = hexString(colour);
                                         owner->edit(highlight ? QStringLiteral("caphl") : QStringLiteral("captext"),
                                                     [highlight, &hex](Project& p) {
                                                         (highlight ? p.captions.highlightHex : p.captions.textHex) =
                                                             hex;
                                                     });
                                     })});
    };
    QWidget* textWell = well(QStringLiteral("Text"), false);
    QWidget* highlightWell = well(QStringLiteral("Highlight"), true);
    QWidget* boxWell = well(QStringLiteral("Box"), true);
    style->addLayout(FormBox::row(-1, {textWell, boxWell, FormItem::space(), highlightWell}));
    QLabel* help = addNote(style, {}, 11, Theme::textSecondary());
    onRefresh(
        [this, textWell, highlightWell, boxWell, help] {
            const CaptionStyle look = model().project().captions.style;
            const bool highlighting = look == CaptionStyle::highlightPill || look == CaptionStyle::karaoke;
            textWell->setVisible(look != CaptionStyle::boxed);
            highlightWell->setVisible(highlighting);
            boxWell->setVisible(look == CaptionStyle::boxed);
            help->setText(look == CaptionStyle::boxed ? QStringLiteral("Boxed draws dark text on a box in this color.")
                          : look == CaptionStyle::plain
                              ? QStringLiteral("Plain shows the text alone, with no highlight.")
                              : QString());
            help->setVisible(!help->text().isEmpty());
        },
        help);
}

void CaptionsInspector::addActions(QBoxLayout* style)
{
    // Export (and copy), transcribe again, clear; split and merge act on the line selected with its time button.
    const QPointer<EditorModel> owner(&model());
    auto* exportButton = new InspectorButton(QStringLiteral("Export\u2026"), {}, 26, std::nullopt, false);
    exportMenu_ = menuUnder(exportButton);
    exportMenu_->addAction(QStringLiteral("SubRip (.srt)"), this, [this] { exportSubtitles(QStringLiteral("srt")); });
    exportMenu_->addAction(QStringLiteral("WebVTT (.vtt)"), this, [this] { exportSubtitles(QStringLiteral("vtt")); });
    exportMenu_->addAction(QStringLiteral("Plain text (.txt)"), this,
                           [this] { exportSubtitles(QStringLiteral("txt")); });
    exportMenu_->addAction(QStringLiteral("Copy transcript"), this, [this] { copyTranscript(); });
    retranscribe_ = new InspectorButton(QStringLiteral("Re-transcribe"), {}, 26, std::nullopt, false);
    connect(retranscribe_, &QAbstractButton::clicked, this, [this] { transcribe(); });
    aiButton_ = new InspectorButton(QStringLiteral("AI"), QStringLiteral("sparkles"), 26, std::nullopt, false);
    aiMenu_ = menuUnder(aiButton_);
    // A single "&" would mark the next letter as the item's mnemonic and not be shown.
    aiMenu_->addAction(QStringLiteral("Clean Up Punctuation && Fillers"), this,
                       [this] { jobs_.aiRewrite(CaptionJobs::cleanUpInstruction()); });
    QMenu* translate = aiMenu_->addMenu(QStringLiteral("Translate To"));
    for (const QString& language : translationLanguages()) {
        translate->addAction(language, this,
                             [this, language] { jobs_.aiRewrite(CaptionJobs::translateInstruction(language)); });
    }
    aiMenu_->addSeparator();
    aiMenu_->addAction(QStringLiteral("AI Settings\u2026"), this, [] {
        if (captionsSettingsOpener()) {
            captionsSettingsOpener()(QStringLiteral("captions"));
        }
    });
    auto* clear = new InspectorButton(QStringLiteral("Clear"), {}, 26, Theme::danger(), false);
    connect(clear, &QAbstractButton::clicked, this, [owner] {
        if (owner) {
            owner->edit(std::nullopt, [](Project& p) { p.captions.segments.clear(); });
        }
    });
    auto* split = new InspectorButton(QStringLiteral("Split"), {}, 26, std::nullopt, false);
    split->setToolTip(QStringLiteral("Split the selected line at the playhead"));
    split->setAccessibleName(QStringLiteral("Split at Playhead"));
    connect(split, &QAbstractButton::clicked, this, [owner] {
        if (!owner) {
            return;
        }
        const auto* selected = std::get_if<CaptionSelection>(&owner->selection());
        if (selected == nullptr || !owner->captions().splitAtPlayhead(selected->id)) {
            owner->flash(QStringLiteral("Select a line and put the playhead inside it to split it"));
        }
    });
    auto* merge = new InspectorButton(QStringLiteral("Merge"), {}, 26, std::nullopt, false);
    merge->setToolTip(QStringLiteral("Merge the selected line with the next one"));
    merge->setAccessibleName(QStringLiteral("Merge with Next"));
    connect(merge, &QAbstractButton::clicked, this, [owner] {
        if (!owner) {
            return;
        }
        const auto* selected = std::get_if<CaptionSelection>(&owner->selection());
        if (selected == nullptr || !owner->captions().mergeWithNext(selected->id)) {
            owner->flash(QStringLiteral("Select a line with another after it to merge them"));
        }
    });
    // Clear ends the second line: with a scroll bar beside it the inspector has no room for four buttons on one.
    style->addLayout(FormBox::row(8, {exportButton, retranscribe_, aiButton_, FormItem::space()}));
    style->addLayout(FormBox::row(6, {split, merge, FormItem::space(), clear}));
}

void CaptionsInspector::buildTranscript()
{
    QVBoxLayout* content =
        addSection(QStringLiteral("Transcript"), QStringLiteral("text.alignleft"), &transcriptSection_);
    list_ = new CaptionList(model());
    content->addWidget(list_);
}

CaptionRow* CaptionsInspector::row(const QUuid& id) const
{
    return list_->row(id);
}

const QStringList& CaptionsInspector::translationLanguages()
{
    static const QStringList languages{
        QStringLiteral("English"), QStringLiteral("Turkish"), QStringLiteral("German"),     QStringLiteral("Spanish"),
        QStringLiteral("French"),  QStringLiteral("Italian"), QStringLiteral("Portuguese"), QStringLiteral("Japanese"),
        QStringLiteral("Korean"),  QStringLiteral("Chinese"), QStringLiteral("Arabic"),     QStringLiteral("Russian")};
    return languages;
}

void CaptionsInspector::setSettingsOpener(std::function<void(const QString& pane)> opener)
{
    captionsSettingsOpener() = std::move(opener);
}

int CaptionsInspector::rowCount() const
{
    return list_->lineCount();
}

void CaptionsInspector::showJobs()
{
    const bool working = jobs_.working().has_value();
    const QString text = transcribingText(jobs_.progress());
    transcribeButton_->setText(working ? text : QStringLiteral("Transcribe"));
    transcribeButton_->setEnabled(!working);
    transcribeButton_->updateGeometry();
    retranscribe_->setEnabled(!working);
    aiButton_->setEnabled(!working);
    workRow_->setVisible(working);
    emptyCancel_->setVisible(working);
    static_cast<CaptionsProgressBar*>(workBar_)->setFraction(jobs_.progress());
    workText_->setText(text);
    for (QLabel* line : {error_, emptyError_}) {
        line->setText(jobs_.error().value_or(QString()));
        line->setVisible(jobs_.error().has_value());
    }
}

void CaptionsInspector::transcribe()
{
    jobs_.transcribe(Prefs::value(Prefs::captionLanguage));
}

void CaptionsInspector::importSubtitles()
{
    const std::shared_ptr<EditorDialogs>& dialogs = model().dialogs();
    if (!dialogs) {
        return;
    }
    const std::optional<QString> path = dialogs->chooseFile(
        QStringLiteral("Import Captions"), {QStringLiteral("Subtitles (*.srt *.vtt)"), QStringLiteral("Text (*.txt)")},
        QStringLiteral("Import"));
    if (!path) {
        return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return;
    }
    std::vector<CaptionSegment> lines = SubtitleFiles::parse(text);
    const qsizetype count = qsizetype(lines.size());
    model().edit(std::nullopt, [&lines](Project& p) {
        p.captions.segments = std::move(lines);
        p.captions.show = true;
    });
    model().flash(QStringLiteral("Imported %1 captions").arg(count));
}

void CaptionsInspector::exportSubtitles(const QString& format)
{
    const std::shared_ptr<EditorDialogs>& dialogs = model().dialogs();
    if (!dialogs) {
        return;
    }
    const std::optional<QString> path = dialogs->chooseSaveFile(QStringLiteral("Export Captions"),
                                                                model().project().name + QLatin1Char('.') + format, {});
    if (!path) {
        return;
    }
    const Project& project = model().project();
    const QString text = format == QLatin1String("vtt")   ? SubtitleFiles::vtt(project.captions.segments, project)
                         : format == QLatin1String("txt") ? SubtitleFiles::plainText(project.captions.segments)
                                                          : SubtitleFiles::srt(project.captions.segments, project);
    static_cast<void>(AtomicFile::write(*path, text.toUtf8()));
}

void CaptionsInspector::copyTranscript()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(SubtitleFiles::plainText(model().project().captions.segments));
}

} // namespace vorlen
