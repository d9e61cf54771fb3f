#include "Editor/ExportSheet/ExportSheet.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/MenuPopUp.h"
#include "Design/SpokenLabel.h"
#include "Design/Theme.h"
#include "Editor/ExportSheet/ExportAudioSection.h"
#include "Editor/ExportSheet/ExportCaptionsSection.h"
#include "Editor/ExportSheet/ExportDestinationSection.h"
#include "Editor/ExportSheet/ExportErrorBar.h"
#include "Editor/ExportSheet/ExportFileNameSection.h"
#include "Editor/ExportSheet/ExportFooter.h"
#include "Editor/ExportSheet/ExportFormControls.h"
#include "Editor/ExportSheet/ExportFormatSection.h"
#include "Editor/ExportSheet/ExportGifSection.h"
#include "Editor/ExportSheet/ExportHandOffSection.h"
#include "Editor/ExportSheet/ExportMoreOptionsSection.h"
#include "Editor/ExportSheet/ExportPresetSection.h"
#include "Editor/ExportSheet/ExportQualitySection.h"
#include "Editor/ExportSheet/ExportRangeSection.h"
#include "Editor/ExportSheet/ExportSendToSection.h"
#include "Editor/ExportSheet/ExportShieldSection.h"
#include "Editor/ExportSheet/ExportSizeSection.h"
#include "Editor/ExportSheet/ExportWatermarkSection.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"
#include "Export/Cloud/S3Client.h"
#include "Export/ExportPreferences.h"
#include "Export/ExportSheetTexts.h"
#include "Export/PrivateExports.h"
#include "Platform/Files/FileManagerReveal.h"
#include "Platform/Network/SharedNetwork.h"
#include "Render/RenderContext.h"
#include "Services/Shield/SecretScanTypes.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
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

using ExportFormControls::colorName;
using ExportFormControls::textLabel;

constexpr int kSheetWidth = 640;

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
    tabOptions.append({QString::fromLatin1(ExportSheetForm::kNLETab), QStringLiteral("Pro Editor")});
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
    ExportDestinationSection::setSettingsOpener(std::move(opener));
}

ExportSheetSource ExportSheet::makeSource() const
{
    return ExportSheetSource{model_.project(), model_.bundleURL(), model_.events(), model_.canvasSize(),
                             model_.duration()};
}

void ExportSheet::buildForm(QWidget* page)
{
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    auto* formScroll = new QScrollArea;
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("FormPage"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 14, 24, 0);
    layout->setSpacing(0);
    formScroll->setWidget(form);
    pageLayout->addWidget(formScroll, 1);

    ExportSheetState& s = *state_;
    const auto add = [this](ExportFormSection* section) {
        connect(section, &ExportFormSection::refreshRequested, this, &ExportSheet::refresh);
        sections_.push_back(section);
        return section;
    };
    layout->addWidget(add(new ExportSendToSection(s)));
    layout->addWidget(add(new ExportPresetSection(s, model_)));
    layout->addWidget(add(new ExportFileNameSection(s)));
    layout->addWidget(add(new ExportSizeSection(s)));
    layout->addWidget(add(new ExportFormatSection(s)));
    layout->addWidget(add(new ExportQualitySection(s)));
    layout->addWidget(add(new ExportAudioSection(s)));
    layout->addWidget(add(new ExportCaptionsSection(s)));
    layout->addWidget(add(new ExportGifSection(s)));
    layout->addWidget(add(new ExportHandOffSection(s)));
    layout->addWidget(add(new ExportWatermarkSection(s, model_)));
    layout->addWidget(add(new ExportRangeSection(s)));
    layout->addWidget(add(new ExportDestinationSection(s)));
    layout->addWidget(add(new ExportShieldSection(s, model_, [this] { review(); })));
    layout->addWidget(add(new ExportMoreOptionsSection(s, model_)));
    layout->addStretch();

    pageLayout->addWidget(add(new ExportErrorBar(s)));
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(colorName(Theme::border())));
    pageLayout->addWidget(divider);
    footer_ = new ExportFooter(s);
    connect(footer_, &ExportFooter::cancelClicked, this, &QDialog::reject);
    connect(footer_, &ExportFooter::exportClicked, this, &ExportSheet::exportClicked);
    pageLayout->addWidget(add(footer_));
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
    // A Return meant for the save dialog can land here once the run has started; only a click or Space cancels.
    cancel->setAutoDefault(false);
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
    shareLinkText_->setFont(Theme::font(12, QFont::Normal, Theme::FontDesign::monospaced));
    auto* copyLink = new QPushButton(QStringLiteral("Copy Link"));
    connect(copyLink, &QPushButton::clicked, this, [this] {
        if (state_->shareLink()) {
            QApplication::clipboard()->setText(*state_->shareLink());
        }
    });
    copyLink->setAutoDefault(false);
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
        // Return is Done (keyPressEvent) whichever of them has the focus.
        button->setAutoDefault(false);
        fileLine->addWidget(button);
    }
    fileLine->addStretch();

    folderButtons_ = new QWidget;
    auto* folderLine = new QHBoxLayout(folderButtons_);
    auto* revealFolder = new QPushButton(QStringLiteral("Show in File Manager"));
    connect(revealFolder, &QPushButton::clicked, this, [this, result] { reveal(result()); });
    auto* folderDone = new QPushButton(QStringLiteral("Done"));
    connect(folderDone, &QPushButton::clicked, this, &QDialog::accept);
    revealFolder->setAutoDefault(false);
    folderDone->setAutoDefault(false);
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
        for (ExportFormSection* section : sections_) {
            section->refresh();
        }
        break;
    case ExportSheetState::Stage::progress:
        stages_->setCurrentWidget(progressPage());
        progressBar_->setValue(static_cast<int>(s.progress().value_or(0) * 1000));
        statusLine_->setText(s.uploadStatus().value_or(ExportSheetTexts::statusLine(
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
    // Return starts the export from anywhere in the form and is Done once it has finished, as the default button
    // would be; while it runs, Return does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        switch (state_->stage()) {
        case ExportSheetState::Stage::form:
            if (footer_->canExport()) {
                exportClicked();
            }
            break;
        case ExportSheetState::Stage::progress:
            break;
        case ExportSheetState::Stage::done:
            accept();
            break;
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

void ExportSheet::startEmail(const QString& path)
{
    // Not parented to the sheet: closing it must not end the mail program's start.
    auto* mailer = new QProcess;
    const std::shared_ptr<EditorDialogs> dialogs = model_.dialogs();
    const QString file = QFileInfo(path).fileName();
    const auto tell = [dialogs](const QString& reason) {
        if (dialogs) {
            dialogs->alert(QStringLiteral("Couldn't start an email"), reason);
        }
    };
    connect(mailer, &QProcess::errorOccurred, mailer, [mailer, tell, file](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        mailer->deleteLater();
        tell(QStringLiteral("xdg-email could not be started, so no message was made for ") + file +
             QStringLiteral("."));
    });
    // xdg-email says only through its exit status that no mail program took the message.
    connect(mailer, &QProcess::finished, mailer,
            [mailer, tell, file, folder = QFileInfo(path).absolutePath()](int exitCode, QProcess::ExitStatus status) {
                mailer->deleteLater();
                if (status == QProcess::NormalExit && exitCode == 0) {
                    return;
                }
                tell(QStringLiteral("No mail program took the message, so no email was made for %1. Set up a mail "
                                    "program, or attach the file from %2 yourself.")
                         .arg(file, QDir::toNativeSeparators(folder)));
            });
    mailer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mailer->setStandardOutputFile(QProcess::nullDevice());
    mailer->start(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), path});
}

void ExportSheet::showShareMenu()
{
    const QString path = state_->result().value_or(QString());
    if (path.isEmpty() || shareButton_ == nullptr || !shareButton_->isVisible()) {
        return;
    }
    auto* menu = new QMenu(this);
    // Only the ways to send the file on: Copy File and Show in File Manager are buttons beside this one.
    menu->addAction(QStringLiteral("Email\u2026"), this, [this, path] { startEmail(path); });
    popUp(*menu, shareButton_->mapToGlobal(QPoint(0, shareButton_->height())));
}

void ExportSheet::review()
{
    const bool scanned = model_.project().secretScan.has_value();
    EditorModel& model = model_;
    reject();
    model.setInspectorTab(InspectorTab::shield);
    model.setSelection(EditorSelection{});
    if (!scanned) {
        model.secretScan().start(SecretScanOptions{});
    }
}

} // namespace vorlen
