#pragma once

#include "Editor/Inspectors/InspectorForm.h"
#include "Services/Shield/SecretScanTypes.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;

namespace vorlen {

class RedactionRow;

// A coloured count capsule: `text` in 11-pixel semibold in `color` on a 20-high capsule of `color` at 14 %.
// Thread: main thread only.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(QString text, QColor color, QWidget* parent = nullptr);

    void set(QString text, QColor color);
    const QString& text() const { return text_; }
    const QColor& color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

// The Secret Shield tab: starts, shows and cancels a scan of the recording, the detectors and the reading
// interval a scan uses (stored preferences shared by every window), the outcome of the last scan, a mask added
// by hand at the playhead, and the review of the findings (counts, "Mask All" / "Allow All", one row each).
// It keeps no document data: everything is read from the model on each refresh and every change is one of the
// model's shield operations. The model must outlive the form. Thread: main thread only.
class SecretShieldInspector : public InspectorForm {
    Q_OBJECT
public:
    explicit SecretShieldInspector(EditorModel& model, QWidget* parent = nullptr);

    // The scan options from the stored preferences: the defaults with the stored interval (as stored) and without
    // the e-mail, phone and random-looking detectors that are switched off.
    static SecretScanOptions options();
    // The scan button's text: "Scanning… 42% — Cancel" while `progress` holds a value (the percentage cut toward
    // zero), else "Scan Again" when `project` has a scan record and "Scan Recording" when not.
    static QString scanTitle(const Project& project, std::optional<double> progress);
    // "Last scan <date> · <n> frames read in <s> s".
    static QString summaryText(const SecretScanInfo& scan);

    // Starts a scan with options() when none runs, else cancels the running one.
    void pressScan();

    DesignButton* scanButton() const { return scanButton_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* errorLabel() const { return error_; }
    const std::vector<StatusPill*>& pills() const { return pills_; }
    const std::vector<RedactionRow*>& rows() const { return rows_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Each section refreshes itself: the scan first, then the findings.
    void addScanSection();
    void addFindingsSection();
    void rebuildRows();

    DesignButton* scanButton_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* error_ = nullptr;
    std::vector<StatusPill*> pills_;
    QBoxLayout* list_ = nullptr;
    std::vector<RedactionRow*> rows_;
};

} // namespace vorlen
