#include "core/settings/json_merge.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Lists whose entries are added and removed one by one (the hand-made lists of
// scores); every other list is a fixed shape, merged position by position.
bool _isListOfEntries(const std::string &key) { return key == "items" || key == "webItems"; }

bool _same(const Json *a, const Json *b)
{
    if (!a || !b) {
        return a == b;
    }
    return *a == *b;
}

std::ptrdiff_t _count(const Json &list, const Json &entry)
{
    std::ptrdiff_t n = 0;
    for (const Json &e : list) {
        n += e == entry ? 1 : 0;
    }
    return n;
}

// theirs without the entries ours removed from base, then the entries ours added.
Json _mergeEntries(const Json &base, const Json &ours, const Json &theirs)
{
    Json out = Json::array();
    std::vector<Json> removed; // one element per removal still to make
    for (const Json &e : base) {
        const std::ptrdiff_t gone = _count(base, e) - _count(ours, e);
        if (gone > 0 && std::count(removed.begin(), removed.end(), e) < gone) {
            removed.push_back(e);
        }
    }
    for (const Json &e : theirs) {
        auto hit = std::find(removed.begin(), removed.end(), e);
        if (hit != removed.end()) {
            removed.erase(hit);
            continue;
        }
        out.push_back(e);
    }
    for (const Json &e : ours) {
        const std::ptrdiff_t added = _count(ours, e) - _count(base, e);
        // Added here, and not already there as often as this copy holds it (both copies may add the same).
        if (added > 0 && _count(out, e) < _count(ours, e)) {
            out.push_back(e);
        }
    }
    return out;
}

// The merged value, or nothing for "no such key".
std::optional<Json> _merge(const Json *base, const Json *ours, const Json *theirs, const std::string &key);

Json _mergeObjects(const Json &base, const Json &ours, const Json &theirs)
{
    Json out = Json::object();
    const auto find = [](const Json &object, const std::string &k) -> const Json * {
        const auto it = object.find(k);
        return it == object.end() ? nullptr : &*it;
    };
    for (auto it = ours.begin(); it != ours.end(); ++it) {
        if (auto merged = _merge(find(base, it.key()), &it.value(), find(theirs, it.key()), it.key())) {
            out[it.key()] = std::move(*merged);
        }
    }
    for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        if (ours.contains(it.key())) {
            continue;
        }
        if (auto merged = _merge(find(base, it.key()), nullptr, &it.value(), it.key())) {
            out[it.key()] = std::move(*merged);
        }
    }
    return out;
}

std::optional<Json> _merge(const Json *base, const Json *ours, const Json *theirs, const std::string &key)
{
    const auto value = [](const Json *v) { return v ? std::optional<Json>(*v) : std::nullopt; };
    if (_same(ours, base) || _same(ours, theirs)) {
        return value(theirs);
    }
    if (_same(theirs, base) || !ours || !theirs) {
        return value(ours);
    }
    const Json empty = ours->is_array() ? Json::array() : Json::object();
    const Json &b = base && base->type() == ours->type() ? *base : empty;
    if (ours->is_object() && theirs->is_object()) {
        return _mergeObjects(b, *ours, *theirs);
    }
    if (ours->is_array() && theirs->is_array()) {
        if (_isListOfEntries(key)) {
            return _mergeEntries(b, *ours, *theirs);
        }
        if (ours->size() == theirs->size() && ours->size() == b.size()) {
            Json out = Json::array();
            for (std::size_t i = 0; i < ours->size(); ++i) {
                out.push_back(_merge(&b[i], &(*ours)[i], &(*theirs)[i], std::string()).value_or(Json()));
            }
            return out;
        }
    }
    return value(ours);
}

} // namespace

nlohmann::ordered_json mergeDocuments(const std::optional<nlohmann::ordered_json> &base,
                                      const nlohmann::ordered_json &ours,
                                      const std::optional<nlohmann::ordered_json> &theirs)
{
    if (!theirs) {
        return ours;
    }
    const Json empty = Json::object();
    return _merge(base ? &*base : &empty, &ours, &*theirs, std::string()).value_or(ours);
}
