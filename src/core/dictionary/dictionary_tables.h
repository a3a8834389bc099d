#pragma once
// The tables behind Dictionary::text: one row per key, one text per language in
// the order of languages(). Split by the part of the program that shows them, so
// no table grows past a readable size; the dictionary joins them.
#include "core/dictionary/dictionary_keys.h"

#include <span>

struct TextRow {
    TextKey key;
    const char16_t *texts[5]; // English, Français, Deutsch, Norsk, Svensk
};

std::span<const TextRow> kitAndFileTexts();
std::span<const TextRow> noteSheetTexts();
std::span<const TextRow> pageTexts();
std::span<const TextRow> firstHourTexts();
// The practice journal, its progress panel and the plan.
std::span<const TextRow> progressTexts();
// The store's fetch under way and its folder listings that failed.
std::span<const TextRow> storeFetchTexts();
