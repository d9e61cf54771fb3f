#pragma once

#include "Export/ExportSheetState.h"

#include <QDialog>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace vorlen {

class ChipPicker;
class EditorModel;
class ExportFooter;
class ExportFormSection;
class SpokenLabel;

// The editor's export dialog over one open project: tabs for the kind of file (or the hand-off folder), the form
// with the options, the progress of a run with Cancel, and the finished file with what can be done with it. The
// logic lives in ExportSheetState; this is its view. The editor shows one window-modal for as long as the model's
// showExport is set; closing it while a run goes cancels the run.
// Thread: main thread only.
class ExportSheet final : public QDialog {
    Q_OBJECT
public:
    // Reads the model's exportToNLE and consumes its exportStartDestination.
    ExportSheet(EditorModel& model, QWidget* parent = nullptr);
    ~ExportSheet() override;

    ExportSheetState& state() { return *state_; }
    // What "Set Up Custom Storage…" calls with the settings pane "storage"; the application shell installs it.
    static void setSettingsOpener(std::function<void(const QString& pane)> opener);
    // How long an upload may move nothing before it fails (S3Client::kStallLimit; shorter in tests).
    static void setUploadStallLimit(std::chrono::milliseconds limit);

    // The actions of the form's footer, as its buttons run them.
    void exportClicked();

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ExportSheetSource makeSource() const;
    void buildForm(QWidget* page);
    // The progress and done pages are made when first shown: most openings never show them.
    QWidget* progressPage();
    QWidget* donePage();
    void refresh();
    void runFinished();
    void deliver();
    void review();
    void copyFileToClipboard(const QString& path);
    void reveal(const QString& path);
    void showShareMenu();
    // Hands `path` to the desktop's mail program; an alert says when none takes it, also after the sheet closed.
    void startEmail(const QString& path);

    EditorModel& model_;
    std::unique_ptr<ExportSheetState> state_;
    // The form's sections, refreshed in this order (the order they stand in), the footer last.
    std::vector<ExportFormSection*> sections_;

    ChipPicker* tabs_ = nullptr;
    QStackedWidget* stages_ = nullptr;
    ExportFooter* footer_ = nullptr;
    QWidget* progressPage_ = nullptr;
    QWidget* donePage_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* stageLine_ = nullptr;
    SpokenLabel* doneTitle_ = nullptr;
    QLabel* doneName_ = nullptr;
    QLabel* doneSummary_ = nullptr;
    QWidget* fileButtons_ = nullptr;
    QWidget* folderButtons_ = nullptr;
    QPushButton* shareButton_ = nullptr;
    // The finished export was copied as a file: the clipboard decides when it goes.
    bool resultOnClipboard_ = false;
    QWidget* shareLinkRow_ = nullptr;
    QLineEdit* shareLinkText_ = nullptr;
};

} // namespace vorlen
