#include "core/model/model_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MODEL_MEMORY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MODEL_MEMORY_ASAN 1
#endif
#if defined(MODEL_MEMORY_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Marks memory no object may touch (a free slot, a block not handed out yet),
// and gives it back for use. Without AddressSanitizer both do nothing.
void poison([[maybe_unused]] void *p, [[maybe_unused]] std::size_t bytes)
{
#if defined(MODEL_MEMORY_ASAN)
    __asan_poison_memory_region(p, bytes);
#endif
}

void unpoison([[maybe_unused]] void *p, [[maybe_unused]] std::size_t bytes)
{
#if defined(MODEL_MEMORY_ASAN)
    __asan_unpoison_memory_region(p, bytes);
#endif
}

constexpr std::size_t slotAlign = alignof(std::max_align_t);
// Slot sizes go up in steps of the alignment, so each kind of model object
// (a note, a measure) has slots of exactly its size. Larger requests go to the heap.
constexpr std::size_t largestSlot = 512;
constexpr std::size_t sizeClasses = largestSlot / slotAlign;

// Blocks of slots of one size. Slots freed are listed per thread and used
// again first, oldest first: a score drops its objects in about the order it
// made them, so the next score gets them back in that order, mostly by rising
// address, and each slot is fetched while the one before it is being filled
// (taken newest first, every slot of a large score was a wait on memory).
// The blocks are never handed back, so a slot freed on another thread than
// the one that made it stays valid memory, and a later score reuses what an
// earlier one needed.
template <std::size_t SlotSize>
class Slots {
public:
    static void *take()
    {
        if (FreeSlot *slot = freeHead) {
            unpoison(slot, SlotSize);
            freeHead = slot->next;
            if (!freeHead) {
                freeTail = nullptr;
            } else {
                // The next one taken is written soon: have it on its way.
                __builtin_prefetch(freeHead, 1);
            }
            return slot;
        }
        if (blockNext == blockEnd) {
            blockNext = newBlock();
            blockEnd = blockNext + SlotSize * slotsPerBlock;
        }
        void *p = blockNext;
        blockNext += SlotSize;
        unpoison(p, SlotSize);
        return p;
    }

    static void give(void *p) noexcept
    {
        auto *slot = static_cast<FreeSlot *>(p);
        slot->next = nullptr;
        if (freeTail) {
            unpoison(freeTail, sizeof(FreeSlot));
            freeTail->next = slot;
            poison(freeTail, SlotSize);
        } else {
            freeHead = slot;
        }
        freeTail = slot;
        poison(slot, SlotSize);
    }

private:
    struct FreeSlot {
        FreeSlot *next;
    };
    static_assert(SlotSize >= sizeof(FreeSlot) && SlotSize % slotAlign == 0);
    static constexpr std::size_t slotsPerBlock = std::max<std::size_t>(16, 65536 / SlotSize);
    static inline thread_local FreeSlot *freeHead = nullptr;
    static inline thread_local FreeSlot *freeTail = nullptr;
    static inline thread_local std::byte *blockNext = nullptr;
    static inline thread_local std::byte *blockEnd = nullptr;

    static std::byte *newBlock()
    {
        static std::mutex mutex;
        // Kept for the whole process on purpose: a score held in a static may
        // drop its objects after every other static has gone.
        static auto *blocks = new std::vector<std::byte *>();
        auto *block = static_cast<std::byte *>(::operator new(SlotSize * slotsPerBlock, std::align_val_t(slotAlign)));
        poison(block, SlotSize * slotsPerBlock);
        std::lock_guard<std::mutex> lock(mutex);
        blocks->push_back(block);
        return block;
    }
};

struct SizeClass {
    void *(*take)();
    void (*give)(void *) noexcept;
};

template <std::size_t... I>
constexpr std::array<SizeClass, sizeof...(I)> makeSizeClasses(std::index_sequence<I...>)
{
    return {SizeClass{&Slots<(I + 1) * slotAlign>::take, &Slots<(I + 1) * slotAlign>::give}...};
}

// Entry i serves sizes up to (i + 1) times the alignment.
constexpr std::array<SizeClass, sizeClasses> sizeClassTable = makeSizeClasses(std::make_index_sequence<sizeClasses>{});

std::size_t classOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / slotAlign; }

} // namespace

void *modelmemory::take(std::size_t bytes)
{
    if (bytes > largestSlot) {
        return ::operator new(bytes);
    }
    return sizeClassTable[classOf(bytes)].take();
}

void modelmemory::give(void *p, std::size_t bytes) noexcept
{
    if (!p) {
        return;
    }
    if (bytes > largestSlot) {
        ::operator delete(p);
        return;
    }
    sizeClassTable[classOf(bytes)].give(p);
}
