// The impulse-response strip: the loaded IR's name, its messages and the LOAD key.
#include "editor/MarlockEditor.h"
#include "rk_common/UserFolders.h"

namespace
{
// The one loader error shown as it stands; any other error text is shown as CANNOT LOAD.
const char* const irErrorText = "IR ERROR";

// The name as the window can letter it: capitals, digits and % + - . with one space for each
// run of anything else (none at the start), at most 30 characters.
juce::String letterableName (const juce::String& name)
{
    // A gap is only marked once something has been kept and a space is only written before a kept
    // character, so leading junk is dropped and runs collapse: "my cab_v2.wav" gives "MY CAB
    // V2.WAV". Letters that uppercase to non-ASCII, such as é, count as junk.
    juce::String out;
    bool gap = false;
    const auto upper = name.toUpperCase();
    for (auto p = upper.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%' || c == '+' || c == '-' || c == '.';
        if (! kept)
        {
            gap = out.isNotEmpty();
            continue;
        }
        if (gap)
            out << ' ';
        gap = false;
        out << juce::String::charToString (c);
    }
    out = out.trim();
    // Cutting at 30 can end on a space, which the second trim removes; a name with nothing kept
    // shows as "IR".
    if (out.length() > 30)
        out = out.substring (0, 30).trim();
    return out.isEmpty() ? juce::String ("IR") : out;
}

juce::String loadDescription (const juce::String& name)
{
    return "Load an impulse response. Now: " + (name.isNotEmpty() ? name : juce::String ("none"));
}
} // namespace

MarlockEditor::IrStrip::IrStrip (MarlockEditor& owner) : editor (owner)
{
    setTitle ("IR");
    setDescription ("The impulse response loaded as the cab");
    setHelpText ("The impulse response the IR cab uses: its name, from the file. Choose IR under Cab to hear it.");
    loadKey.setHelpText ("Loads an impulse response (a WAV, AIFF or FLAC file, mono or stereo, any sample rate) as the "
                         "cab, in place of the cabinet, speaker and microphone, and chooses IR under Cab. It is kept "
                         "inside the session, so the file is not needed again. Up to one second is used, and its "
                         "level is matched to the 1x12.");
    // Hover, press and focus changes repaint the strip, since the key itself draws only its focus
    // ring.
    loadKey.onStateChange = [this] { repaint(); };
    loadKey.onClick = [this] { editor.chooseIrFile(); };
    addAndMakeVisible (loadKey);
}

// Pictured only in face mode with both the catalogue's strip picture and a layout rect with area;
// otherwise the strip is drawn in code.
bool MarlockEditor::irStripPictured() const
{
    return faceMode && skin.art ("irStrip") != nullptr && hasSize (rectOf ("irStrip"));
}

// The key's place scales with the component width: from the layout's irLoad rect taken relative to
// irStrip when pictured, else from fixed 692-wide coordinates. Width 346 gives s = 0.5 and {264,
// 3.5, 75, 18}, whose integer container is {264, 3, 75, 19}.
void MarlockEditor::IrStrip::resized()
{
    juce::Rectangle<float> key;
    if (editor.irStripPictured())
    {
        const auto strip = editor.rectOf ("irStrip");
        const float s = (float) getWidth() / strip.getWidth();
        key = editor.rectOf ("irLoad").translated (-strip.getX(), -strip.getY()) * s;
    }
    else
    {
        const float s = (float) getWidth() / irStripArea.getWidth();
        key = { 528.0f * s, 7.0f * s, 150.0f * s, 36.0f * s };
    }
    loadKey.setBounds (key.getSmallestIntegerContainer());
}

void MarlockEditor::IrStrip::paint (juce::Graphics& g)
{
    const auto& skin = editor.skin;
    const float p = skin.pixelScale (g);
    const auto& info = editor.irInfo;
    // Dimmed to 45% alpha when there is no name, message or error.
    const bool lit = info.name.isNotEmpty() || editor.irMessage.isNotEmpty() || info.error.isNotEmpty();
    const auto text = editor.irWindowText();
    const auto textColour = lit ? windowText : windowText.withAlpha (0.45f);
    const bool down = loadKey.isDown(), over = loadKey.isOver();

    // The window's text inside its glass, clipped to whole pixels.
    const auto letterWindow = [&] (juce::Rectangle<float> window, float inset, float s)
    {
        juce::Graphics::ScopedSaveState state (g);
        // The clip is the window less its inset, rounded out to whole pixels; the text sits 12 x 8
        // design pixels in.
        g.reduceClipRegion (window.reduced (inset).getSmallestIntegerContainer());
        mk::drawLettered (g, skin, text, window.reduced (12.0f * s, 8.0f * s), juce::Justification::centredLeft, p,
                          textColour);
    };

    if (editor.irStripPictured())
    {
        const auto strip = editor.rectOf ("irStrip");
        const float s = (float) getWidth() / strip.getWidth();
        if (auto* picture = skin.art ("irStrip"))
            picture->draw (g, getLocalBounds().toFloat(), p, juce::RectanglePlacement::stretchToFit);
        letterWindow (editor.rectOf ("irName").translated (-strip.getX(), -strip.getY()) * s, 3.0f * s, s);
        // The picture has no key states, so a press darkens and a hover lightens the LOAD area
        // over it.
        if (down || over)
        {
            g.setColour (down ? juce::Colours::black.withAlpha (0.28f) : juce::Colours::white.withAlpha (0.08f));
            g.fillRoundedRectangle ((editor.rectOf ("irLoad").translated (-strip.getX(), -strip.getY()) * s).reduced (2.0f * s),
                                    5.0f * s);
        }
        return;
    }

    // Drawn in code: sizes are those of a 692-wide strip, scaled with the width.
    const float s = (float) getWidth() / irStripArea.getWidth();
    const auto plate = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (stripFill);
    g.fillRoundedRectangle (plate, 6.0f * s);
    g.setColour (plateInk);
    g.drawRoundedRectangle (plate, 6.0f * s, 2.0f * s);

    g.setColour (plateInk.withAlpha (0.8f));
    // Two screw heads of 7 design pixels, centred at x 10 and 682 and y 25.
    for (const float x : { 10.0f, 682.0f })
        g.fillEllipse ((x - 3.5f) * s, 21.5f * s, 7.0f * s, 7.0f * s);

    mk::drawLettered (g, skin, "IR", { 16.0f * s, 12.0f * s, 40.0f * s, 26.0f * s }, juce::Justification::centred, p, plateInk);

    const juce::Rectangle<float> window (62.0f * s, 7.0f * s, 452.0f * s, 36.0f * s);
    g.setColour (windowFill);
    g.fillRoundedRectangle (window, 4.0f * s);
    g.setColour (plateInk);
    g.drawRoundedRectangle (window, 4.0f * s, 1.5f * s);
    letterWindow (window, 4.0f * s, s);

    // A press lowers the button 1 design pixel, and the LOAD lettering follows the button's y.
    const juce::Rectangle<float> button (528.0f * s, (7.0f + (down ? 1.0f : 0.0f)) * s, 150.0f * s, 36.0f * s);
    g.setColour (down ? loadFill.darker (0.3f) : over ? loadFill.brighter (0.15f) : loadFill);
    g.fillRoundedRectangle (button, 5.0f * s);
    g.setColour (plateInk);
    g.drawRoundedRectangle (button, 5.0f * s, 2.0f * s);
    mk::drawLettered (g, skin, "LOAD", { 538.0f * s, button.getY() + 8.0f * s, 130.0f * s, 20.0f * s },
                      juce::Justification::centred, p, ink);
}

// Order of precedence: a message still within its time, the lettered name, the error, then NO IR.
juce::String MarlockEditor::irWindowText() const
{
    if (irMessage.isNotEmpty() && faceNow() < irMessageUntil)
        return irMessage;
    if (irInfo.name.isNotEmpty())
        return letterableName (irInfo.name);
    if (irInfo.error.isNotEmpty())
        return irInfo.error == irErrorText ? irErrorText : "CANNOT LOAD";
    return "NO IR";
}

// Reads the processor's IR state; cabLook follows the IR's speaker count. A message is set only
// for an error other than the last one seen, so a repeated error shows once, or for a truncated IR
// under a new name; errors show 2.5 s, the cut notice 1.5 s.
void MarlockEditor::irChanged()
{
    const auto previousName = irInfo.name;
    const int previousLook = cabLook;
    irInfo = processor.getIrInfo();
    cabLook = irInfo.speakers;
    const double now = faceNow();

    if (irInfo.error.isNotEmpty() && irInfo.error != lastIrError)
    {
        irMessage = irInfo.error == irErrorText ? irErrorText : "CANNOT LOAD";
        irMessageUntil = now + 2500.0;
    }
    else if (irInfo.truncated && irInfo.name.isNotEmpty() && irInfo.name != previousName)
    {
        irMessage = "CUT TO 1 S";
        irMessageUntil = now + 1500.0;
    }
    lastIrError = irInfo.error;

    // The timer ticks every 250 ms until irMessageTick sees the time is up.
    if (irMessage.isNotEmpty())
        irMessageTimer.startTimer (250);

    // A newly loaded IR is heard at once: the cab becomes IR, once per load.
    if (processor.irJustLoaded.exchange (false) && cabRow.attachment != nullptr && cabRow.selected != 5)
        cabRow.attachment->setValueAsCompleteGesture (5.0f);

    if (irPanel != nullptr)
        irPanel->loadKey.setDescription (loadDescription (irInfo.name));

    // Before construction is complete only the state is updated. Afterwards a changed look while
    // the IR cab is chosen needs a new layout in face mode and a slide when the Amp view is down.
    if (constructed)
    {
        if (cabRow.selected == 5 && cabLook != previousLook)
        {
            if (ampDown)
                startSlide();
            if (faceMode)
                layoutFace();
        }
        repaint();
    }
}

void MarlockEditor::chooseIrFile()
{
    // The folder of the last IR chosen, for every editor of the process; not saved.
    static juce::File lastFolder;
    // A start that is not a folder would be typed in as the file's name: without a documents
    // folder the chooser starts at home.
    const auto documents = rk::userDocumentsFolder();
    const auto start = lastFolder.isDirectory() ? lastFolder
                     : documents.isDirectory()  ? documents
                                                : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The chooser is asynchronous and the editor may be deleted while it is open; the SafePointer
    // makes the callback do nothing then.
    const auto chosen = [safe = juce::Component::SafePointer<MarlockEditor> (this)] (const juce::File& file)
    {
        if (safe == nullptr)
            return;
        // The chooser's window took the keyboard; it comes back here however the chooser closed.
        safe->setWantsKeyboardFocus (true);
        safe->grabKeyboardFocus();
        // Only a cancel (no file) is silent. A file picked and then removed or renamed before
        // it is read goes to the loader as any file does, which says that it cannot be loaded.
        if (file == juce::File())
            return;
        // The folder is remembered only when a file was chosen, before the load is attempted.
        lastFolder = file.getParentDirectory();
        safe->processor.loadIrFile (file);
    };

    // The test hook answers at once; the chooser is reset so no earlier one stays open.
    if (irFileChoice)
    {
        irChooser.reset();
        chosen (irFileChoice (start));
        return;
    }

    // irChooser owns the chooser while its window is open; the callback holds its own copy of
    // chosen.
    irChooser = std::make_unique<juce::FileChooser> ("Load an impulse response (WAV, AIFF or FLAC)", start,
                                                     "*.wav;*.wave;*.aif;*.aiff;*.flac", true, false, nullptr);
    irChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                            [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
}

// Each tick repaints the strip; the tick after expiry clears the message and stops, so that last
// repaint shows the name again.
void MarlockEditor::irMessageTick()
{
    if (faceNow() >= irMessageUntil)
    {
        irMessage.clear();
        irMessageTimer.stopTimer();
    }
    if (irPanel != nullptr)
        irPanel->repaint();
}
