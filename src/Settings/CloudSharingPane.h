#pragma once

#include "Design/Settings/SettingsPage.h"

#include <QString>

#include <optional>

class QDialog;

namespace vorlen {

class SettingsNavigation;

// The consumer cloud drives the Cloud Sharing pane lists; none can be connected in this build.
enum class CloudProvider { googleDrive, dropbox, oneDrive };

namespace CloudProviders {
QString rawValue(CloudProvider provider);
QString title(CloudProvider provider);
// The second status line of the provider's row.
QString detail(CloudProvider provider);
QString helpURL(CloudProvider provider);
} // namespace CloudProviders

// The Cloud Sharing pane: one row per drive, always "Not connected", with "Connect" (a sheet that explains cloud
// sign-in is not configured and offers Custom Storage instead) and a menu with a disabled "Disconnect" and
// "Learn more…". Stores, reads and sends nothing.
// Thread: main thread only.
class CloudSharingPane : public VForm {
    Q_OBJECT
public:
    // `navigation` must outlive the pane.
    explicit CloudSharingPane(SettingsNavigation& navigation, QWidget* parent = nullptr);

    // The provider whose connect sheet is open.
    std::optional<CloudProvider> connecting() const { return connecting_; }
    QDialog* sheet() const { return sheet_; }

    void connectProvider(CloudProvider provider);

private:
    SettingsNavigation& navigation_;
    std::optional<CloudProvider> connecting_;
    QDialog* sheet_ = nullptr;
};

} // namespace vorlen
