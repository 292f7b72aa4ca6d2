// The framework's MIDI inputs and outputs as the ALSA sequencer names them. The machines that
// run the tests have no sequencer, so this program is its own: it defines the sequencer calls
// the framework makes to list and open ports (an executable's own definitions are the ones
// its code calls, ahead of libasound's), over one client whose ports have names beyond ASCII.
// ALSA's names are UTF-8: a device is listed and opened under the name the sequencer gives it,
// not under that name's bytes read as Latin-1.

#include <JuceHeader.h>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{
struct FakePort
{
    int id;
    const char* name;
    unsigned int caps;
};

constexpr int fakeClientId = 24;
constexpr unsigned int readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned int writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

// The one client's ports: a source the framework lists as an input, one that is both, and a
// destination it lists as an output.
const FakePort fakePorts[] = {
    { 0, "Clavier \xC3\xA9", readable },
    { 1, "Piano \xE9\x8D\xB5\xE7\x9B\xA4", readable | writable },
    { 2, "Sortie \xC3\xB6", writable },
};

struct FakeSequencer
{
    int opens = 0;
    int nextOwnPort = 0;
    std::vector<std::string> ownPortNames; // the ports the program made, as named to ALSA
} sequencer;

struct SystemInfo { int clients; };
struct ClientInfo { int client; int ports; };
struct PortInfo { int client; int port; char name[64]; unsigned int caps; };

template <typename T, typename Info> T* as (Info* info) { return reinterpret_cast<T*> (info); }
template <typename T, typename Info> const T* as (const Info* info) { return reinterpret_cast<const T*> (info); }
} // namespace

// The calls the framework's MIDI code makes (juce_linux_Midi.cpp), with ALSA's declarations.
extern "C"
{
int snd_seq_open (snd_seq_t** handle, const char*, int, int)
{
    ++sequencer.opens;
    *handle = reinterpret_cast<snd_seq_t*> (&sequencer);
    return 0;
}
int snd_seq_close (snd_seq_t*) { return 0; }
int snd_seq_nonblock (snd_seq_t*, int) { return 0; }
int snd_seq_set_client_name (snd_seq_t*, const char*) { return 0; }
int snd_seq_client_id (snd_seq_t*) { return 128; }

size_t snd_seq_system_info_sizeof() { return sizeof (SystemInfo); }
int snd_seq_system_info (snd_seq_t*, snd_seq_system_info_t* info)
{
    as<SystemInfo> (info)->clients = 1;
    return 0;
}
int snd_seq_system_info_get_cur_clients (const snd_seq_system_info_t* info) { return as<SystemInfo> (info)->clients; }

size_t snd_seq_client_info_sizeof() { return sizeof (ClientInfo); }
int snd_seq_query_next_client (snd_seq_t*, snd_seq_client_info_t* info)
{
    auto* c = as<ClientInfo> (info);
    if (c->client >= fakeClientId)
        return -ENOENT;
    c->client = fakeClientId;
    c->ports = (int) std::size (fakePorts);
    return 0;
}
int snd_seq_client_info_get_client (const snd_seq_client_info_t* info) { return as<ClientInfo> (info)->client; }
int snd_seq_client_info_get_num_ports (const snd_seq_client_info_t* info) { return as<ClientInfo> (info)->ports; }

size_t snd_seq_port_info_sizeof() { return sizeof (PortInfo); }
void snd_seq_port_info_set_client (snd_seq_port_info_t* info, int client) { as<PortInfo> (info)->client = client; }
void snd_seq_port_info_set_port (snd_seq_port_info_t* info, int port) { as<PortInfo> (info)->port = port; }
int snd_seq_query_next_port (snd_seq_t*, snd_seq_port_info_t* info)
{
    auto* p = as<PortInfo> (info);
    if (p->client != fakeClientId)
        return -ENOENT;
    for (const auto& port : fakePorts)
    {
        if (port.id > p->port)
        {
            p->port = port.id;
            p->caps = port.caps;
            std::strncpy (p->name, port.name, sizeof (p->name) - 1);
            return 0;
        }
    }
    return -ENOENT;
}
int snd_seq_port_info_get_port (const snd_seq_port_info_t* info) { return as<PortInfo> (info)->port; }
const char* snd_seq_port_info_get_name (const snd_seq_port_info_t* info) { return as<PortInfo> (info)->name; }
unsigned int snd_seq_port_info_get_capability (const snd_seq_port_info_t* info) { return as<PortInfo> (info)->caps; }

int snd_seq_create_simple_port (snd_seq_t*, const char* name, unsigned int, unsigned int)
{
    sequencer.ownPortNames.emplace_back (name);
    return sequencer.nextOwnPort++;
}
int snd_seq_delete_simple_port (snd_seq_t*, int) { return 0; }
int snd_seq_connect_from (snd_seq_t*, int, int, int) { return 0; }
int snd_seq_connect_to (snd_seq_t*, int, int, int) { return 0; }
}

namespace
{
struct Device
{
    const char* name; // UTF-8
    const char* identifier;
};

struct DirectionCase
{
    const char* label;
    bool input;
    std::vector<Device> expected;
};

const DirectionCase directions[] = {
    { "inputs", true, { { "Clavier \xC3\xA9", "24-0" }, { "Piano \xE9\x8D\xB5\xE7\x9B\xA4", "24-1" } } },
    { "outputs", false, { { "Piano \xE9\x8D\xB5\xE7\x9B\xA4", "24-1" }, { "Sortie \xC3\xB6", "24-2" } } },
};

void PrintTo (const DirectionCase& c, std::ostream* os) { *os << c.label; }

juce::Array<juce::MidiDeviceInfo> listed (bool input)
{
    return input ? juce::MidiInput::getAvailableDevices() : juce::MidiOutput::getAvailableDevices();
}

juce::String openedName (bool input, const juce::String& identifier)
{
    if (input)
    {
        struct Ignore : juce::MidiInputCallback
        {
            void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
        } ignore;
        auto device = juce::MidiInput::openDevice (identifier, &ignore);
        return device != nullptr ? device->getName() : juce::String();
    }
    auto device = juce::MidiOutput::openDevice (identifier);
    return device != nullptr ? device->getName() : juce::String();
}

class MidiPortNames : public ::testing::TestWithParam<DirectionCase> {};

TEST_P (MidiPortNames, AreListedAsTheSequencerNamesThem)
{
    const auto& c = GetParam();
    const int opensBefore = sequencer.opens;
    const auto devices = listed (c.input);
    ASSERT_GT (sequencer.opens, opensBefore) << "the framework did not reach this program's sequencer";

    ASSERT_EQ (devices.size(), (int) c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
    {
        EXPECT_EQ (devices[(int) i].name, juce::String::fromUTF8 (c.expected[i].name)) << i;
        EXPECT_EQ (devices[(int) i].identifier, juce::String (c.expected[i].identifier)) << i;
    }
}

// An opened device keeps that name, and the port the framework makes to connect to it is given
// the same UTF-8 bytes.
TEST_P (MidiPortNames, AreKeptByAnOpenedDevice)
{
    for (const auto& expected : GetParam().expected)
    {
        sequencer.ownPortNames.clear();
        EXPECT_EQ (openedName (GetParam().input, expected.identifier), juce::String::fromUTF8 (expected.name));
        ASSERT_EQ (sequencer.ownPortNames.size(), 1u);
        EXPECT_EQ (sequencer.ownPortNames[0], std::string (expected.name));
    }
}

INSTANTIATE_TEST_SUITE_P (Directions, MidiPortNames, ::testing::ValuesIn (directions),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace
