#pragma once

#include "Design/Settings/SettingsPage.h"
#include "Services/Templates/HyperFramesModel.h"

#include <QString>

#include <array>
#include <optional>

class QLabel;

namespace vorlen {

class VButton;
class VCheckbox;

namespace hyperframes {
class DependencyCard;
}

// The template renderer pane: whether Node.js, a render browser and FFmpeg are usable for HTML motion templates
// (the checks run when the pane is built and again on "Check Again"), links to their download pages, and the
// pre-render preference. Installs and starts nothing.
// Thread: main thread only.
class HyperFramesPane : public VForm {
    Q_OBJECT
public:
    // The addresses the cards' install buttons open.
    static const QString kNodeDownloadURL;
    static const QString kChromeDownloadURL;
    static const QString kFFmpegDownloadURL;

    // Checks in `environment` when given, else in this process's PATH and the system folders.
    explicit HyperFramesPane(std::optional<HFEnvironment> environment = std::nullopt, QWidget* parent = nullptr);

    HyperFramesModel& model() { return *model_; }
    QLabel* statusText() const { return statusText_; }
    VButton* checkAgainButton() const { return checkAgain_; }
    // The engine, browser and FFmpeg cards, in that order.
    QWidget* card(int index) const;
    VButton* cardButton(int index) const;
    QLabel* cardDetail(int index) const;
    QLabel* cardHint(int index) const;
    QWidget* progressLine() const { return progress_; }
    VCheckbox* prerender() const { return prerender_; }

private:
    void refresh();

    HyperFramesModel* model_;
    QWidget* statusMark_;
    QLabel* statusText_;
    VButton* checkAgain_;
    QWidget* cards_;
    std::array<hyperframes::DependencyCard*, 3> dependencyCards_{};
    QWidget* progress_;
    VCheckbox* prerender_;
};

} // namespace vorlen
