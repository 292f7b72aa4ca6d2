/*
 * Splits a host block longer than maxBlock into runs of at most maxBlock samples and keeps a fixed
 * table that maps an instance handle to its splitter. connected records the host's buffers as they
 * are connected. run moves the audio pointers forward for each run and swaps the event ports for
 * each run after the first. Afterwards it reconnects the host's own buffers, so the next call
 * starts from them. Events from later runs are shifted by their run's offset and appended to the
 * host's output sequence.
 */
#include "Lv2Blocks.h"

#include <algorithm>
#include <cstring>

#include <lv2/atom/util.h>

namespace marlock::lv2
{
namespace
{
struct Slot
{
    std::atomic<const void*> handle { nullptr };
    BlockSplitter* splitter = nullptr;
};

// A function-local static, built on first use and shared by every instance; a slot is free while
// its handle is null.
std::array<Slot, SplitterTable::capacity>& slots()
{
    static std::array<Slot, SplitterTable::capacity> table;
    return table;
}

// Its address differs from every real handle, so a slot holding it is claimed by add but not yet
// visible to find.
char reservedMark;
const void* const reserved = &reservedMark;
} // namespace

void SplitterTable::add (const void* handle, std::unique_ptr<BlockSplitter> splitter)
{
    for (auto& slot : slots())
    {
        const void* expected = nullptr;
        // Only one caller can swap null for the mark, so two adds never fill the same slot. When
        // no slot is free, the loop ends and the unique_ptr deletes the splitter.
        if (slot.handle.compare_exchange_strong (expected, reserved))
        {
            slot.splitter = splitter.release();
            // The release store publishes the splitter pointer before the handle, so a find that
            // sees the handle also sees its splitter.
            slot.handle.store (handle, std::memory_order_release);
            return;
        }
    }
}

void SplitterTable::remove (const void* handle)
{
    if (handle == nullptr)
        return;
    for (auto& slot : slots())
    {
        if (slot.handle.load (std::memory_order_acquire) == handle)
        {
            delete slot.splitter;
            slot.splitter = nullptr;
            // The slot is freed only after its splitter is deleted, so an add cannot claim it in
            // between.
            slot.handle.store (nullptr, std::memory_order_release);
            return;
        }
    }
}

BlockSplitter* SplitterTable::find (const void* handle)
{
    if (handle == nullptr)
        return nullptr;
    for (auto& slot : slots())
        if (slot.handle.load (std::memory_order_acquire) == handle)
            return slot.splitter;
    return nullptr;
}

// A floor of 1 keeps the offset loop moving, since offset += 0 would never end. Capping the port
// count keeps audio[] in bounds. The scratch area is 1024 words, 8192 bytes.
BlockSplitter::BlockSplitter (uint32_t maxBlockIn, uint32_t audioPortsIn, LV2_URID sequenceTypeIn)
    : maxBlock (std::max<uint32_t> (1, maxBlockIn)),
      audioPorts (std::min (audioPortsIn, maxAudioPorts)),
      sequenceType (sequenceTypeIn),
      scratch (8192 / sizeof (uint64_t))
{
}

void BlockSplitter::connected (uint32_t port, void* data)
{
    if (port < audioPorts)
        audio[port] = static_cast<float*> (data);
    else if (port == audioPorts)
        eventsIn = data;
    else if (port == audioPorts + 1)
        eventsOut = static_cast<LV2_Atom_Sequence*> (data);
}

void BlockSplitter::run (void* instance, uint32_t samples, Connect connect, Run run)
{
    if (samples <= maxBlock)
    {
        run (instance, samples);
        return;
    }

    // Read before the first run, because the host sets atom.size to the buffer's room and the
    // plug-in overwrites it with what it wrote.
    const uint32_t capacity = eventsOut != nullptr ? eventsOut->atom.size : 0;
    auto* scratchSeq = reinterpret_cast<LV2_Atom_Sequence*> (scratch.data());

    for (uint32_t offset = 0; offset < samples; offset += maxBlock)
    {
        for (uint32_t p = 0; p < audioPorts; ++p)
            if (audio[p] != nullptr)
                connect (instance, p, audio[p] + offset);

        if (offset > 0)
        {
            empty.atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), sequenceType };
            empty.body = { 0, 0 };
            connect (instance, audioPorts, &empty);
            *scratchSeq = {};
            // The room after the atom header: 8192 - 8 = 8184 bytes.
            scratchSeq->atom.size = (uint32_t) (scratch.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            connect (instance, audioPorts + 1, scratchSeq);
        }

        run (instance, std::min (maxBlock, samples - offset));

        if (offset > 0 && eventsOut != nullptr)
            appendScratch (*eventsOut, capacity, offset);
    }

    for (uint32_t p = 0; p < audioPorts; ++p)
        if (audio[p] != nullptr)
            connect (instance, p, audio[p]);
    connect (instance, audioPorts, eventsIn);
    connect (instance, audioPorts + 1, eventsOut);
}

void BlockSplitter::appendScratch (LV2_Atom_Sequence& out, uint32_t capacity, uint32_t offset) const
{
    const auto* from = reinterpret_cast<const LV2_Atom_Sequence*> (scratch.data());
    if (from->atom.type != sequenceType)
        return;

    if (out.atom.type != sequenceType)
    {
        // The first run wrote nothing: start the host's sequence here.
        if (capacity < sizeof (LV2_Atom_Sequence_Body))
            return;
        out.atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), sequenceType };
        out.body = from->body;
    }

    LV2_ATOM_SEQUENCE_FOREACH (from, ev)
    {
        // An event takes a 16-byte header plus its body, padded to 8 bytes: a body of 4 needs 20,
        // padded to 24.
        const uint32_t bytes = lv2_atom_pad_size ((uint32_t) sizeof (LV2_Atom_Event) + ev->body.size);
        const uint32_t end = lv2_atom_pad_size (out.atom.size);
        // Appending stops at the first event that does not fit, so later, smaller events are
        // dropped too.
        if (end + bytes > capacity)
            return;
        auto* dst = reinterpret_cast<uint8_t*> (&out.body) + end;
        std::memcpy (dst, ev, sizeof (LV2_Atom_Event) + ev->body.size);
        // The times restart at 0 in each run: with maxBlock 4096, frame 10 of the second run
        // becomes 4106.
        reinterpret_cast<LV2_Atom_Event*> (dst)->time.frames += offset;
        out.atom.size = end + bytes;
    }
}
} // namespace marlock::lv2
