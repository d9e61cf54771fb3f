#pragma once

#include "Core/Bundle/RecordedEvents.h"
#include "Editor/Inspectors/InspectorForm.h"

#include <vector>

class QVBoxLayout;

namespace vorlen {

class ChipPicker;

// The Keystrokes tab: counters and a log of the recording's key events (an entry seeks to its moment), and the
// settings of the keys shown over the video. The log filter is the form's own state, not the document's.
// Thread: main thread only.
class KeystrokesInspector : public InspectorForm {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxLogEntries = 300;

    explicit KeystrokesInspector(EditorModel& model, QWidget* parent = nullptr);

    // The log's filter: 0 every event, 1 presses, anything else releases.
    int logFilter() const { return logFilter_; }
    void setLogFilter(int filter);
    // The events the log lists under `filter`, at most kMaxLogEntries, in recorded order.
    static std::vector<KeyEvent> listed(const std::vector<KeyEvent>& keys, int filter);
    // The number of distinct labels among the presses.
    static int uniqueCount(const std::vector<KeyEvent>& keys);
    // The log's entry buttons, in order.
    const std::vector<QWidget*>& logEntries() const { return entries_; }

private:
    void fillLog();

    std::vector<KeyEvent> keys_;
    int logFilter_ = 0;
    ChipPicker* filterPicker_ = nullptr;
    QVBoxLayout* log_ = nullptr;
    QWidget* emptyLog_ = nullptr;
    std::vector<QWidget*> entries_;
};

} // namespace vorlen
