#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace vorlen {

class LinkButton;
class ProviderButton;
class SignInModel;
class SignInStatusLine;
class WideButton;

// The content of the sign-in window, 420 × 640: the application icon, then the start step (provider buttons,
// the e-mail field and "Continue with email") or the code step (the code field, "Verify and continue", resend and
// "Use a different email"), each with a status line (the error, or a spinner with the operation in progress), and
// the footer on usage data and the privacy policy. It shows the model and calls its operations; the model decides
// whether they run. While a browser sign-in waits, the status line offers "Cancel", which runs `cancelBrowser`.
// Thread: main thread only. The model must outlive the view.
class SignInView : public QWidget {
    Q_OBJECT
public:
    enum class Field { email, code };

    SignInView(SignInModel& model, QString privacyURL, QWidget* parent = nullptr);

    // Keeps the numeric characters of `typed`, at most ten.
    static QString filterCode(const QString& typed);

    std::function<void()> cancelBrowser;

    QLineEdit* emailField() const { return emailField_; }
    QLineEdit* codeField() const { return codeField_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeStart();
    QWidget* makeCode();
    QWidget* makeFooter();
    void refresh();
    void setFocusField(Field field);

    SignInModel& model_;
    QString privacyURL_;
    QStackedLayout* steps_ = nullptr;
    QWidget* startPage_ = nullptr;
    QWidget* codePage_ = nullptr;
    QList<ProviderButton*> providerButtons_;
    QWidget* emailSection_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    WideButton* continue_ = nullptr;
    QLabel* sentence_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    WideButton* verify_ = nullptr;
    LinkButton* resend_ = nullptr;
    SignInStatusLine* startStatus_ = nullptr;
    SignInStatusLine* codeStatus_ = nullptr;
    bool wasCodeStep_ = false;
};

} // namespace vorlen
