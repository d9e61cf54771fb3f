#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;

namespace vorlen {

class BlueButton;
class VButton;

// What an organisation's managed publishing server says about itself at /.well-known/vorlen.json.
struct EnterpriseCheck {
    // The base address to store: the typed text trimmed, trailing slashes removed.
    QString base;
    // The discovery document's address.
    QString discovery;
    // The host of the typed address, the display name when the server names none.
    QString host;
};

// The pane that connects Vorlen to a managed publishing server: an address field, "Validate & Connect" (which
// fetches the server's discovery document and stores the base address and its storage policy in the
// preferences), "Disconnect", a status line and the policy line.
// Thread: main thread only.
class EnterprisePane : public QWidget {
    Q_OBJECT
public:
    explicit EnterprisePane(QWidget* parent = nullptr);
    ~EnterprisePane() override;

    // The address in the field's placeholder and in the refusal.
    static QString exampleAddress();
    // The addresses a typed text leads to, or none when it is refused: not an absolute URL with a host, or a
    // scheme other than https (http only to this computer, by Loopback::isLoopbackURL).
    static std::optional<EnterpriseCheck> check(const QString& typed);

    // Checks the typed address and, when it is accepted, fetches its discovery document.
    void validate();
    void disconnectServer();

    bool isValidating() const { return validating_; }

private:
    struct Status {
        bool ok = false;
        QString message;
    };
    void finish(const Status& status);
    void refresh();

    QLineEdit* field_ = nullptr;
    BlueButton* connect_ = nullptr;
    VButton* disconnect_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QWidget* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* policy_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    bool validating_ = false;
    std::optional<Status> status_;
};

} // namespace vorlen
