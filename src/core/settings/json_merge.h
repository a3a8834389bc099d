#pragma once
// Two running copies of the program share one preferences store. Each keeps
// the document it read (the base); when it saves, its own changes since then
// are laid onto what the store holds now, so a change made by the other copy
// in the meantime survives instead of being written over.
#include <nlohmann/json.hpp>
#include <optional>

// The document that carries both this copy's changes (ours against base) and
// the other copy's (theirs against base). Where both changed the same value,
// ours wins; lists of scores ("items", "webItems") keep the entries either side
// added and lose those either side removed. No theirs gives ours; no base
// counts as an empty document. Never fails.
nlohmann::ordered_json mergeDocuments(const std::optional<nlohmann::ordered_json> &base,
                                      const nlohmann::ordered_json &ours,
                                      const std::optional<nlohmann::ordered_json> &theirs);
