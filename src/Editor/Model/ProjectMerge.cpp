/*
 * Performs a three-way merge of documents by turning them into JSON, joining them recursively and
 * decoding the result. mergeJSON() walks the members of objects and mergeMember() decides each
 * one, calling back into mergeJSON() when both sides changed an object. An absent member is a null
 * pointer on the way in and an empty optional on the way out, which is how removals travel through
 * the join.
 */
#include "Editor/Model/ProjectMerge.h"

#include "Core/Bundle/ProjectBundle.h"

#include <QString>

#include <set>

namespace vorlen {

namespace {

// Absent members are nullptr; an absent member equals only another absent one.
bool sameMember(const JSONValue* a, const JSONValue* b)
{
    // With at least one pointer null, comparing the pointers is true only when both are.
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return *a == *b;
}

std::optional<JSONValue> mergeMember(const JSONValue* base, const JSONValue* theirs, const JSONValue* ours)
{
    const auto value = [](const JSONValue* member) {
        return member != nullptr ? std::optional<JSONValue>(*member) : std::nullopt;
    };
    // We left the member alone, so their state counts, even if they removed it.
    if (sameMember(ours, base)) {
        return value(theirs);
    }
    if (sameMember(theirs, base) || sameMember(theirs, ours)) {
        return value(ours);
    }
    if (theirs != nullptr && ours != nullptr && theirs->objectValue() != nullptr && ours->objectValue() != nullptr) {
        // When both sides added an object, or replaced a plain value with one, there is no common
        // object to compare with. An empty ancestor makes each member count as added: {"a":1} and
        // {"b":2} join to both members.
        const JSONValue empty = JSONValue::object();
        const JSONValue& ancestor = base != nullptr && base->objectValue() != nullptr ? *base : empty;
        return ProjectMerge::mergeJSON(ancestor, *theirs, *ours);
    }
    // A real conflict goes to our side. If we removed what they changed, it stays removed.
    return value(ours);
}

} // namespace

// From base {a:1, b:2, c:3}, theirs {a:5, b:2} and ours {a:1, b:7, c:3} the result is {a:5, b:7}:
// each change survives, and so does their removal of c.
JSONValue ProjectMerge::mergeJSON(const JSONValue& base, const JSONValue& theirs, const JSONValue& ours)
{
    const JSONValue::Object* baseMembers = base.objectValue();
    const JSONValue::Object* theirMembers = theirs.objectValue();
    const JSONValue::Object* ourMembers = ours.objectValue();
    if (baseMembers == nullptr || theirMembers == nullptr || ourMembers == nullptr) {
        return ours == base ? theirs : ours;
    }
    // Keys come from all three sides, so members added on one side are found too.
    std::set<QString> keys;
    for (const JSONValue::Object* members : {baseMembers, theirMembers, ourMembers}) {
        for (const auto& [key, member] : *members) {
            keys.insert(key);
        }
    }
    JSONValue::Object joined;
    for (const QString& key : keys) {
        if (std::optional<JSONValue> member = mergeMember(base[key], theirs[key], ours[key])) {
            joined.emplace(key, std::move(*member));
        }
    }
    return JSONValue(std::move(joined));
}

Project ProjectMerge::merge(const Project& base, const Project& theirs, const Project& ours)
{
    const auto baseBytes = ProjectBundle::encode(base);
    const auto theirBytes = ProjectBundle::encode(theirs);
    const auto ourBytes = ProjectBundle::encode(ours);
    if (!baseBytes || !theirBytes || !ourBytes) {
        return ours;
    }
    const auto baseJSON = JSONValue::parse(*baseBytes);
    const auto theirJSON = JSONValue::parse(*theirBytes);
    const auto ourJSON = JSONValue::parse(*ourBytes);
    if (!baseJSON || !theirJSON || !ourJSON) {
        return ours;
    }
    const JSONValue joined = mergeJSON(*baseJSON, *theirJSON, *ourJSON);
    // The join knows nothing of the document's rules; decoding is what checks that the mix still
    // forms a project.
    auto decoded = ProjectBundle::decode(joined.pretty(), QString::fromLatin1(ProjectBundle::projectFile));
    if (!decoded) {
        return ours;
    }
    return std::move(decoded).value();
}

} // namespace vorlen
