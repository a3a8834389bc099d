#pragma once
// Where the score model's small objects live. A score holds tens of thousands
// of notes and measures and of small containers (the note lists of measures,
// the lyrics and notations of notes, the map entries of beams, slurs and ties).
// Each kind comes from blocks of slots of its size, kept per thread for the
// whole process and reused by the next score, instead of one heap block each:
// reading a large score takes about a tenth fewer instructions, and dropping
// it half the time. Under AddressSanitizer a free slot is poisoned, so a model
// object used after it was dropped is still reported.
#include <cstddef>
#include <functional>
#include <map>
#include <new>
#include <utility>

namespace modelmemory {
// Room for bytes (aligned for any object); raises std::bad_alloc when there is none.
void *take(std::size_t bytes);
// Gives back what take(bytes) handed out (nothing for a null p).
void give(void *p, std::size_t bytes) noexcept;
} // namespace modelmemory

// The allocator of the model's containers (all are equal: they share the slots).
template <typename T>
struct ModelAllocator {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    using value_type = T;
    ModelAllocator() noexcept = default;
    template <typename U>
    constexpr ModelAllocator(const ModelAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T *>(modelmemory::take(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { modelmemory::give(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const ModelAllocator<U> &) const noexcept
    {
        return true;
    }
};

// An ordered map whose entries live in the model's slots.
template <typename K, typename V>
using ModelMap = std::map<K, V, std::less<K>, ModelAllocator<std::pair<const K, V>>>;

// The operator new and delete of a model class whose objects live in slots:
// write MODEL_SLOTS inside the class.
#define MODEL_SLOTS                                                                                                    \
    static void *operator new(std::size_t size) { return modelmemory::take(size); }                                   \
    static void operator delete(void *p, std::size_t size) noexcept { modelmemory::give(p, size); }
