#pragma once
// What a test host hands an LV2 plug-in: the instantiate features (URID map and unmap, the
// options, the block bound), atom port buffers, and patch messages written into them.
#include "Lv2UridMap.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace testing_support
{
// One instantiate option as a host lays it out, its value in a 64-bit slot of its own. A
// 32-bit atom:Int is followed by garbage in the slot: a reader must not look past the size.
struct Lv2Option
{
    const char* key;
    const char* type; // atom type URI
    uint32_t size;
    double value = 0.0;
    bool nullValue = false; // handed over with a null value pointer
};

// Block lengths as 32-bit atom:Int, as most hosts send them.
inline std::vector<Lv2Option> plainLv2Options (int maxBlock)
{
    return { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, 4, (double) maxBlock },
             { LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, 4, 1.0 },
             { LV2_BUF_SIZE__sequenceSize, LV2_ATOM__Int, 4, 8192.0 } };
}

// The features a host hands to instantiate; they live as long as this object.
class Lv2Features
{
public:
    struct Shape
    {
        std::vector<Lv2Option> options = plainLv2Options (512);
        bool giveOptions = true;
        bool bounded = true;
        bool giveMap = true;
        std::vector<LV2_Feature> extra = {}; // further features, after the map
    };

    Lv2Features() : Lv2Features (Shape {}) {}

    explicit Lv2Features (const Shape& shape)
    {
        mapData = { &urids, &UridMap::map };
        unmapData = { &urids, &UridMap::unmap };
        slots.resize (shape.options.size());
        for (size_t i = 0; i < shape.options.size(); ++i)
        {
            const auto& o = shape.options[i];
            const std::string type = o.type;
            if (type == LV2_ATOM__Float)
            {
                const float f = (float) o.value;
                std::memcpy (&slots[i], &f, sizeof (f));
            }
            else if (type == LV2_ATOM__Double)
                std::memcpy (&slots[i], &o.value, sizeof (double));
            else if (type == LV2_ATOM__Int && o.size != 8)
            {
                const int32_t v = (int32_t) o.value;
                slots[i] = 0xdeadbeef00000000ull;
                std::memcpy (&slots[i], &v, sizeof (v));
            }
            else // a 64-bit count: atom:Long, or atom:Int of size 8 kept in a size_t
                slots[i] = (uint64_t) (int64_t) o.value;
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids (o.key), o.size, urids (o.type),
                                 o.nullValue ? nullptr : &slots[i] });
        }
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        if (shape.giveMap)
            store.push_back ({ LV2_URID__map, &mapData });
        store.push_back ({ LV2_URID__unmap, &unmapData });
        store.insert (store.end(), shape.extra.begin(), shape.extra.end());
        if (shape.giveOptions)
            store.push_back ({ LV2_OPTIONS__options, options.data() });
        if (shape.bounded)
            store.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
        for (auto& f : store)
            list.push_back (&f);
        list.push_back (nullptr);
    }

    Lv2Features (const Lv2Features&) = delete;
    Lv2Features& operator= (const Lv2Features&) = delete;

    const LV2_Feature* const* get() const { return list.data(); }
    const LV2_Feature* find (const char* uri) const
    {
        for (auto& f : store)
            if (std::strcmp (f.URI, uri) == 0)
                return &f;
        return nullptr;
    }
    LV2_URID_Map* map() { return &mapData; }
    LV2_URID_Unmap* unmap() { return &unmapData; }
    const char* unmapUrid (LV2_URID urid) { return UridMap::unmap (&urids, urid); }

    UridMap urids;

private:
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
    std::vector<uint64_t> slots;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> store;
    std::vector<const LV2_Feature*> list;
};

// An atom port's buffer: an empty sequence on an input, room offered on an output.
class Lv2AtomBuffer
{
public:
    explicit Lv2AtomBuffer (size_t bytes = 8192) : words ((bytes + 7) / 8) {}

    void* data() { return words.data(); }
    size_t bytes() const { return words.size() * sizeof (uint64_t); }
    LV2_Atom& atom() { return *reinterpret_cast<LV2_Atom*> (words.data()); }
    const LV2_Atom_Sequence& sequence() const { return *reinterpret_cast<const LV2_Atom_Sequence*> (words.data()); }

    // An empty sequence, as the host leaves an input between messages.
    void clear (UridMap& urids)
    {
        auto& seq = *reinterpret_cast<LV2_Atom_Sequence*> (words.data());
        seq.atom.type = urids (LV2_ATOM__Sequence);
        seq.atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq.body.unit = 0;
        seq.body.pad = 0;
    }

    // A Chunk telling the plug-in the room it has for its output: `room` bytes with the
    // header, at most the whole buffer.
    void offer (UridMap& urids, size_t room = SIZE_MAX)
    {
        room = room < bytes() ? room : bytes();
        atom().type = urids (LV2_ATOM__Chunk);
        atom().size = (uint32_t) (room > sizeof (LV2_Atom) ? room - sizeof (LV2_Atom) : 0);
    }

private:
    std::vector<uint64_t> words;
};

// Patch messages a host sends, written as one sequence into an input buffer.
class Lv2PatchWriter
{
public:
    Lv2PatchWriter (Lv2Features& host, Lv2AtomBuffer& buffer) : urids (host.urids)
    {
        lv2_atom_forge_init (&forge, host.map());
        lv2_atom_forge_set_buffer (&forge, static_cast<uint8_t*> (buffer.data()), buffer.bytes());
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    }
    ~Lv2PatchWriter() { lv2_atom_forge_pop (&forge, &sequence); }

    Lv2PatchWriter (const Lv2PatchWriter&) = delete;
    Lv2PatchWriter& operator= (const Lv2PatchWriter&) = delete;

    // patch:Set of a property to a float or an integer; patch:Get of one property or (null) all.
    void set (const std::string& property, float value, const std::string& subject = {})
    {
        message (LV2_PATCH__Set, property.c_str(), subject, [&] { lv2_atom_forge_float (&forge, value); });
    }
    void setInt (const std::string& property, int32_t value, const std::string& subject = {})
    {
        message (LV2_PATCH__Set, property.c_str(), subject, [&] { lv2_atom_forge_int (&forge, value); });
    }
    void get (const char* property, const std::string& subject = {})
    {
        message (LV2_PATCH__Get, property, subject, nullptr);
    }

private:
    template <typename WriteValue>
    void message (const char* otype, const char* property, const std::string& subject, WriteValue&& writeValue)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids (otype));
        if (! subject.empty())
        {
            lv2_atom_forge_key (&forge, urids (LV2_PATCH__subject));
            lv2_atom_forge_urid (&forge, urids (subject.c_str()));
        }
        if (property != nullptr)
        {
            lv2_atom_forge_key (&forge, urids (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids (property));
        }
        if constexpr (! std::is_same_v<std::decay_t<WriteValue>, std::nullptr_t>)
        {
            lv2_atom_forge_key (&forge, urids (LV2_PATCH__value));
            writeValue();
        }
        lv2_atom_forge_pop (&forge, &object);
    }

    UridMap& urids;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequence {};
};
} // namespace testing_support
