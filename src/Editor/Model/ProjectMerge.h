#pragma once

#include "Base/JSONValue.h"
#include "Core/Document/Project.h"

namespace vorlen {

// Joins two documents that grew apart from one ancestor: the user's copy in the editor ("ours") and the copy
// another program wrote to project.json ("theirs"). They are compared in their saved JSON form, member by member:
// a member changed on one side only takes that side's value (a removal included); a member changed on both sides
// takes our value, after joining member by member when both are objects. Lists are single values: a list changed
// on both sides is ours whole.
// Thread: any; plain functions.
class ProjectMerge {
public:
    // The joined document; `ours` unchanged when a document cannot be encoded or the joined form is no valid
    // document (the caller keeps `theirs` reachable some other way).
    static Project merge(const Project& base, const Project& theirs, const Project& ours);

    // The same on JSON values. Values that are not objects are whole: `theirs` when `ours` equals `base`,
    // else `ours`.
    static JSONValue mergeJSON(const JSONValue& base, const JSONValue& theirs, const JSONValue& ours);
};

} // namespace vorlen
