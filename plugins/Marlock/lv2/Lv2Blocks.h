#pragma once
// Runs a host block longer than the framework is prepared for as several shorter runs.
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlock::lv2
{
// Ports in the framework's order: audio ports 0..audioPorts-1, then the event input and the
// event output. The first run of a split block takes the host's events; its later runs get
// an empty sequence and write into a scratch sequence whose events are appended, moved to
// their place in the block, to the host's output as far as the host's buffer holds them.
// Nothing here allocates after construction.
class BlockSplitter
{
public:
    using Connect = void (*) (void* instance, uint32_t port, void* data);
    using Run = void (*) (void* instance, uint32_t samples);

    BlockSplitter (uint32_t maxBlock, uint32_t audioPorts, LV2_URID sequenceType);

    // Remembers the host's buffer; the caller connects it to the plug-in as well.
    void connected (uint32_t port, void* data);

    void run (void* instance, uint32_t samples, Connect connect, Run run);

    static constexpr uint32_t maxAudioPorts = 8;

private:
    void appendScratch (LV2_Atom_Sequence& out, uint32_t capacity, uint32_t offset) const;

    uint32_t maxBlock, audioPorts;
    LV2_URID sequenceType;
    std::array<float*, maxAudioPorts> audio {};
    void* eventsIn = nullptr;
    LV2_Atom_Sequence* eventsOut = nullptr;
    LV2_Atom_Sequence empty {};
    std::vector<uint64_t> scratch;
};

// The splitter of each running instance, found by the framework's own instance handle (which
// the host also hands to the UI, so it cannot be wrapped). Lookups neither lock nor allocate;
// an instance beyond the table's room runs unsplit.
class SplitterTable
{
public:
    static constexpr size_t capacity = 256;

    // Host's instantiate and cleanup threads.
    static void add (const void* handle, std::unique_ptr<BlockSplitter> splitter);
    static void remove (const void* handle);

    // Any thread; null when the instance has none.
    static BlockSplitter* find (const void* handle);
};
} // namespace marlock::lv2
