#pragma once

#include "Core/Document/CaptionTrack.h"
#include "Core/Document/Project.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <optional>

namespace vorlen {

class DesignButton;
class EditorModel;
struct Project;

// The text field of a caption row: plain text that grows to show all of it; Return submits instead of breaking
// the line. Thread: main thread only.
class CaptionTextField : public QTextEdit {
    Q_OBJECT
public:
    explicit CaptionTextField(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void submitted();
    void focusLost();
    // The text's height at the field's width changed (so did the field's).
    void heightChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

// One caption line of the Captions tab: its span in recording time as a button that selects the line and moves
// the playhead to where the timeline first shows it, and its text to edit. Typing keeps a draft; Return, leaving
// the field or the row going away writes the draft back as one unlabelled edit, which keeps the word times when
// the word count is unchanged and spreads the words evenly over the line otherwise. The row never changes the
// line's id or times. The model must outlive the row, or the row writes nothing. Thread: main thread only.
class CaptionRow : public QWidget {
    Q_OBJECT
public:
    CaptionRow(EditorModel& model, CaptionSegment segment, QWidget* parent = nullptr);

    const CaptionSegment& segment() const { return segment_; }
    // The line as the list holds it now and whether the editor's selection names it. A changed text drops the
    // draft unless the field has focus.
    void setSegment(const CaptionSegment& segment, bool selected);
    // Writes the draft back, if any and if it differs from where it began and from the line's text.
    void commit();

    DesignButton* timeButton() const { return time_; }
    CaptionTextField* textField() const { return field_; }
    const std::optional<QString>& draft() const { return draft_; }

    // The height the row needs for its text at its width, and about what a row `width` wide needs for `text`.
    int neededHeight() const;
    static int heightFor(const QString& text, int width);

    // "m:ss.cc → m:ss.cc" of the line's recording times.
    static QString timeLabel(const CaptionSegment& segment);
    // The line `id` of `project` with the text `text` as typed: words split at runs of spaces, their times kept when
    // the count is unchanged, else spread evenly over the line. An unknown id changes nothing.
    static void rewriteLine(Project& project, const QUuid& id, const QString& text);

signals:
    void neededHeightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void jump();
    void showStoredText();

    QPointer<EditorModel> model_;
    CaptionSegment segment_;
    std::optional<QString> draft_;
    QString draftBase_;
    bool selected_ = false;
    bool settingText_ = false;
    DesignButton* time_;
    CaptionTextField* field_;
};

} // namespace vorlen
