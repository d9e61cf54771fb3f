#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace vorlen::test {

// Takes the links a pane hands to the desktop (QDesktopServices::setUrlHandler), instead of a browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

} // namespace vorlen::test
