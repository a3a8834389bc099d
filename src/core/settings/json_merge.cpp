/*
 * Merges three versions of a JSON document, key by key: _merge picks a side for each value and
 * goes down into objects (_mergeObjects) and arrays, where the score lists take entry counts
 * (_mergeEntries) and other arrays are matched by position. Where both sides changed a scalar,
 * ours is kept.
 */
#include "core/settings/json_merge.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using OrderedJson = nlohmann::ordered_json;

// Lists whose entries are added and removed one by one (the hand-made lists of
// scores); every other list is a fixed shape, merged position by position.
bool _isListOfEntries(const std::string &key) { return key == "items" || key == "webItems"; }

// Two missing values count as the same, so a key absent from base and from ours reads as
// unchanged.
bool _same(const OrderedJson *a, const OrderedJson *b)
{
    if (!a || !b) {
        return a == b;
    }
    return *a == *b;
}

std::ptrdiff_t _count(const OrderedJson &list, const OrderedJson &entry)
{
    std::ptrdiff_t n = 0;
    for (const OrderedJson &e : list) {
        n += e == entry ? 1 : 0;
    }
    return n;
}

// theirs without the entries ours removed from base, then the entries ours added.
OrderedJson _mergeEntries(const OrderedJson &base, const OrderedJson &ours, const OrderedJson &theirs)
{
    OrderedJson out = OrderedJson::array();
    std::vector<OrderedJson> removed; // one element per removal still to make
    for (const OrderedJson &e : base) {
        // Duplicates count: base [a, a] against ours [a] gives one removal of a; the count check
        // keeps base's second a from adding another.
        const std::ptrdiff_t gone = _count(base, e) - _count(ours, e);
        if (gone > 0 && std::count(removed.begin(), removed.end(), e) < gone) {
            removed.push_back(e);
        }
    }
    // Each removal strikes one matching entry of theirs. For example, base [a, b], ours [b, c] and
    // theirs [a, b, d] leave [b, d] here.
    for (const OrderedJson &e : theirs) {
        auto hit = std::find(removed.begin(), removed.end(), e);
        if (hit != removed.end()) {
            removed.erase(hit);
            continue;
        }
        out.push_back(e);
    }
    // Continuing the example, c is new in ours and absent from out, so the result is [b, d, c].
    for (const OrderedJson &e : ours) {
        const std::ptrdiff_t added = _count(ours, e) - _count(base, e);
        // Added here, and not already there as often as this copy holds it (both copies may add the same).
        if (added > 0 && _count(out, e) < _count(ours, e)) {
            out.push_back(e);
        }
    }
    return out;
}

// The merged value, or nothing for "no such key".
std::optional<OrderedJson> _merge(const OrderedJson *base, const OrderedJson *ours, const OrderedJson *theirs,
                                  const std::string &key);

OrderedJson _mergeObjects(const OrderedJson &base, const OrderedJson &ours, const OrderedJson &theirs)
{
    OrderedJson out = OrderedJson::object();
    const auto find = [](const OrderedJson &object, const std::string &k) -> const OrderedJson * {
        const auto it = object.find(k);
        return it == object.end() ? nullptr : &*it;
    };
    for (auto it = ours.begin(); it != ours.end(); ++it) {
        if (auto merged = _merge(find(base, it.key()), &it.value(), find(theirs, it.key()), it.key())) {
            out[it.key()] = std::move(*merged);
        }
    }
    // Keys only theirs holds: one base lacks was added by them and is kept; one base holds was
    // deleted by ours and is dropped.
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

std::optional<OrderedJson> _merge(const OrderedJson *base, const OrderedJson *ours, const OrderedJson *theirs,
                                  const std::string &key)
{
    const auto value = [](const OrderedJson *v) { return v ? std::optional<OrderedJson>(*v) : std::nullopt; };
    // Ours unchanged: theirs is taken, and a key theirs deleted gives nullopt, so it goes.
    if (_same(ours, base) || _same(ours, theirs)) {
        return value(theirs);
    }
    // A key ours deleted stays deleted, whatever theirs did to it.
    if (_same(theirs, base) || !ours || !theirs) {
        return value(ours);
    }
    const OrderedJson empty = ours->is_array() ? OrderedJson::array() : OrderedJson::object();
    // A base of another type gives no common ground, so it counts as empty.
    const OrderedJson &b = base && base->type() == ours->type() ? *base : empty;
    if (ours->is_object() && theirs->is_object()) {
        return _mergeObjects(b, *ours, *theirs);
    }
    if (ours->is_array() && theirs->is_array()) {
        if (_isListOfEntries(key)) {
            return _mergeEntries(b, *ours, *theirs);
        }
        // Position-by-position merge only when all three have the same length; otherwise ours is
        // taken whole.
        if (ours->size() == theirs->size() && ours->size() == b.size()) {
            OrderedJson out = OrderedJson::array();
            for (std::size_t i = 0; i < ours->size(); ++i) {
                // The empty key keeps entry lists nested in these arrays from being read as
                // "items" or "webItems".
                out.push_back(_merge(&b[i], &(*ours)[i], &(*theirs)[i], std::string()).value_or(OrderedJson()));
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
    const OrderedJson empty = OrderedJson::object();
    return _merge(base ? &*base : &empty, &ours, &*theirs, std::string()).value_or(ours);
}
