#pragma once

#include <QChar>
#include <QString>

namespace vorlen {

// Spaces and tabs only: line breaks, no-break spaces and other Unicode spaces are text to the callers (a field of
// several lines, a caption's line break), where QString::trimmed() would take them away.
// Thread: pure; any thread.
bool isSpaceOrTab(QChar c);
// `text` without the spaces and tabs at its two ends.
QString trimSpacesAndTabs(const QString& text);
// True when `text` is empty or holds nothing but spaces and tabs.
bool isSpacesAndTabs(const QString& text);

} // namespace vorlen
