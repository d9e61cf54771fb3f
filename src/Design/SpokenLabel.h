#pragma once

#include <QLabel>

namespace vorlen {

// A label whose words are what it says to assistive technologies: its accessible name is its text (a fixed
// accessible name would hide a message or a result behind a caption), and it offers the text interface, so a
// screen reader can read it by character, word or line. For texts that change: error messages, outcomes.
// Thread: main thread only.
class SpokenLabel : public QLabel {
    Q_OBJECT
public:
    explicit SpokenLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // Sets the text and tells assistive technologies that the name changed.
    void setSpokenText(const QString& text);
};

} // namespace vorlen
