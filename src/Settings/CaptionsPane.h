#pragma once

#include "Design/DesignButton.h"
#include "Settings/SettingsPane.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace vorlen {

class AIConnectSheet;
class BlueButton;
class SpeechStatusModel;
class SymbolView;
class VButton;

// A tab button of the Captions pane: symbol and title on a rounded fill, ringed blue while selected.
// Thread: main thread only.
class CaptionTabButton : public DesignButton {
    Q_OBJECT
public:
    CaptionTabButton(QString symbol, const QString& title, bool selected, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    std::optional<bool> accessibleChecked() const override { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool selected_;
};

// A dark rounded card holding rows, padded 24 by 28. Thread: main thread only.
class CaptionCard : public QWidget {
    Q_OBJECT
public:
    explicit CaptionCard(QWidget* parent = nullptr);
    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A 7-pixel dot in a colour and a 13-pixel status text beside it; the text is also its accessible name.
// Thread: main thread only.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    StatusDot(QColor color, const QString& text, QWidget* parent = nullptr);
    void set(QColor color, const QString& text);
    const QColor& color() const { return color_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QLabel* text_;
};

// The first tab of the Captions pane: the state of speech recognition for the caption language, the assistant's
// connection (which opens the connection sheet), the installed speech models and how to add one, and (under
// Advanced) the caption language. The status follows the language preference while shown, whoever changes it; the
// assistant counts as connected with a key in the keyring (never read in a "--snapshot" run) or a local-server
// provider. Writes only "captions.language". Thread: main thread only.
class CaptionsAITab : public QWidget {
    Q_OBJECT
public:
    explicit CaptionsAITab(QWidget* parent = nullptr);

    // The warning colour of status dots, "#F2A33A".
    static QColor orangeDot();
    // "<recogniser> · <short language name> · on this computer", or "… · no speech model installed".
    static QString transcriptionSubtitle(const QString& language, bool onDevice);

    QLabel* subtitle() const { return subtitle_; }
    StatusDot* status() const { return status_; }

    // Whether the assistant row shows the connected state.
    bool isAssistantConnected() const;
    QLabel* assistantSubtitle() const { return assistantSubtitle_; }
    // "Connect…" while not connected, "Edit…" once connected; only one of them shows.
    BlueButton* connectButton() const { return connect_; }
    VButton* editButton() const { return edit_; }
    // Shows the connection sheet window-modal over the tab's window; its closing reads the keyring again.
    AIConnectSheet* openConnectSheet();
    // The sheet while it is shown.
    AIConnectSheet* connectSheet() const;

private:
    void refreshStatus();
    void refreshKey();
    void showAssistant();

    SpeechStatusModel* speech_;
    QLabel* subtitle_;
    StatusDot* status_;
    bool isSnapshot_;
    bool hasKey_ = false;
    QLabel* assistantSubtitle_ = nullptr;
    BlueButton* connect_ = nullptr;
    VButton* edit_ = nullptr;
    QPointer<AIConnectSheet> sheet_;
};

// The Captions pane of the settings window: a bar of three tabs ("AI", "AI Text Model", "Formatting & Export")
// over the selected tab's content, which is made anew whenever the tab changes. The selected tab lives in the
// settings navigation, so it survives closing the window but not the process. Thread: main thread only.
class CaptionsPane : public QWidget {
    Q_OBJECT
public:
    explicit CaptionsPane(SettingsNavigation& navigation, QWidget* parent = nullptr);

    CaptionTabButton* tabButton(CaptionsTab tab) const;
    QWidget* content() const { return content_; }

private:
    void showTab();

    SettingsNavigation& navigation_;
    std::vector<std::pair<CaptionsTab, CaptionTabButton*>> buttons_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
};

} // namespace vorlen
