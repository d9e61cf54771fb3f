#pragma once

#include <QString>

namespace vorlen {

class EditorModel;

// The assistant's engine that needs no language model: the first group of keywords found in the request (plain
// substrings of the lower-cased text) picks one fixed action on the open editor, and one reply sentence comes back.
// Groups, in order: summary, playhead, secrets, captions, auto zooms, silences, vertical, library, export, tips;
// anything else gets the help sentence. Editing actions are each one unlabelled undo step.
// Thread: main thread only, with the editor model.
namespace CoreAgent {

// Never empty. A secret scan it starts runs on after the reply, in the editor.
QString respond(const QString& request, EditorModel& model);

} // namespace CoreAgent

} // namespace vorlen
