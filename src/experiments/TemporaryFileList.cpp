/*
 * Keeps file names in a fixed static table that needs no lock and no allocation, so a signal
 * handler can walk it. add() claims a slot, fills it and only then marks it ready; unlinkAll()
 * touches ready slots alone.
 */
#include "experiments/TemporaryFileList.h"

#include <atomic>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A run has at most a few result files at once.
constexpr int kSlots = 16;

struct Slot {
    std::atomic<bool> claimed{false};  // taken by an add(), perhaps not filled yet
    std::atomic<bool> ready{false};    // `path` is complete and may be unlinked
    int directory = -1;
    char name[NAME_MAX + 1];
};

Slot g_slots[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "the flags are read from a signal handler");

}  // namespace

int TemporaryFileList::add(int directory, const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length > NAME_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        // The exchange lets one thread win a free slot; a loser tries the next.
        if (!g_slots[i].claimed.compare_exchange_strong(expected, true))
            continue;
        g_slots[i].directory = directory;
        std::memcpy(g_slots[i].name, name, length + 1);
        // Pairs with the acquire in unlinkAll(): whoever sees the flag sees the whole name.
        g_slots[i].ready.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void TemporaryFileList::forget(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // Cleared before the claim, or another add() could refill a slot still marked ready.
    g_slots[slot].ready.store(false, std::memory_order_release);
    g_slots[slot].claimed.store(false, std::memory_order_release);
}

void TemporaryFileList::unlinkAll() noexcept
{
    for (Slot& slot : g_slots)
        if (slot.ready.load(std::memory_order_acquire))
            ::unlinkat(slot.directory, slot.name, 0);
}
