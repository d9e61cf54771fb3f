#include "Editor/ExportSheet/ExportSheet.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/SpokenLabel.h"
#include "Design/Theme.h"
#include "Editor/ExportSheet/ShieldExportNotice.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"
#include "Export/Cloud/S3Client.h"
#include "Export/ExportPreferences.h"
#include "Export/PrivateExports.h"
#include "Platform/Files/FileManagerReveal.h"
#include "Platform/Network/SharedNetwork.h"
#include "Render/RenderContext.h"
#include "Services/Shield/SecretScanTypes.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vorlen {
namespace {

constexpr int kSheetWidth = 640;
constexpr int kLabelWidth = 110;

QString colorName(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QLabel* textLabel(const QString& text, double pixels, const QColor& color, QWidget* parent = nullptr,
                  QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(pixels, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(color)));
    label->setWordWrap(true);
    return label;
}

// A warning line: a small orange dot before the text.
std::function<void(const QString& pane)>& exportSheetSettingsOpener()
{
    static std::function<void(const QString& pane)> opener;
    return opener;
}

QLabel* dotLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = textLabel(QStringLiteral("\u25CF  ") + text, 11.5, Theme::orange(), parent);
    label->setAccessibleName(text);
    return label;
}

QComboBox* picker(const QString& accessibleName, const std::vector<std::pair<QString, QVariant>>& entries)
{
    auto* combo = new QComboBox;
    combo->setAccessibleName(accessibleName);
    for (const auto& [text, value] : entries) {
        combo->addItem(text, value);
    }
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

void selectData(QComboBox* combo, const QVariant& value)
{
    const int index = combo->findData(value);
    if (index >= 0 && combo->currentIndex() != index) {
        combo->setCurrentIndex(index);
    }
}

QPushButton* linkButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; font-size: 11.5px; }")
                              .arg(colorName(Theme::accent())));
    return button;
}

template <class E> std::vector<std::pair<QString, QVariant>> enumEntries(const auto& cases)
{
    std::vector<std::pair<QString, QVariant>> entries;
    for (const E value : cases) {
        entries.emplace_back(rawValue(value), rawValue(value));
    }
    return entries;
}

std::vector<std::pair<QString, QVariant>> numberEntries(std::initializer_list<int> values, const QString& unit)
{
    std::vector<std::pair<QString, QVariant>> entries;
    for (const int value : values) {
        entries.emplace_back(QString::number(value) + unit, static_cast<double>(value));
    }
    return entries;
}

std::chrono::milliseconds& exportSheetStallLimit()
{
    static std::chrono::milliseconds limit = S3Client::kStallLimit;
    return limit;
}

// Checks the stored storage settings against the bucket before an export starts.
QCoro::Task<void> exportSheetCheckStorage(std::function<void(Result<void>)> done)
{
    Result<std::unique_ptr<S3Client>, S3Error> made = S3Client::make(S3Config::load(true), sharedNetwork());
    if (!made) {
        done(Error::make(Error::Code::invalidArgument, made.error().errorDescription()));
        co_return;
    }
    const std::unique_ptr<S3Client> client = std::move(made).value();
    const Result<int, S3Error> head = co_await client->headBucket();
    if (!head) {
        done(Error::make(Error::Code::io, head.error().errorDescription()));
        co_return;
    }
    done({});
}

// Uploads the finished file under a fresh key and answers with the link to hand out. After a transfer that ended
// part-way the piece the server may have kept is deleted, once the failure has been shown (a server that stopped
// answering may take a while to refuse the deletion too).
QCoro::Task<void> exportSheetUpload(QString path, S3Client::UploadControl control,
                                    std::function<void(Result<QString>)> done)
{
    Result<std::unique_ptr<S3Client>, S3Error> made = S3Client::make(S3Config::load(true), sharedNetwork());
    if (!made) {
        done(Error::make(Error::Code::invalidArgument, made.error().errorDescription()));
        co_return;
    }
    const std::unique_ptr<S3Client> client = std::move(made).value();
    const QString key = S3Client::uploadKey(QFileInfo(path).fileName(), QDateTime::currentDateTime());
    const Result<void, S3Error> put = co_await client->putObject(key, path, std::nullopt, std::move(control));
    if (!put) {
        done(Error::make(Error::Code::io, put.error().errorDescription()));
        if (put.error().partial) {
            // Best effort: the failure above is what the user needs to know.
            static_cast<void>(co_await client->deleteObject(key));
        }
        co_return;
    }
    done(client->shareURL(key).toString(QUrl::FullyEncoded));
}

} // namespace

ExportSheet::ExportSheet(EditorModel& model, QWidget* parent) : QDialog(parent), model_(model)
{
    std::optional<QString> start = model_.exportStartDestination;
    model_.exportStartDestination.reset();
    state_ = std::make_unique<ExportSheetState>(makeSource(), model_.exportToNLE(), start);
    auto abort = std::make_shared<std::shared_ptr<CurlTransfer::Abort>>();
    state_->setUpload(ExportSheetState::Upload{
        [](std::function<void(Result<void>)> done) { exportSheetCheckStorage(std::move(done)); },
        [abort](const QString& path, std::function<void(qint64, qint64)> progress,
                std::function<void(Result<QString>)> done) {
            *abort = std::make_shared<CurlTransfer::Abort>();
            exportSheetUpload(path, S3Client::UploadControl{exportSheetStallLimit(), std::move(progress), *abort},
                              std::move(done));
        },
        [abort] {
            if (*abort) {
                (*abort)->abort();
            }
        },
    });

    setWindowTitle(model_.exportToNLE() ? QStringLiteral("Send to Another Editor") : QStringLiteral("Export"));
    setAccessibleName(QStringLiteral("Export"));
    setObjectName(QStringLiteral("ExportSheet"));
    setStyleSheet(QStringLiteral("#ExportSheet { background: #1C1C1F; }"
                                 "QLabel { color: %1; }"
                                 "QCheckBox { color: %1; font-size: 12.5px; }"
                                 "QLineEdit { background: %2; color: %1; border: 1px solid %3; border-radius: 5px;"
                                 " padding: 3px 6px; }"
                                 "QComboBox { background: %2; color: %1; border: 1px solid %3; border-radius: 5px;"
                                 " padding: 2px 8px; }"
                                 "QPushButton { background: %2; color: %1; border: 1px solid %3; border-radius: 6px;"
                                 " padding: 4px 12px; }"
                                 "QPushButton:checked { background: %4; color: white; }"
                                 "QScrollArea, #FormPage { background: transparent; border: none; }")
                      .arg(colorName(Theme::text()), colorName(Theme::controlBG()), colorName(Theme::border()),
                           colorName(Theme::accent())));
    setFixedWidth(kSheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(0);
    auto* title = textLabel(QStringLiteral("Export"), 15, Theme::text(), this, QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(12);

    Options tabOptions;
    for (const ExportKind kind : kExportKinds) {
        tabOptions.append({rawValue(kind), rawValue(kind)});
    }
    tabOptions.append({QString::fromLatin1(ExportSheetState::kNLETab), QStringLiteral("Pro Editor")});
    tabs_ = new ChipPicker(tabOptions, state_->tab(), 28, this);
    tabs_->setAccessibleName(QStringLiteral("Kind"));
    tabs_->setFixedWidth(540);
    connect(tabs_, &OptionRow::selectionEdited, this, [this](const QVariant& value) {
        if (state_->stage() == ExportSheetState::Stage::form) {
            state_->setTab(value.toString());
        } else {
            refresh();
        }
    });
    column->addWidget(tabs_, 0, Qt::AlignHCenter);

    stages_ = new QStackedWidget(this);
    auto* formPage = new QWidget;
    buildForm(formPage);
    stages_->addWidget(formPage);
    column->addWidget(stages_, 1);

    connect(state_.get(), &ExportSheetState::changed, this, &ExportSheet::refresh);
    connect(state_.get(), &ExportSheetState::runFinished, this, &ExportSheet::runFinished);
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::project || field == EditorModel::Field::duration) {
            state_->setSource(makeSource());
        }
    });
    // A run going when the sheet closes is cancelled; the state's destructor waits for it to stop.
    connect(this, &QDialog::finished, this, [this] { state_->cancelRun(); });
    refresh();
    const int room = parent != nullptr ? parent->window()->height() - 40 : 640;
    resize(kSheetWidth, std::clamp(room, 360, 640));
}

ExportSheet::~ExportSheet()
{
    // An uploaded file stays for the finished sheet's buttons; once the sheet has gone the link is what remains
    // (unless the file was copied, which keeps it until something else is).
    if (state_ && state_->destination() == QStringLiteral("s3") && state_->shareLink() && state_->result() &&
        !resultOnClipboard_) {
        PrivateExports::release(*state_->result());
    }
}

QSize ExportSheet::sizeHint() const
{
    return {kSheetWidth, 640};
}

void ExportSheet::setUploadStallLimit(std::chrono::milliseconds limit)
{
    exportSheetStallLimit() = limit;
}

void ExportSheet::setSettingsOpener(std::function<void(const QString& pane)> opener)
{
    exportSheetSettingsOpener() = std::move(opener);
}

ExportSheetSource ExportSheet::makeSource() const
{
    return ExportSheetSource{model_.project(), model_.bundleURL(), model_.events(), model_.canvasSize(),
                             model_.duration()};
}

QWidget* ExportSheet::row(QVBoxLayout& layout, const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(16);
    auto* label = textLabel(title, 13, Theme::textSecondary());
    label->setFixedWidth(kLabelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(label, 0, Qt::AlignTop);
    line->addWidget(content, 1);
    outer->addLayout(line);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(colorName(Theme::border())));
    outer->addWidget(rule);
    box->setAccessibleName(title);
    layout.addWidget(box);
    return box;
}

void ExportSheet::buildForm(QWidget* page)
{
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    formScroll_ = new QScrollArea;
    formScroll_->setWidgetResizable(true);
    formScroll_->setFrameShape(QFrame::NoFrame);
    formScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("FormPage"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 14, 24, 0);
    layout->setSpacing(0);
    formScroll_->setWidget(form);
    pageLayout->addWidget(formScroll_, 1);
    ExportSheetState& s = *state_;
    const auto onRefresh = [this](std::function<void()> update) { refreshers_.push_back(std::move(update)); };

    // Send to (hand-off).
    QWidget* sendTo = row(*layout, QStringLiteral("Send to"),
                          textLabel(QStringLiteral("Final Cut Pro \u00B7 DaVinci Resolve \u00B7 Premiere Pro"), 12.5,
                                    Theme::text(), nullptr, QFont::Medium));
    onRefresh([sendTo, &s] { sendTo->setVisible(s.nle()); });

    // Preset.
    presetBox_ = new QWidget;
    presetLayout_ = new QVBoxLayout(presetBox_);
    presetLayout_->setContentsMargins(0, 0, 0, 0);
    presetLayout_->setSpacing(6);
    QWidget* presetRow = row(*layout, QStringLiteral("Preset"), presetBox_);
    onRefresh([this, presetRow, &s] {
        presetRow->setVisible(!s.nle() && s.options().kind == ExportKind::video);
        rebuildPresets();
    });

    // Name.
    auto* nameBox = new QWidget;
    auto* nameLine = new QHBoxLayout(nameBox);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(6);
    auto* nameField = new QLineEdit;
    nameField->setAccessibleName(QStringLiteral("File name"));
    connect(nameField, &QLineEdit::textEdited, this, [&s](const QString& text) { s.setFileName(text); });
    auto* suffix = textLabel(QString(), 13, Theme::textSecondary());
    suffix->setWordWrap(false);
    nameLine->addWidget(nameField, 1);
    nameLine->addWidget(suffix);
    QWidget* nameRow = row(*layout, QStringLiteral("File name"), nameBox);
    auto* nameTitle = nameRow->findChild<QLabel*>();
    onRefresh([nameField, suffix, nameTitle, nameRow, &s] {
        if (nameField->text() != s.fileName()) {
            nameField->setText(s.fileName());
        }
        const QString title = s.nle() ? QStringLiteral("Folder name") : QStringLiteral("File name");
        nameTitle->setText(title);
        nameRow->setAccessibleName(title);
        nameField->setAccessibleName(title);
        suffix->setText(s.nle() ? QStringLiteral("(NLE)") : QStringLiteral(".") + s.ext());
    });

    // Video rows.
    auto* resolutionBox = new QWidget;
    auto* resolutionColumn = new QVBoxLayout(resolutionBox);
    resolutionColumn->setContentsMargins(0, 0, 0, 0);
    resolutionColumn->setSpacing(4);
    QComboBox* resolution = picker(QStringLiteral("Resolution"), enumEntries<ExportResolution>(kExportResolutions));
    connect(resolution, &QComboBox::activated, this, [resolution, &s](int index) {
        s.setResolution(*fromRawValue<ExportResolution>(resolution->itemData(index).toString()));
    });
    auto* resolutionText = textLabel(QString(), 11.5, Theme::textSecondary());
    resolutionText->setAccessibleName(QStringLiteral("Resolution description"));
    auto* resolutionWarnings = new QWidget;
    auto* resolutionWarningsLayout = new QVBoxLayout(resolutionWarnings);
    resolutionWarningsLayout->setContentsMargins(0, 0, 0, 0);
    resolutionColumn->addWidget(resolution, 0, Qt::AlignLeft);
    resolutionColumn->addWidget(resolutionText);
    resolutionColumn->addWidget(resolutionWarnings);
    QWidget* resolutionRow = row(*layout, QStringLiteral("Resolution"), resolutionBox);

    auto* formatBox = new QWidget;
    auto* formatLine = new QHBoxLayout(formatBox);
    formatLine->setContentsMargins(0, 0, 0, 0);
    formatLine->setSpacing(10);
    QComboBox* codec = picker(QStringLiteral("Codec"), {});
    for (const ExportFormat format : kExportFormats) {
        codec->addItem(shortName(format), rawValue(format));
    }
    connect(codec, &QComboBox::activated, this,
            [codec, &s](int index) { s.setFormat(*fromRawValue<ExportFormat>(codec->itemData(index).toString())); });
    auto* container = new ChipPicker({{false, QStringLiteral("MP4")}, {true, QStringLiteral("MOV")}}, false, 26);
    container->setAccessibleName(QStringLiteral("Container"));
    container->setFixedWidth(120);
    connect(container, &OptionRow::selectionEdited, this,
            [&s](const QVariant& value) { s.setMovContainer(value.toBool()); });
    auto* movText = textLabel(QStringLiteral("MOV"), 12, Theme::textSecondary());
    formatLine->addWidget(codec);
    formatLine->addWidget(container);
    formatLine->addWidget(movText);
    formatLine->addStretch();
    QWidget* formatRow = row(*layout, QStringLiteral("Format"), formatBox);

    auto* qualityBox = new QWidget;
    auto* qualityColumn = new QVBoxLayout(qualityBox);
    qualityColumn->setContentsMargins(0, 0, 0, 0);
    qualityColumn->setSpacing(4);
    QComboBox* quality = picker(QStringLiteral("Quality"), enumEntries<ExportQuality>(kExportQualities));
    connect(quality, &QComboBox::activated, this, [quality, &s](int index) {
        s.setQuality(*fromRawValue<ExportQuality>(quality->itemData(index).toString()));
    });
    auto* qualityText = textLabel(QString(), 11.5, Theme::textSecondary());
    qualityColumn->addWidget(quality, 0, Qt::AlignLeft);
    qualityColumn->addWidget(qualityText);
    QWidget* qualityRow = row(*layout, QStringLiteral("Quality"), qualityBox);

    QComboBox* frameRate =
        picker(QStringLiteral("Frame rate"), numberEntries({24, 25, 30, 50, 60}, QStringLiteral(" fps")));
    connect(frameRate, &QComboBox::activated, this,
            [frameRate, &s](int index) { s.setFrameRate(frameRate->itemData(index).toDouble()); });
    auto* frameRateBox = new QWidget;
    auto* frameRateLine = new QHBoxLayout(frameRateBox);
    frameRateLine->setContentsMargins(0, 0, 0, 0);
    frameRateLine->addWidget(frameRate);
    frameRateLine->addStretch();
    QWidget* frameRateRow = row(*layout, QStringLiteral("Frame rate"), frameRateBox);

    auto* colorBox = new QWidget;
    auto* colorColumn = new QVBoxLayout(colorBox);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(4);
    QComboBox* color = picker(QStringLiteral("Color"), enumEntries<ExportColor>(kExportColors));
    connect(color, &QComboBox::activated, this,
            [color, &s](int index) { s.setColor(*fromRawValue<ExportColor>(color->itemData(index).toString())); });
    auto* colorText = textLabel(QString(), 11.5, Theme::textSecondary());
    colorColumn->addWidget(color, 0, Qt::AlignLeft);
    colorColumn->addWidget(colorText);
    QWidget* colorRow = row(*layout, QStringLiteral("Color"), colorBox);

    onRefresh([=, &s] {
        const bool video = !s.nle() && s.options().kind == ExportKind::video;
        const ExportOptions& options = s.options();
        const bool mp4 = options.format == ExportFormat::mp4H264 || options.format == ExportFormat::mp4HEVC;
        for (QWidget* each : {resolutionRow, formatRow, frameRateRow, colorRow}) {
            each->setVisible(video);
        }
        qualityRow->setVisible(video && mp4);
        selectData(resolution, rawValue(options.resolution));
        resolutionText->setText(s.resolutionDescription());
        qDeleteAll(resolutionWarnings->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
        for (const QString& warning : s.resolutionWarnings()) {
            resolutionWarnings->layout()->addWidget(dotLabel(warning, resolutionWarnings));
        }
        selectData(codec, rawValue(options.format));
        container->setVisible(mp4);
        container->setSelection(options.movContainer);
        movText->setVisible(!mp4);
        selectData(quality, rawValue(options.quality));
        qualityText->setText(detail(options.quality));
        selectData(frameRate, options.frameRate);
        selectData(color, rawValue(options.color));
        colorText->setText(options.color == ExportColor::srgb
                               ? QStringLiteral("Exact colours in common players and browsers, for files you share "
                                                "as they are.")
                               : detail(options.color));
    });

    // Audio row.
    QWidget* audioRow = row(*layout, QStringLiteral("Format"),
                            textLabel(QStringLiteral("AAC (.m4a), mixed with the same volumes, fades, enhancement and "
                                                     "ducking as the video."),
                                      11.5, Theme::textSecondary()));
    onRefresh([audioRow, &s] { audioRow->setVisible(!s.nle() && s.options().kind == ExportKind::audio); });

    // Subtitle rows.
    QComboBox* subtitleFormat =
        picker(QStringLiteral("Subtitle format"), {{QStringLiteral("SubRip (.srt)"), QStringLiteral("srt")},
                                                   {QStringLiteral("WebVTT (.vtt)"), QStringLiteral("vtt")},
                                                   {QStringLiteral("Plain text (.txt)"), QStringLiteral("txt")}});
    connect(subtitleFormat, &QComboBox::activated, this,
            [subtitleFormat, &s](int index) { s.setSubtitleFormat(subtitleFormat->itemData(index).toString()); });
    auto* subtitleBox = new QWidget;
    auto* subtitleLine = new QHBoxLayout(subtitleBox);
    subtitleLine->setContentsMargins(0, 0, 0, 0);
    subtitleLine->addWidget(subtitleFormat);
    subtitleLine->addStretch();
    QWidget* subtitleRow = row(*layout, QStringLiteral("Format"), subtitleBox);
    auto* noCaptions = textLabel(QStringLiteral("No captions yet \u2014 transcribe in the Captions inspector first."),
                                 12, Theme::orange());
    layout->addWidget(noCaptions);
    onRefresh([subtitleRow, subtitleFormat, noCaptions, &s] {
        const bool subtitles = !s.nle() && s.options().kind == ExportKind::subtitles;
        subtitleRow->setVisible(subtitles);
        noCaptions->setVisible(subtitles && s.source().project.captions.segments.empty());
        selectData(subtitleFormat, s.options().subtitleFormat);
    });

    // GIF rows.
    QComboBox* gifWidth =
        picker(QStringLiteral("GIF width"), numberEntries({480, 640, 800, 960, 1280}, QStringLiteral(" px")));
    connect(gifWidth, &QComboBox::activated, this,
            [gifWidth, &s](int index) { s.setGifWidth(gifWidth->itemData(index).toDouble()); });
    auto* gifWidthBox = new QWidget;
    auto* gifWidthLine = new QHBoxLayout(gifWidthBox);
    gifWidthLine->setContentsMargins(0, 0, 0, 0);
    gifWidthLine->addWidget(gifWidth);
    gifWidthLine->addStretch();
    QWidget* gifWidthRow = row(*layout, QStringLiteral("Width"), gifWidthBox);
    QComboBox* gifFPS =
        picker(QStringLiteral("GIF frame rate"), numberEntries({10, 12, 15, 20, 24}, QStringLiteral(" fps")));
    connect(gifFPS, &QComboBox::activated, this,
            [gifFPS, &s](int index) { s.setGifFPS(gifFPS->itemData(index).toDouble()); });
    auto* gifFPSBox = new QWidget;
    auto* gifFPSLine = new QHBoxLayout(gifFPSBox);
    gifFPSLine->setContentsMargins(0, 0, 0, 0);
    gifFPSLine->addWidget(gifFPS);
    gifFPSLine->addStretch();
    QWidget* gifFPSRow = row(*layout, QStringLiteral("Frame rate"), gifFPSBox);
    onRefresh([=, &s] {
        const bool gif = !s.nle() && s.options().kind == ExportKind::gif;
        gifWidthRow->setVisible(gif);
        gifFPSRow->setVisible(gif);
        selectData(gifWidth, s.options().gifWidth);
        selectData(gifFPS, s.options().gifFPS);
    });

    // Hand-off rows.
    auto* timelinesBox = new QWidget;
    auto* timelinesColumn = new QVBoxLayout(timelinesBox);
    timelinesColumn->setContentsMargins(0, 0, 0, 0);
    timelinesColumn->setSpacing(6);
    std::vector<std::pair<NLEFormat, QCheckBox*>> formatToggles;
    for (const NLEFormat format : {NLEFormat::fcpxml, NLEFormat::otio, NLEFormat::xmeml}) {
        auto* toggle = new QCheckBox(title(format) + QStringLiteral("   ") + apps(format));
        toggle->setAccessibleName(title(format));
        connect(toggle, &QCheckBox::clicked, this, [format, &s](bool on) { s.setNLEFormat(format, on); });
        timelinesColumn->addWidget(toggle);
        formatToggles.emplace_back(format, toggle);
    }
    QWidget* timelinesRow = row(*layout, QStringLiteral("Timelines"), timelinesBox);
    auto* layersBox = new QWidget;
    auto* layersColumn = new QVBoxLayout(layersBox);
    layersColumn->setContentsMargins(0, 0, 0, 0);
    layersColumn->setSpacing(6);
    auto* cursorLayer = new QCheckBox(QStringLiteral("Cursor   ProRes 4444 + alpha, frame-for-frame with the screen"));
    cursorLayer->setAccessibleName(QStringLiteral("Cursor"));
    connect(cursorLayer, &QCheckBox::clicked, this, [&s](bool on) { s.setCursorLayer(on); });
    auto* cameraLayer = new QCheckBox;
    cameraLayer->setAccessibleName(QStringLiteral("Camera"));
    connect(cameraLayer, &QCheckBox::clicked, this, [&s](bool on) { s.setCameraLayer(on); });
    layersColumn->addWidget(cursorLayer);
    layersColumn->addWidget(cameraLayer);
    layersColumn->addWidget(
        textLabel(QStringLiteral("Plus the screen as recorded, background / shadow / corner stills, "
                                 "mic \u00B7 system \u00B7 music WAV stems, captions as titles + "
                                 "SRT. Zooms become keyframes."),
                  11.5, Theme::textSecondary()));
    QWidget* layersRow = row(*layout, QStringLiteral("Layers"), layersBox);
    auto* sequenceBox = new QWidget;
    auto* sequenceLine = new QHBoxLayout(sequenceBox);
    sequenceLine->setContentsMargins(0, 0, 0, 0);
    sequenceLine->setSpacing(10);
    QComboBox* nleResolution =
        picker(QStringLiteral("Sequence resolution"), enumEntries<ExportResolution>(kExportResolutions));
    connect(nleResolution, &QComboBox::activated, this, [nleResolution, &s](int index) {
        s.setNLEResolution(*fromRawValue<ExportResolution>(nleResolution->itemData(index).toString()));
    });
    QComboBox* nleFPS =
        picker(QStringLiteral("Sequence frame rate"), numberEntries({24, 25, 30, 50, 60}, QStringLiteral(" fps")));
    connect(nleFPS, &QComboBox::activated, this,
            [nleFPS, &s](int index) { s.setNLEFrameRate(nleFPS->itemData(index).toDouble()); });
    auto* nleSize = textLabel(QString(), 11.5, Theme::textSecondary());
    nleSize->setWordWrap(false);
    sequenceLine->addWidget(nleResolution);
    sequenceLine->addWidget(nleFPS);
    sequenceLine->addWidget(nleSize);
    sequenceLine->addStretch();
    QWidget* sequenceRow = row(*layout, QStringLiteral("Sequence"), sequenceBox);
    onRefresh([=, &s] {
        for (QWidget* each : {timelinesRow, layersRow, sequenceRow}) {
            each->setVisible(s.nle());
        }
        for (const auto& [format, toggle] : formatToggles) {
            toggle->setChecked(s.nleOptions().has(format));
        }
        cursorLayer->setChecked(s.nleOptions().cursorLayer);
        const Project& project = s.source().project;
        cameraLayer->setChecked(s.nleOptions().cameraLayer);
        cameraLayer->setEnabled(project.recording && project.recording->cameraFile.has_value());
        cameraLayer->setText(project.camera.removeBackground
                                 ? QStringLiteral("Camera   ProRes 4444 + alpha, background removed")
                                 : QStringLiteral("Camera   ProRes 4444 + alpha, bubble shape"));
        selectData(nleResolution, rawValue(s.nleOptions().resolution));
        selectData(nleFPS, s.nleOptions().frameRate);
        nleSize->setText(s.nleSizeText());
    });

    // Watermark.
    auto* badgeBox = new QWidget;
    auto* badgeLine = new QHBoxLayout(badgeBox);
    badgeLine->setContentsMargins(0, 0, 0, 0);
    badgeLine->setSpacing(12);
    auto* badge = new QCheckBox(QStringLiteral("Vorlen badge"));
    QComboBox* corner =
        picker(QStringLiteral("Badge corner"), {{QStringLiteral("Top left"), QStringLiteral("topLeft")},
                                                {QStringLiteral("Top right"), QStringLiteral("topRight")},
                                                {QStringLiteral("Bottom left"), QStringLiteral("bottomLeft")},
                                                {QStringLiteral("Bottom right"), QStringLiteral("bottomRight")}});
    connect(badge, &QCheckBox::clicked, this, [this](bool on) {
        preferenceWritten(Prefs::set(Prefs::exportBrandWatermark, on));
        refresh();
    });
    connect(corner, &QComboBox::activated, this, [this, corner](int index) {
        if (!preferenceWritten(Prefs::set(Prefs::exportWatermarkCorner, corner->itemData(index).toString()))) {
            corner->setCurrentIndex(std::max(0, corner->findData(Prefs::value(Prefs::exportWatermarkCorner))));
        }
    });
    badgeLine->addWidget(badge);
    badgeLine->addWidget(corner);
    badgeLine->addWidget(textLabel(QStringLiteral("optional \u2014 keeping it on helps people find Vorlen"), 11.5,
                                   Theme::textSecondary()),
                         1);
    QWidget* badgeRow = row(*layout, QStringLiteral("Watermark"), badgeBox);
    onRefresh([=, &s] {
        badgeRow->setVisible(!s.nle() &&
                             (s.options().kind == ExportKind::video || s.options().kind == ExportKind::gif));
        const bool on = Prefs::value(Prefs::exportBrandWatermark);
        badge->setChecked(on);
        corner->setEnabled(on);
        selectData(corner, Prefs::value(Prefs::exportWatermarkCorner));
    });

    // Range.
    auto* rangeBox = new QWidget;
    auto* rangeLine = new QHBoxLayout(rangeBox);
    rangeLine->setContentsMargins(0, 0, 0, 0);
    rangeLine->setSpacing(8);
    auto* fullRange = new QPushButton;
    fullRange->setCheckable(true);
    fullRange->setAccessibleName(QStringLiteral("Full timeline"));
    auto* inOutRange = new QPushButton;
    inOutRange->setCheckable(true);
    inOutRange->setAccessibleName(QStringLiteral("In/Out"));
    connect(fullRange, &QPushButton::clicked, this, [&s] { s.setUseInOut(false); });
    connect(inOutRange, &QPushButton::clicked, this, [&s] { s.setUseInOut(true); });
    rangeLine->addWidget(fullRange);
    rangeLine->addWidget(inOutRange);
    rangeLine->addStretch();
    QWidget* rangeRow = row(*layout, QStringLiteral("Range"), rangeBox);
    onRefresh([=, &s] {
        rangeRow->setVisible(s.nle() || s.options().kind != ExportKind::subtitles);
        fullRange->setText(QStringLiteral("Full timeline  ") + s.fullRangeDetail());
        inOutRange->setText(QStringLiteral("In/Out  ") + s.inOutRangeDetail());
        fullRange->setChecked(!s.options().useInOut);
        inOutRange->setChecked(s.options().useInOut);
        inOutRange->setEnabled(s.hasInOutPoints());
    });

    // Export to.
    auto* destinationBox = new QWidget;
    auto* destinationColumn = new QVBoxLayout(destinationBox);
    destinationColumn->setContentsMargins(0, 0, 0, 0);
    destinationColumn->setSpacing(4);
    std::vector<std::pair<QString, QVariant>> destinations{
        {QStringLiteral("File"), QStringLiteral("file")},
        {QStringLiteral("Clipboard"), QStringLiteral("clipboard")},
        {QStringLiteral("Share (Email\u2026)"), QStringLiteral("share")}};
    if (ExportSheetState::s3Configured()) {
        destinations.emplace_back(QStringLiteral("Upload & Share (S3)"), QStringLiteral("s3"));
    }
    QComboBox* destination = picker(QStringLiteral("Export to"), destinations);
    connect(destination, &QComboBox::activated, this,
            [destination, &s](int index) { s.setDestination(destination->itemData(index).toString()); });
    auto* hint = textLabel(QString(), 11.5, Theme::textSecondary());
    auto* storageNote = new QWidget;
    auto* storageLine = new QHBoxLayout(storageNote);
    storageLine->setContentsMargins(0, 0, 0, 0);
    storageLine->setSpacing(8);
    storageLine->addWidget(dotLabel(QStringLiteral("Share links need your own S3 storage, which isn't set up yet.")));
    auto* setUpStorage = new QPushButton(QStringLiteral("Set Up Custom Storage\u2026"));
    setUpStorage->setFlat(true);
    setUpStorage->setCursor(Qt::PointingHandCursor);
    connect(setUpStorage, &QPushButton::clicked, this, [] {
        if (exportSheetSettingsOpener()) {
            exportSheetSettingsOpener()(QStringLiteral("storage"));
        }
    });
    storageLine->addWidget(setUpStorage);
    storageLine->addStretch();
    destinationColumn->addWidget(destination, 0, Qt::AlignLeft);
    destinationColumn->addWidget(hint);
    destinationColumn->addWidget(storageNote);
    QWidget* destinationRow = row(*layout, QStringLiteral("Export to"), destinationBox);
    onRefresh([=, &s] {
        destinationRow->setVisible(!s.nle());
        selectData(destination, s.destination());
        hint->setText(s.destinationHint());
        storageNote->setVisible(s.s3Missing() && s.destination() == QStringLiteral("file"));
    });

    // Secret Shield notice, for movies and GIFs.
    auto* shieldBox = new QWidget;
    auto* shieldLine = new QVBoxLayout(shieldBox);
    shieldLine->setContentsMargins(0, 0, 0, 0);
    shieldLine->addWidget(new ShieldExportNotice(model_, [this] { review(); }));
    layout->addWidget(shieldBox);
    onRefresh([=, &s] {
        shieldBox->setVisible(s.options().kind == ExportKind::video || s.options().kind == ExportKind::gif);
    });

    // More options.
    auto* more = new QPushButton(QStringLiteral("More options"));
    more->setCheckable(true);
    more->setFlat(true);
    more->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left;"
                                       " padding: 10px 0; font-size: 12.5px; }"));
    layout->addWidget(more, 0, Qt::AlignLeft);
    auto* moreBox = new QWidget;
    auto* moreColumn = new QVBoxLayout(moreBox);
    moreColumn->setContentsMargins(14, 0, 0, 10);
    moreColumn->setSpacing(8);
    auto* revealToggle = new QCheckBox(QStringLiteral("Show exported file in the file manager"));
    connect(revealToggle, &QCheckBox::clicked, this, [this, revealToggle](bool on) {
        if (!preferenceWritten(Prefs::set(Prefs::revealAfterExport, on))) {
            revealToggle->setChecked(ExportPreferences::revealsAfterExport());
        }
    });
    auto* captions = new QCheckBox;
    connect(captions, &QCheckBox::clicked, this, [&s](bool on) { s.setCaptionsInExport(on); });
    auto* bitrateBox = new QWidget;
    auto* bitrateLine = new QHBoxLayout(bitrateBox);
    bitrateLine->setContentsMargins(0, 0, 0, 0);
    QComboBox* bitrate = picker(QStringLiteral("Audio bitrate"), {});
    for (const int kbps : {128, 192, 256, 320}) {
        bitrate->addItem(QString::number(kbps) + QStringLiteral(" kbps"), static_cast<qlonglong>(kbps) * 1000);
    }
    connect(bitrate, &QComboBox::activated, this,
            [bitrate, &s](int index) { s.setAudioBitrate(bitrate->itemData(index).toLongLong()); });
    bitrateLine->addWidget(textLabel(QStringLiteral("Audio bitrate"), 12.5, Theme::text()));
    bitrateLine->addWidget(bitrate);
    bitrateLine->addStretch();
    moreColumn->addWidget(revealToggle);
    moreColumn->addWidget(captions);
    moreColumn->addWidget(bitrateBox);
    layout->addWidget(moreBox);
    connect(more, &QPushButton::toggled, this, [this] { refresh(); });
    onRefresh([=, &s] {
        more->setText(more->isChecked() ? QStringLiteral("\u25BE  More options")
                                        : QStringLiteral("\u25B8  More options"));
        moreBox->setVisible(more->isChecked());
        revealToggle->setChecked(ExportPreferences::revealsAfterExport());
        const ExportKind kind = s.options().kind;
        captions->setVisible(s.nle() || kind == ExportKind::video || kind == ExportKind::gif);
        captions->setText(s.nle() ? QStringLiteral("Captions visible (titles stay in the timeline either way)")
                          : kind == ExportKind::gif ? QStringLiteral("Burn captions into GIF")
                                                    : QStringLiteral("Burn captions into video"));
        captions->setChecked(s.captionsInExport());
        captions->setEnabled(!s.source().project.captions.segments.empty());
        bitrateBox->setVisible(s.usesAudioBitrate());
        selectData(bitrate, static_cast<qlonglong>(s.options().audioBitrate));
    });

    layout->addStretch();
    // The error stands under the scrolled rows, so it shows however far the form is scrolled; it speaks its
    // message. A failed upload can be sent again from here without exporting again.
    auto* errorRow = new QWidget;
    auto* errorLine = new QHBoxLayout(errorRow);
    errorLine->setContentsMargins(24, 6, 24, 8);
    errorLine->setSpacing(12);
    auto* error = new SpokenLabel;
    error->setObjectName(QStringLiteral("exportError"));
    error->setFont(Theme::font(12, QFont::Normal));
    error->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(Theme::danger())));
    error->setWordWrap(true);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setAccessibleName(QStringLiteral("Retry upload"));
    connect(retry, &QPushButton::clicked, this, [&s] { s.retryUpload(); });
    errorLine->addWidget(error, 1);
    errorLine->addWidget(retry, 0, Qt::AlignTop);
    pageLayout->addWidget(errorRow);
    onRefresh([errorRow, error, retry, &s] {
        errorRow->setVisible(s.error().has_value());
        error->setSpokenText(s.error().value_or(QString()));
        retry->setVisible(s.canRetryUpload());
    });

    // Footer.
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(colorName(Theme::border())));
    pageLayout->addWidget(divider);
    auto* footer = new QWidget;
    footer->setFixedHeight(60);
    auto* footerLine = new QHBoxLayout(footer);
    footerLine->setContentsMargins(24, 0, 24, 0);
    summary_ = textLabel(QString(), 12, Theme::textSecondary());
    summary_->setAccessibleName(QStringLiteral("Summary"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    exportButton_ = new QPushButton;
    exportButton_->setDefault(true);
    exportButton_->setAutoDefault(true);
    exportButton_->setFixedHeight(32);
    exportButton_->setStyleSheet(QStringLiteral("QPushButton { background: #F2F2F4; color: black; border: none;"
                                                " border-radius: 8px; padding: 0 16px; font-size: 13px;"
                                                " font-weight: 600; }"
                                                "QPushButton:disabled { background: rgba(242,242,244,0.4);"
                                                " color: rgba(0,0,0,0.4); }"));
    connect(exportButton_, &QPushButton::clicked, this, &ExportSheet::exportClicked);
    footerLine->addWidget(summary_, 1);
    footerLine->addWidget(cancel);
    footerLine->addWidget(exportButton_);
    pageLayout->addWidget(footer);
    onRefresh([this, &s] {
        summary_->setText(s.summary());
        // "&" would mark a mnemonic ("Export & share" showed as "Export _share").
        exportButton_->setText(QString(s.exportButtonTitle()).replace(QLatin1Char('&'), QStringLiteral("&&")));
        exportButton_->setAccessibleName(s.exportButtonTitle());
        const std::optional<QString> nothing = s.nothingToExport();
        exportButton_->setEnabled(!nothing);
        exportButton_->setToolTip(nothing.value_or(QString()));
    });
}

void ExportSheet::rebuildPresets()
{
    ExportSheetState& s = *state_;
    std::vector<QString> names;
    for (const ExportProfile& profile : ExportProfile::builtIn()) {
        names.push_back(profile.name);
    }
    names.emplace_back(QString::fromLatin1(ExportSheetState::kCustomPreset));
    for (const ExportProfile& profile : ExportProfile::coursePlatforms()) {
        names.push_back(profile.name);
    }
    for (const ExportProfile& profile : s.savedProfiles()) {
        names.push_back(profile.name);
    }
    names.push_back(s.preset());
    names.push_back(s.presetNote().value_or(QString()));
    const QStringList warnings = s.profileWarnings();
    for (const QString& warning : warnings) {
        names.push_back(warning);
    }
    if (names == presetNamesShown_) {
        return;
    }
    presetNamesShown_ = names;
    while (QLayoutItem* item = presetLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (child->widget()) {
                    child->widget()->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
    const auto group = [this, &s](const QString& title, const QStringList& chips, bool deletable) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* label = textLabel(title, 11, Theme::textTertiary());
        label->setFixedWidth(50);
        layout->addWidget(label);
        for (const QString& name : chips) {
            auto* chip = new QPushButton(name);
            chip->setCheckable(true);
            chip->setChecked(s.preset() == name);
            chip->setFixedHeight(28);
            chip->setAccessibleName(name);
            connect(chip, &QPushButton::clicked, this, [this, name] { state_->applyPreset(name); });
            if (deletable) {
                chip->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, name](const QPoint& at) {
                    QMenu menu(chip);
                    QAction* remove = menu.addAction(QStringLiteral("Delete Profile"));
                    if (menu.exec(chip->mapToGlobal(at)) == remove) {
                        if (Result<void> deleted = state_->deleteProfile(name); !deleted && model_.dialogs()) {
                            model_.dialogs()->alert(QStringLiteral("Couldn't delete the profile"),
                                                    deleted.error().message);
                        }
                    }
                });
            }
            layout->addWidget(chip, 1);
        }
        presetLayout_->addWidget(line);
    };
    QStringList general;
    for (const ExportProfile& profile : ExportProfile::builtIn()) {
        general << profile.name;
    }
    general << QString::fromLatin1(ExportSheetState::kCustomPreset);
    group(QStringLiteral("General"), general, false);
    QStringList courses;
    for (const ExportProfile& profile : ExportProfile::coursePlatforms()) {
        courses << profile.name;
    }
    group(QStringLiteral("Courses"), courses, false);
    if (!s.savedProfiles().empty()) {
        QStringList mine;
        for (const ExportProfile& profile : s.savedProfiles()) {
            mine << profile.name;
        }
        group(QStringLiteral("Mine"), mine, true);
    }
    auto* noteLine = new QWidget;
    auto* noteLayout = new QHBoxLayout(noteLine);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(8);
    noteLayout->addWidget(textLabel(s.presetNote().value_or(QString()), 11.5, Theme::textSecondary()), 1);
    auto* save = linkButton(QStringLiteral("Save as Profile\u2026"));
    connect(save, &QPushButton::clicked, this, [this] {
        const std::shared_ptr<EditorDialogs>& dialogs = model_.dialogs();
        if (!dialogs) {
            return;
        }
        const std::optional<QString> name = dialogs->askText(
            QStringLiteral("Save export profile"),
            QStringLiteral("Keeps format, quality, resolution, frame rate, audio and colour under a name, next to the "
                           "presets."),
            QString(), QStringLiteral("Save"));
        if (!name) {
            return;
        }
        if (Result<void> saved = state_->saveProfile(*name); !saved) {
            dialogs->alert(QStringLiteral("Couldn't save the profile"), saved.error().message);
        }
    });
    noteLayout->addWidget(save);
    presetLayout_->addWidget(noteLine);
    for (const QString& warning : warnings) {
        presetLayout_->addWidget(dotLabel(warning));
    }
}

QWidget* ExportSheet::progressPage()
{
    if (progressPage_ != nullptr) {
        return progressPage_;
    }
    progressPage_ = new QWidget;
    auto* layout = new QVBoxLayout(progressPage_);
    layout->setSpacing(14);
    layout->addSpacing(30);
    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(440);
    progressBar_->setAccessibleName(QStringLiteral("Export progress"));
    progressBar_->setFixedHeight(8);
    progressBar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                                               "QProgressBar::chunk { background: %2; border-radius: 4px; }")
                                    .arg(colorName(Theme::controlBG()), colorName(Theme::accent())));
    statusLine_ = textLabel(QString(), 12.5, Theme::textSecondary());
    statusLine_->setFont(Theme::font(12.5, QFont::Normal, Theme::FontDesign::monospaced));
    statusLine_->setAlignment(Qt::AlignHCenter);
    stageLine_ = textLabel(QString(), 12, Theme::textSecondary());
    stageLine_->setAlignment(Qt::AlignHCenter);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel export"));
    connect(cancel, &QPushButton::clicked, this, [this] { state_->cancelRun(); });
    layout->addWidget(progressBar_, 0, Qt::AlignHCenter);
    layout->addWidget(statusLine_);
    layout->addWidget(stageLine_);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addSpacing(30);
    layout->addStretch();
    stages_->addWidget(progressPage_);
    return progressPage_;
}

QWidget* ExportSheet::donePage()
{
    if (donePage_ != nullptr) {
        return donePage_;
    }
    donePage_ = new QWidget;
    auto* layout = new QVBoxLayout(donePage_);
    layout->setSpacing(14);
    layout->addSpacing(30);
    auto* check = textLabel(QStringLiteral("\u2714"), 40, Theme::success());
    check->setAlignment(Qt::AlignHCenter);
    doneTitle_ = new SpokenLabel;
    doneTitle_->setObjectName(QStringLiteral("exportTitle"));
    doneTitle_->setFont(Theme::font(15, QFont::DemiBold));
    doneTitle_->setStyleSheet(QStringLiteral("color: %1;").arg(colorName(Theme::text())));
    doneTitle_->setWordWrap(true);
    doneTitle_->setAlignment(Qt::AlignHCenter);
    doneName_ = textLabel(QString(), 12, Theme::textSecondary());
    doneName_->setAlignment(Qt::AlignHCenter);
    doneName_->setAccessibleName(QStringLiteral("Exported file"));
    doneSummary_ = textLabel(QString(), 11.5, Theme::textSecondary());
    doneSummary_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(check);
    layout->addWidget(doneTitle_);
    layout->addWidget(doneName_);
    layout->addWidget(doneSummary_);
    auto* revealNote = textLabel(QString(), 11.5, Theme::textSecondary());
    revealNote->setObjectName(QStringLiteral("revealNote"));
    revealNote->setAccessibleName(QStringLiteral("File manager note"));
    revealNote->setAlignment(Qt::AlignHCenter);
    revealNote->setWordWrap(true);
    revealNote->hide();
    layout->addWidget(revealNote);

    shareLinkRow_ = new QWidget;
    shareLinkRow_->setFixedWidth(520);
    auto* linkLine = new QHBoxLayout(shareLinkRow_);
    linkLine->setContentsMargins(0, 0, 0, 0);
    shareLinkText_ = new QLineEdit;
    shareLinkText_->setReadOnly(true);
    shareLinkText_->setAccessibleName(QStringLiteral("Share link"));
    shareLinkText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* copyLink = new QPushButton(QStringLiteral("Copy Link"));
    connect(copyLink, &QPushButton::clicked, this, [this] {
        if (state_->shareLink()) {
            QApplication::clipboard()->setText(*state_->shareLink());
        }
    });
    linkLine->addWidget(shareLinkText_, 1);
    linkLine->addWidget(copyLink);
    layout->addWidget(shareLinkRow_, 0, Qt::AlignHCenter);

    const auto result = [this] { return state_->result().value_or(QString()); };
    fileButtons_ = new QWidget;
    auto* fileLine = new QHBoxLayout(fileButtons_);
    shareButton_ = new QPushButton(QStringLiteral("Share\u2026"));
    connect(shareButton_, &QPushButton::clicked, this, &ExportSheet::showShareMenu);
    auto* revealFile = new QPushButton(QStringLiteral("Show in File Manager"));
    connect(revealFile, &QPushButton::clicked, this, [this, result] { reveal(result()); });
    auto* open = new QPushButton(QStringLiteral("Open"));
    connect(open, &QPushButton::clicked, this, [result] { QDesktopServices::openUrl(QUrl::fromLocalFile(result())); });
    auto* copy = new QPushButton(QStringLiteral("Copy File"));
    connect(copy, &QPushButton::clicked, this, [this, result] { copyFileToClipboard(result()); });
    auto* done = new QPushButton(QStringLiteral("Done"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    fileLine->addStretch();
    for (QPushButton* button : {shareButton_, revealFile, open, copy, done}) {
        fileLine->addWidget(button);
    }
    fileLine->addStretch();

    folderButtons_ = new QWidget;
    auto* folderLine = new QHBoxLayout(folderButtons_);
    auto* revealFolder = new QPushButton(QStringLiteral("Show in File Manager"));
    connect(revealFolder, &QPushButton::clicked, this, [this, result] { reveal(result()); });
    auto* folderDone = new QPushButton(QStringLiteral("Done"));
    connect(folderDone, &QPushButton::clicked, this, &QDialog::accept);
    folderLine->addStretch();
    folderLine->addWidget(revealFolder);
    folderLine->addWidget(folderDone);
    folderLine->addStretch();
    layout->addWidget(fileButtons_);
    layout->addWidget(folderButtons_);
    layout->addSpacing(24);
    layout->addStretch();
    stages_->addWidget(donePage_);
    return donePage_;
}

void ExportSheet::refresh()
{
    const ExportSheetState& s = *state_;
    tabs_->setSelection(s.tab());
    switch (s.stage()) {
    case ExportSheetState::Stage::form:
        stages_->setCurrentIndex(0);
        for (const auto& update : refreshers_) {
            update();
        }
        break;
    case ExportSheetState::Stage::progress:
        stages_->setCurrentWidget(progressPage());
        progressBar_->setValue(static_cast<int>(s.progress().value_or(0) * 1000));
        statusLine_->setText(s.uploadStatus().value_or(ExportSheetState::statusLine(
            s.progress().value_or(0),
            static_cast<double>(s.started().msecsTo(QDateTime::currentDateTime())) / 1000.0)));
        stageLine_->setText(s.stageLabel());
        stageLine_->setVisible(!s.stageLabel().isEmpty());
        break;
    case ExportSheetState::Stage::done:
        stages_->setCurrentWidget(donePage());
        doneTitle_->setSpokenText(s.doneTitle());
        doneName_->setText(QFileInfo(s.result().value_or(QString())).fileName());
        doneSummary_->setText(s.handOffSummary());
        doneSummary_->setVisible(!s.handOffSummary().isEmpty());
        shareLinkRow_->setVisible(s.shareLink().has_value());
        shareLinkText_->setText(s.shareLink().value_or(QString()));
        shareLinkText_->setCursorPosition(0);
        fileButtons_->setVisible(!s.nle());
        folderButtons_->setVisible(s.nle());
        break;
    }
}

void ExportSheet::keyPressEvent(QKeyEvent* event)
{
    // Return starts the export from anywhere in the form, as the default button would.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state_->stage() == ExportSheetState::Stage::form) {
        if (exportButton_->isEnabled()) {
            exportClicked();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void ExportSheet::exportClicked()
{
    ExportSheetState& s = *state_;
    if (s.isRunning() || s.stage() != ExportSheetState::Stage::form) {
        return;
    }
    s.clearError();
    const std::shared_ptr<EditorDialogs>& dialogs = model_.dialogs();
    std::vector<TimeRange> speech =
        model_.renderContext() ? model_.renderContext()->speechRanges() : std::vector<TimeRange>{};
    if (s.nle()) {
        if (!dialogs) {
            return;
        }
        const std::optional<QString> folder = dialogs->chooseSaveFile(
            QStringLiteral("Export Timeline"), QDir(Prefs::projectsFolder()).filePath(s.handOffFolderName()), {});
        if (!folder) {
            return;
        }
        model_.save();
        s.startHandOffRun(*folder, std::move(speech));
        return;
    }
    if (s.nothingToExport()) {
        return;
    }
    if (s.needsShareConfirmation() && dialogs &&
        !dialogs->offer(QStringLiteral("Upload with unreviewed findings?"), s.shareConfirmationMessage(),
                        QStringLiteral("Upload Anyway"), QStringLiteral("Review First"))) {
        review();
        return;
    }
    QString output;
    if (s.destination() == QStringLiteral("file")) {
        if (!dialogs) {
            return;
        }
        const QString ext = s.ext();
        const std::optional<QString> chosen = dialogs->chooseSaveFile(
            QStringLiteral("Export"), QDir(Prefs::projectsFolder()).filePath(s.outputFileName()),
            {ext.toUpper() + QStringLiteral(" file (*.") + ext + QLatin1Char(')')});
        if (!chosen) {
            return;
        }
        output = *chosen;
    } else {
        const Result<QString> folder = PrivateExports::folder();
        if (!folder) {
            if (dialogs) {
                dialogs->alert(QStringLiteral("Couldn't export"), folder.error().message);
            }
            return;
        }
        output = QDir(*folder).filePath(s.outputFileName());
    }
    model_.save();
    s.startFileRun(output, std::move(speech));
}

void ExportSheet::runFinished()
{
    if (state_->result()) {
        deliver();
    }
}

void ExportSheet::deliver()
{
    const ExportSheetState& s = *state_;
    const QString path = *s.result();
    if (s.nle()) {
        if (ExportPreferences::revealsAfterExport()) {
            const auto fcpxml = s.nleResult() ? s.nleResult()->timelines.find(NLEFormat::fcpxml)
                                              : std::map<NLEFormat, QString>::const_iterator{};
            reveal(s.nleResult() && fcpxml != s.nleResult()->timelines.end() ? fcpxml->second : path);
        }
        return;
    }
    if (s.destination() == QStringLiteral("s3") && s.shareLink()) {
        QApplication::clipboard()->setText(*s.shareLink());
        if (ExportPreferences::revealsAfterExport()) {
            reveal(path);
        }
    } else if (s.destination() == QStringLiteral("clipboard")) {
        copyFileToClipboard(path);
    } else if (s.destination() == QStringLiteral("share")) {
        if (!model_.isHeadless()) {
            QTimer::singleShot(300, this, &ExportSheet::showShareMenu);
        }
    } else if (ExportPreferences::revealsAfterExport()) {
        reveal(path);
    }
}

void ExportSheet::copyFileToClipboard(const QString& path)
{
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(path);
    data->setUrls({url});
    // File managers of GNOME and its relatives paste files from this form.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), QByteArray("copy\n") + url.toEncoded());
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setMimeData(data);
    resultOnClipboard_ = resultOnClipboard_ || path == state_->result().value_or(QString());
    // A file exported for the clipboard is needed until something else is copied (a leftover goes at the next
    // start); the connection outlives the sheet.
    const QPointer<const QMimeData> ours(clipboard->mimeData());
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard, ours, path, connection] {
        if (ours && clipboard->mimeData() == ours.data()) {
            return;
        }
        QObject::disconnect(*connection);
        PrivateExports::release(path);
    });
}

void ExportSheet::reveal(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // A desktop without a file manager is no fault of the export: the sheet says so and stops nobody.
    const QPointer<QLabel> note = donePage()->findChild<QLabel*>(QStringLiteral("revealNote"));
    if (note != nullptr) {
        note->hide();
    }
    revealInFileManager(path, this, [note](const QString& reason) {
        if (note != nullptr) {
            note->setText(QStringLiteral("Couldn't show the export in the file manager. ") + reason);
            note->show();
        }
    });
}

bool ExportSheet::preferenceWritten(const Result<void>& written)
{
    if (!written && model_.dialogs()) {
        model_.dialogs()->alert(QStringLiteral("Couldn't save the setting"), written.error().message);
    }
    return written.has_value();
}

void ExportSheet::showShareMenu()
{
    const QString path = state_->result().value_or(QString());
    if (path.isEmpty() || shareButton_ == nullptr || !shareButton_->isVisible()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Email\u2026"), this, [this, path] {
        if (!QProcess::startDetached(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), path}) &&
            model_.dialogs()) {
            model_.dialogs()->alert(QStringLiteral("Couldn't start an email"),
                                    QStringLiteral("xdg-email could not be started, so no message was made for ") +
                                        QFileInfo(path).fileName() + QStringLiteral("."));
        }
    });
    menu->addAction(QStringLiteral("Copy File"), this, [this, path] { copyFileToClipboard(path); });
    menu->addAction(QStringLiteral("Show in File Manager"), this, [this, path] { reveal(path); });
    menu->popup(shareButton_->mapToGlobal(QPoint(0, shareButton_->height())));
}

void ExportSheet::review()
{
    const bool scanned = model_.project().secretScan.has_value();
    EditorModel& model = model_;
    reject();
    model.setInspectorTab(InspectorTab::shield);
    model.setSelection(EditorSelection{});
    if (!scanned) {
        model.scanSecrets(SecretScanOptions{});
    }
}

} // namespace vorlen
