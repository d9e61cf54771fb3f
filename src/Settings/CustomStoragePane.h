#pragma once

#include "Design/Settings/SettingsPage.h"
#include "Export/Cloud/S3Config.h"

#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

namespace vorlen {

class BlueButton;
class VButton;
class VCard;
class VPopup;
class VSwitch;

// The Custom Storage pane: edits a private copy of the stored S3Config (nothing is stored before Save), saves it
// (the secret into the keyring) and tests the copy, unsaved edits included, with a HEAD of the bucket. Choosing a
// provider fills in its suggested endpoint and region where the fields still hold the previous preset's, and sets
// path-style addressing to the provider's preference.
// Thread: main thread only; a test runs on the event loop and may end after the pane is gone (then it is dropped).
class CustomStoragePane : public VForm {
    Q_OBJECT
public:
    explicit CustomStoragePane(QWidget* parent = nullptr);

    const S3Config& config() const { return config_; }
    bool isTesting() const { return testing_; }
    // The outcome line of the last Save or test: (ok, message).
    std::optional<std::pair<bool, QString>> status() const { return status_; }

    void selectProvider(S3Provider provider);
    void save();
    void test();

signals:
    // A test ended and its outcome is shown.
    void testFinished();

private:
    // The card of settings and actions, made as a child of `page`; the secret's placeholder says whether it goes to
    // the keyring or only into this run's memory.
    VCard* makeCard(QWidget* page, bool isKeyringKept);
    // A text field row of `card` bound to `member` of the edited copy.
    QLineEdit* addField(VCard& card, const QString& title, const QString& placeholder, QString S3Config::*member);
    void refresh();
    void setStatus(bool ok, const QString& message);

    S3Config config_;
    S3Config saved_;
    bool testing_ = false;
    std::optional<std::pair<bool, QString>> status_;

    VPopup* provider_ = nullptr;
    QLineEdit* endpoint_ = nullptr;
    QLineEdit* region_ = nullptr;
    QLineEdit* bucket_ = nullptr;
    QLineEdit* accessKeyID_ = nullptr;
    QLineEdit* secret_ = nullptr;
    QLineEdit* publicBaseURL_ = nullptr;
    VPopup* linkExpiry_ = nullptr;
    VSwitch* pathStyle_ = nullptr;
    BlueButton* save_ = nullptr;
    VButton* testButton_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};

} // namespace vorlen
