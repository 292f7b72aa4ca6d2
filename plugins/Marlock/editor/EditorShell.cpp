// The editor's shell: construction, the face decision, pages and their keys, resizing,
// painting of the code-drawn face's frame, and teardown.
#include "editor/MarlockEditor.h"
#include "RKArt.h"
#include "state/StoredValues.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "browser/PresetBrowser.h"

namespace
{
// Indexed by page number: 0 Stage, 1 Pedals, 2 Amp, 3 Rack. The Stage hotspots and showPage use
// the same numbering.
const char* const pageTitles[4] = { "Stage", "Pedals", "Amp", "Rack" };

// Help text for each tab, in the same page order; buildFace appends the Escape hint to each entry.
const char* const pageHelp[4] = {
    "Shows the Stage: the nibbet playing, his pedalboard at his feet, the amp behind him and the rack in the wing. "
    "Click the amp, the pedalboard or the rack to open it.",
    "Shows the pedalboard: the Fuzz, the Chorus and the Compressor. Drag a pedal by its body to change their order.",
    "Shows the amp: the head on its cabinet, and below it the speakers and the microphone.",
    "Shows the rack: the Reverb and the Delay in the amp's effects loop.",
};

// The nine pictures without which there is no pictorial face, in the order they are asked for.
const char* const facePictures[9] = { "stagePlate", "pedalsBoard", "ampGround", "ampHead", "rackPlate",
                                      "tabStage",   "tabPedals",   "tabAmp",    "tabRack" };

// Records the last shown page in the processor's value tree, so it outlives the editor. showPage
// writes it; decodeFirstPageAhead and buildFace read it back, clamped to 0..3.
const juce::Identifier editorPageId { "editorPage" };
const juce::Identifier editorAmpDownId { "editorAmpDown" };
// Read once in buildBrowser to pick the browser's width, and rewritten whenever the browser
// reports a width change.
const juce::Identifier editorBrowserWideId { "editorBrowserWide" };

// Bundles the embedded resource list, its size and its lookup function into the art source the
// one-argument constructor passes on.
rk::ArtSource productArt()
{
    return { RKArt::namedResourceList, RKArt::namedResourceListSize, RKArt::getNamedResource };
}

// The fallback is used whenever the stored var yields no integer, for example when the property
// was never set.
int storedInt (const juce::var& v, int fallback)
{
    return mk::storedInt (v).value_or (fallback);
}

bool storedBool (const juce::var& v, bool fallback)
{
    return mk::storedBool (v).value_or (fallback);
}

// Stops at the first missing picture. Since the result decides faceMode, one missing picture sends
// the whole editor to the code-drawn layout.
bool hasFacePictures (const rk::Skin& skin)
{
    for (auto* name : facePictures)
        if (skin.art (name) == nullptr)
            return false;
    return true;
}

// Returns -1 when no parameter has that id; addOrderGrip then leaves the grip untagged.
int parameterIndex (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* p = state.getParameter (id);
    return p != nullptr ? p->getParameterIndex() : -1;
}
} // namespace

//==============================================================================
void MarlockEditor::Animator::timerCallback()
{
    // A tick with no handler set does nothing.
    if (onTick)
        onTick();
}

// Forwards the processor's change broadcasts; the constructor points onChange at irChanged.
void MarlockEditor::IrWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (onChange)
        onChange();
}

//==============================================================================
MarlockEditor::MarlockEditor (MarlockProcessor& p) : MarlockEditor (p, productArt()) {}

// The row and switch callbacks below check constructed, so anything they receive before the end of
// this constructor is ignored. The flag is set only after the face, the timers and the IR listener
// exist.
MarlockEditor::MarlockEditor (MarlockProcessor& p, const rk::ArtSource& art)
    : rk::EditorBase (p, art, canvasWidth, canvasHeight),
      processor (p),
      firstPageAhead (decodeFirstPageAhead()),
      inputKnob (p.apvts, "input", "Input"),
      cleanVolumeKnob (p.apvts, "cleanVolume", "Clean Volume"),
      gainKnob (p.apvts, "gain", "Gain"),
      driveVolumeKnob (p.apvts, "driveVolume", "Drive Volume"),
      bassKnob (p.apvts, "bass", "Bass"),
      midKnob (p.apvts, "mid", "Mid"),
      trebleKnob (p.apvts, "treble", "Treble"),
      presenceKnob (p.apvts, "presence", "Presence"),
      masterKnob (p.apvts, "master", "Master"),
      outputKnob (p.apvts, "output", "Output"),
      driveGroup (p.apvts, "drive", "Drive"),
      cabGroup (p.apvts, "cab", "Cab"),
      speakerGroup (p.apvts, "speaker", "Speaker"),
      micGroup (p.apvts, "micType", "Mic"),
      driveLabel ({}, "Drive"),
      cabLabel ({}, "Cab"),
      speakerLabel ({}, "Speaker"),
      micLabel ({}, "Mic"),
      compGroup (p.apvts, "compOn", "Comp"),
      chorusGroup (p.apvts, "chorusOn", "Chorus"),
      fuzzGroup (p.apvts, "fuzzOn", "Fuzz"),
      reverbGroup (p.apvts, "reverbOn", "Reverb"),
      delayGroup (p.apvts, "delayOn", "Delay"),
      loopOrderGroup (p.apvts, "loopOrder", "Loop order"),
      sustainKnob (p.apvts, "compSustain", "Sustain"),
      releaseKnob (p.apvts, "compRelease", "Release"),
      leverKnob (p.apvts, "chorusSpeed", "Speed"),
      fuzzKnob (p.apvts, "fuzz", "Fuzz"),
      fuzzVolumeKnob (p.apvts, "fuzzVolume", "Volume"),
      decayKnob (p.apvts, "reverbDecay", "Decay"),
      reverbMixKnob (p.apvts, "reverbMix", "Mix"),
      timeKnob (p.apvts, "delayTime", "Time"),
      repeatsKnob (p.apvts, "delayRepeats", "Repeats"),
      delayMixKnob (p.apvts, "delayMix", "Mix"),
      rackInputKnob (p.apvts, "rackInput", "Rack input"),
      rackOutputKnob (p.apvts, "rackOutput", "Rack output"),
      compLabel ({}, "Comp"),
      chorusLabel ({}, "Chorus"),
      fuzzLabel ({}, "Fuzz"),
      reverbLabel ({}, "Reverb"),
      delayLabel ({}, "Delay"),
      loopOrderLabel ({}, "Loop order"),
      cabRow (p.apvts, "cab", "Cab", [this] { if (constructed) cabChanged(); }),
      speakerRow (p.apvts, "speaker", "Speaker", [this] { if (constructed) repaint(); }),
      micRow (p.apvts, "micType", "Mic",
              [this]
              {
                  // In face mode the mic grip must move to match the new mic type before the
                  // repaint.
                  if (! constructed)
                      return;
                  if (faceMode)
                      placeMicGrip();
                  repaint();
              }),
      driveSwitch (p.apvts, "drive", "Drive", [this] { if (constructed) repaint(); }),
      fuzzSwitch (p.apvts, "fuzzOn", "Fuzz", [this] { if (constructed) repaint(); }),
      chorusSwitch (p.apvts, "chorusOn", "Chorus", [this] { if (constructed) repaint(); }),
      compSwitch (p.apvts, "compOn", "Comp", [this] { if (constructed) repaint(); }),
      reverbSwitch (p.apvts, "reverbOn", "Reverb", [this] { if (constructed) repaint(); }),
      delaySwitch (p.apvts, "delayOn", "Delay", [this] { if (constructed) repaint(); }),
      rackSwitch (p.apvts, "rackOn", "Rack", [this] { if (constructed) repaint(); }),
      powerSwitch (p.apvts, "ampPower", "Power", [this] { if (constructed) repaint(); })
{
    // The grips of the two rack units and of the three pedals (by pedal code).
    unitGrips.add (new UnitGrip ("Reverb unit"));
    // Reverb is unit 0 and Delay is unit 1; buildFace passes these indices to beginUnitDrag and
    // unitKey, so the order of the adds fixes which grip is which unit.
    unitGrips.add (new UnitGrip ("Delay unit"));
    pedalGrips.add (new UnitGrip ("Plimm pedal"));
    pedalGrips.add (new UnitGrip ("Teffle pedal"));
    pedalGrips.add (new UnitGrip ("Fritch pedal"));

    giveControlTexts();

    // The face decision is made once, here; everything after it branches on faceMode.
    faceMode = hasFacePictures (skin);

    // Controls start hidden. Face layout then shows what each page needs, and the code-drawn
    // branch below shows them all at once.
    for (auto* knob : allKnobs())
        addChildComponent (*knob);
    for (auto* group : allGroups())
        addChildComponent (*group);
    for (auto* label : allLabels())
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, rk::colours::textDim);
        // Labels let clicks through to the controls beneath them.
        label->setInterceptsMouseClicks (false, false);
        addChildComponent (*label);
    }

    irPanel = std::make_unique<IrStrip> (*this);
    addChildComponent (*irPanel);

    // A snapshot of the processor's IR state. cabLook feeds cabName's choice of cabinet look when
    // the IR cabinet is selected.
    irInfo = processor.getIrInfo();
    cabLook = irInfo.speakers;
    lastIrError = irInfo.error;

    // Keys belong only to the pictorial face, so the code-drawn branch shows every other child and
    // leaves Keys hidden.
    if (faceMode)
        buildFace();
    else
        for (auto* child : getChildren())
            if (dynamic_cast<Key*> (child) == nullptr)
                child->setVisible (true);

    slideTimer.onTick = [this] { tick(); };
    nibbetTimer.onTick = [this] { nibbetTick(); };
    meterTimer.onTick = [this] { readRackMeter(); };

    // The preset browser exists only on the face, and only when the skin has its tab picture.
    if (faceMode && skin.art ("presetsTab") != nullptr)
        buildBrowser();

    tunerOverlay = std::make_unique<TunerOverlay> (*this);
    addChildComponent (*tunerOverlay);

    tunerButton = std::make_unique<TunerIcon> (*this);
    tunerButton->setTitle ("Tuner");
    tunerButton->setDescription ("Tuner: a chromatic guitar tuner, opens over this page");
    tunerButton->setHelpText ("Opens a big chromatic guitar tuner over this page. It shows the note you play and how "
                              "many cents flat or sharp it is. Click it again, press Escape, or click outside the "
                              "tuner to close.");
    // A click does not flip the toggle by itself; onClick decides between opening and closing from
    // isTunerOpen.
    tunerButton->setClickingTogglesState (false);
    tunerButton->setToggleable (true);
    tunerButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Clicking leaves keyboard focus where it is, but the button can still be reached with the
    // keyboard.
    tunerButton->setMouseClickGrabsKeyboardFocus (false);
    tunerButton->setWantsKeyboardFocus (true);
    tunerButton->onClick = [this]
    {
        if (isTunerOpen())
            closeTuner();
        else
            openTuner();
    };
    addAndMakeVisible (*tunerButton);

    // Each tick reads the processor's atomic tunerOpen flag. Once the flag is cleared, the next
    // tick closes the overlay from the message thread.
    tunerTimer.onTick = [this]
    {
        if (processor.tunerOpen.load())
            tunerTick();
        else
            closeTuner();
    };
    teffleTimer.onTick = [this] { tickTeffle(); };

    setUpTeffle();

    // An empty IR name is shown as "none".
    irPanel->loadKey.setDescription ("Load an impulse response. Now: "
                                     + (irInfo.name.isNotEmpty() ? irInfo.name : juce::String ("none")));

    irWatch.onChange = [this] { irChanged(); };
    // The destructor removes this listener, so the processor never calls into a destroyed editor.
    processor.addChangeListener (&irWatch);

    irMessageTimer.onTick = [this] { irMessageTick(); };

    // Everything below may repaint or lay out. setDefaultSize comes last because resizing reaches
    // layoutContent, which needs faceMode and the built controls.
    constructed = true;

    updateIrKeys();
    updateNibbetTimer();
    setDefaultSize();
}

// Returns false without a picture store or without the face pictures. Otherwise it prefetches only
// the stored page's backdrop, scaled for the primary display. A stored 7 clamps to 3 and fetches
// "rackPlate"; a missing property fetches "stagePlate". A missing display or a non-positive scale
// counts as 1.
bool MarlockEditor::decodeFirstPageAhead()
{
    if (skin.store == nullptr || ! hasFacePictures (skin))
        return false;
    // Each page's first and largest picture, the one its first paint would wait for.
    static const char* const backdrops[4] = { "stagePlate", "pedalsBoard", "ampGround", "rackPlate" };
    const int first = juce::jlimit (0, 3, storedInt (processor.apvts.state.getProperty (editorPageId), 0));
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const float displayScale = display != nullptr && display->scale > 0.0 ? (float) display->scale : 1.0f;
    skin.store->prefetch ({ backdrops[first] }, openingScale (canvasWidth, canvasHeight) * displayScale);
    return true;
}

// Face parts that depend on the manifest are gated by hasRect, so a layout without them keeps the
// default look. The stored page and amp view are restored last, after every key and grip exists.
void MarlockEditor::buildFace()
{
    for (auto* knob : { &cleanVolumeKnob, &gainKnob, &driveVolumeKnob, &bassKnob, &midKnob, &trebleKnob,
                        &presenceKnob, &masterKnob })
    {
        knob->setSkin (&skin, "ampKnob");
        knob->setNameVisible (false);
    }
    for (auto* knob : { &inputKnob, &outputKnob })
    {
        knob->setSkin (&skin, "ampKnobBand");
        knob->setNameVisible (false);
    }

    const auto& layout = skin.manifest;
    if (layout.hasRect ("pedalsFuzzFuzz"))
    {
        // Pedal knobs hide both their name and their value window, leaving only the pedal art.
        const std::pair<rk::Knob*, const char*> pedalKnobs[] = { { &fuzzKnob, "pedalsKnobFuzz" },
                                                                 { &fuzzVolumeKnob, "pedalsKnobFuzzVolume" },
                                                                 { &sustainKnob, "pedalsKnobSustain" },
                                                                 { &releaseKnob, "pedalsKnobRelease" } };
        for (auto& [knob, art] : pedalKnobs)
        {
            knob->setSkin (&skin, art);
            knob->setNameVisible (false);
            knob->setValueWindowEnabled (false);
        }
    }

    if (layout.hasRect ("pedalsChorusLeverPivot"))
    {
        leverKnob.setSkin (&skin, "pedalsChorusLever");
        leverKnob.setNameVisible (false);
        leverKnob.setValueWindowEnabled (false);
        // The lever slider uses blankLook and is hit-tested through onLever. The destructor clears
        // this look before the editor goes away.
        leverKnob.slider.setLookAndFeel (&blankLook);
        leverKnob.slider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        leverKnob.hitFn = [this] (juce::Point<float> point) { return onLever (point); };
        if (auto* speed = processor.apvts.getParameter ("chorusSpeed"))
            leverAttachment = std::make_unique<juce::ParameterAttachment> (*speed, [this] (float) { speedChanged(); });
    }

    // Position and distance both funnel to micPlaced. A missing parameter leaves its attachment
    // null, which the destructor checks.
    if (auto* position = processor.apvts.getParameter ("micPosition"))
        micPositionAttachment = std::make_unique<juce::ParameterAttachment> (*position, [this] (float) { micPlaced(); });
    if (auto* distance = processor.apvts.getParameter ("micDistance"))
        micDistanceAttachment = std::make_unique<juce::ParameterAttachment> (*distance, [this] (float) { micPlaced(); });

    micGrip.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    micGrip.setWantsKeyboardFocus (true);
    micGrip.hitFn = [this] (juce::Point<float> point) { return onMic (point); };
    micGrip.onDown = [this] { beginMicDrag(); };
    micGrip.onDrag = [this] (juce::Point<float> offset) { dragMicBy (offset.x, offset.y); };
    micGrip.onUp = [this] { endMicDrag(); };
    micGrip.onStateChange = [this] { repaint(); };
    micGrip.onKey = [this] (const juce::KeyPress& key) { return micKey (key); };
    addChildComponent (micGrip);
    // Sent to the back so other children take the click wherever they overlap the grip.
    micGrip.toBack();

    if (layout.hasRect ("rackReverbDecay"))
    {
        const std::pair<rk::Knob*, const char*> rackKnobs[] = { { &decayKnob, "rackKnobReverbDecay" },
                                                                { &reverbMixKnob, "rackKnobReverbMix" },
                                                                { &timeKnob, "rackKnobDelayTime" },
                                                                { &repeatsKnob, "rackKnobDelayRepeats" },
                                                                { &delayMixKnob, "rackKnobDelayMix" } };
        for (auto& [knob, art] : rackKnobs)
        {
            knob->setSkin (&skin, art);
            knob->setNameVisible (false);
        }
    }
    if (layout.hasRect ("rackPowerOn"))
    {
        rackInputKnob.setSkin (&skin, "rackKnobInput");
        rackInputKnob.setNameVisible (false);
        rackOutputKnob.setSkin (&skin, "rackKnobOutput");
        rackOutputKnob.setNameVisible (false);
    }

    loopOrderLabel.setText ("Loop order", juce::dontSendNotification);
    loopOrderLabel.setColour (juce::Label::textColourId, rk::colours::text);

    giveKeyTexts();

    for (auto* row : { &cabRow, &speakerRow, &micRow })
        for (auto* key : row->keys)
        {
            // Every key's state change repaints the whole editor.
            key->onStateChange = [this] { repaint(); };
            addChildComponent (*key);
        }
    for (auto* key : allSwitches())
    {
        key->onStateChange = [this] { repaint(); };
        addChildComponent (*key);
    }

    for (int i = 0; i < 4; ++i)
    {
        auto* tab = pageTabs.add (new Key (pageTitles[i]));
        tab->setDescription ("Page: " + juce::String (pageTitles[i]) + ", " + juce::String (i + 1) + " of 4");
        tab->setHelpText (juce::String (pageHelp[i]) + " Escape returns to the Stage.");
        tab->setClickingTogglesState (true);
        tab->setRadioGroupId (pageTabGroup, juce::dontSendNotification);
        tab->onClick = [this, i] { showPage (i); };
        // Left and right arrows cycle through the tabs and move focus with the page: from tab 0,
        // left gives (0+3)%4 = 3 (Rack), and from tab 3, right gives 0. Other keys return false so
        // they pass on.
        tab->onKey = [this, i] (const juce::KeyPress& key)
        {
            const int code = key.getKeyCode();
            if (code != juce::KeyPress::rightKey && code != juce::KeyPress::leftKey)
                return false;
            const int j = code == juce::KeyPress::rightKey ? (i + 1) % 4 : (i + 3) % 4;
            showPage (j);
            if (auto* next = pageTabs[j])
                next->grabKeyboardFocus();
            return true;
        };
        addAndMakeVisible (*tab);
    }

    viewKey.onClick = [this] { showAmpView (! ampDown, true); };
    addChildComponent (viewKey);

    // Maps each Stage hotspot to its page: amp 2, rack 3, pedalboard 1.
    const std::pair<Key*, int> stageKeys[] = { { &ampKey, 2 }, { &rackKey, 3 }, { &pedalboardKey, 1 } };
    for (auto& [key, target] : stageKeys)
    {
        // Copied to a plain variable because a structured binding cannot be captured by the lambda
        // in C++17.
        const int to = target;
        key->onClick = [this, to] { showPage (to); };
        key->onStateChange = [this] { repaint(); };
        addChildComponent (*key);
    }

    if (auto* loop = processor.apvts.getParameter ("loopOrder"))
    {
        loopOrderAttachment = std::make_unique<juce::ParameterAttachment> (*loop, [this] (float v) { loopOrderChanged (v); });
        // Pushes the current value into loopOrderChanged at once, so the grips start in the stored
        // order.
        loopOrderAttachment->sendInitialUpdate();
    }

    const int loopIndex = parameterIndex (processor.apvts, "loopOrder");
    for (int i = 0; i < unitGrips.size(); ++i)
    {
        auto& grip = *unitGrips[i];
        addOrderGrip (grip, loopIndex);
        grip.onDown = [this, i] { beginUnitDrag (i); };
        // Drag offsets arrive in screen pixels and are divided by the UI scale into design units;
        // at scale 2, a 40-pixel drag moves 20 units. Offsets received while no unit drag has
        // begun are dropped.
        grip.onDrag = [this] (juce::Point<float> offset)
        {
            if (draggedUnit >= 0)
                dragUnitBy (offset.x / getUiScale(), offset.y / getUiScale());
        };
        grip.onUp = [this] { endUnitDrag(); };
        grip.onKey = [this, i] (const juce::KeyPress& key) { return unitKey (i, key); };
    }

    if (auto* order = processor.apvts.getParameter ("pedalOrder"))
    {
        pedalOrderAttachment = std::make_unique<juce::ParameterAttachment> (*order, [this] (float v) { pedalOrderChanged (v); });
        pedalOrderAttachment->sendInitialUpdate();
    }

    const int orderIndex = parameterIndex (processor.apvts, "pedalOrder");
    for (int code = 0; code < pedalGrips.size(); ++code)
    {
        auto& grip = *pedalGrips[code];
        addOrderGrip (grip, orderIndex);
        grip.onDown = [this, code] { beginPedalDrag (code); };
        // Pedals only move sideways, so the vertical offset is ignored.
        grip.onDrag = [this] (juce::Point<float> offset) { dragPedalBy (offset.x / getUiScale()); };
        grip.onUp = [this] { endPedalDrag(); };
        grip.onKey = [this, code] (const juce::KeyPress& key) { return pedalKey (code, key); };
    }

    const auto& state = processor.apvts.state;
    page = juce::jlimit (0, 3, storedInt (state.getProperty (editorPageId), 0));
    ampDown = storedBool (state.getProperty (editorAmpDownId), false);
    // All three slide values start at the target, so opening the editor does not animate the amp
    // view.
    slideY = slideFrom = slideTo = slideTarget();
    sliding = false;

    // Lets keyPressed receive Escape.
    setWantsKeyboardFocus (true);
}

void MarlockEditor::addOrderGrip (UnitGrip& grip, int orderParameterIndex)
{
    // When the order parameter exists, its index is stored on the grip under
    // rk::controlParameterProperty.
    if (orderParameterIndex >= 0)
        grip.getProperties().set (rk::controlParameterProperty(), orderParameterIndex);
    grip.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    grip.onStateChange = [this] { repaint(); };
    addChildComponent (grip);
    grip.toBack();
}

void MarlockEditor::buildBrowser()
{
    browser = std::make_unique<mk::PresetBrowser> (processor, skin);
    browser->preferredWidth = storedBool (processor.apvts.state.getProperty (editorBrowserWideId), false)
                                  ? mk::PresetBrowser::Width::wide
                                  : mk::PresetBrowser::Width::narrow;
    // Opening the browser closes the tuner.
    browser->onOpen = [this] { closeTuner(); };
    browser->onWidthChange = [this] (bool wide) { processor.apvts.state.setProperty (editorBrowserWideId, wide, nullptr); };
    // Closing the browser hands keyboard focus back to the editor, so Escape reaches keyPressed
    // again.
    browser->onClose = [this]
    {
        setWantsKeyboardFocus (true);
        grabKeyboardFocus();
        repaint();
    };
    addAndMakeVisible (*browser);
}

MarlockEditor::~MarlockEditor()
{
    // A mic drag still in progress ends its gestures here, so begin and end calls to the host stay
    // paired.
    if (micDrag > 0)
    {
        if (micPositionAttachment != nullptr)
            micPositionAttachment->endGesture();
        if (micDistanceAttachment != nullptr)
            micDistanceAttachment->endGesture();
    }
    micDrag = -1;

    // Timers stop before teardown goes further, so no tick runs on a half-destroyed editor; the
    // processor's tuner flag is cleared as well.
    tunerTimer.stopTimer();
    teffleTimer.stopTimer();
    processor.tunerOpen.store (false);
    nibbetTimer.stopTimer();
    slideTimer.stopTimer();
    processor.removeChangeListener (&irWatch);
    irMessageTimer.stopTimer();
    irChooser.reset();
    // The lever's attachment goes first. The slider's look is then cleared before blankLook is
    // destroyed along with the editor.
    leverAttachment.reset();
    leverKnob.slider.setLookAndFeel (nullptr);
}

//==============================================================================
void MarlockEditor::showPage (int newPage)
{
    // Out-of-range requests clamp, so 5 gives 3 and -1 gives 0; the page is stored before any
    // relayout.
    page = juce::jlimit (0, 3, newPage);
    processor.apvts.state.setProperty (editorPageId, page, nullptr);

    // A running Teffle animation stops and rests whenever the page changes.
    if (teffle.enabled)
    {
        teffleTimer.stopTimer();
        restTeffle();
    }

    if (faceMode)
    {
        layoutFace();
        repaint();
    }
    updateNibbetTimer();
}

bool MarlockEditor::keyPressed (const juce::KeyPress& key)
{
    // Checks run in priority order: the open tuner overlay, then an open browser, then the face
    // pages.
    const bool escape = key.getKeyCode() == juce::KeyPress::escapeKey;

    if (tunerOverlay != nullptr && tunerOverlay->isVisible() && escape)
    {
        closeTuner();
        return true;
    }

    // While the browser is open it owns every key; keys other than Escape return false so they
    // travel on.
    if (browser != nullptr && browser->open)
        return escape && browser->escape();

    // Escape on pages 1 to 3 returns to the Stage; on the Stage itself it is not consumed.
    if (faceMode && escape && page >= 1 && page <= 3)
    {
        showPage (0);
        return true;
    }
    return false;
}

void MarlockEditor::resized()
{
    rk::EditorBase::resized();

    // In face mode a non-Key button found by its name is placed on the "logo" rect, or given empty
    // bounds when the manifest has no logo rect.
    if (faceMode)
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                if (dynamic_cast<Key*> (child) == nullptr && button->getName() == "Kestrow Audio")
                    button->setBounds (skin.manifest.hasRect ("logo") ? toScreen (rectOf ("logo"))
                                                                       : juce::Rectangle<int>());

    if (browser != nullptr)
    {
        browser->setBounds (getLocalBounds());
        browser->setDesignArea (getDesignArea().toFloat(), getUiScale());
    }

    if (tunerButton != nullptr)
    {
        auto r = rectOf ("tunerIcon");
        // rectOf returns an empty rect for an unknown name, so without a manifest entry the icon
        // uses tunerIconRect.
        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
            r = tunerIconRect;
        tunerButton->setBounds (toScreen (r));
        // The tuner overlay always covers the whole editor.
        tunerOverlay->setBounds (getLocalBounds());
    }
}

void MarlockEditor::layoutContent (juce::Rectangle<int> contentArea)
{
    if (faceMode)
        layoutFace();
    else
        layoutCodeDrawn (contentArea);
}

// The face paints everything itself. The code-drawn view adds a half-transparent outline around
// each non-empty column. A 100×50 rect at (10,20) is outlined at (10.5,20.5) with size 99×49, so
// the 1-pixel line sits on pixel centres.
void MarlockEditor::paint (juce::Graphics& g)
{
    if (faceMode)
    {
        paintFace (g);
        return;
    }

    rk::EditorBase::paint (g);
    g.setColour (rk::colours::outline.withAlpha (0.5f));
    for (const auto& r : columnRects)
        if (r.getWidth() > 0 && r.getHeight() > 0)
            g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, (float) juce::jmax (r.getWidth() - 1, 0),
                                    (float) juce::jmax (r.getHeight() - 1, 0), 6.0f, 1.0f);
}

//==============================================================================
std::vector<rk::Knob*> MarlockEditor::allKnobs()
{
    // The constructor adds knobs only from this list, so a knob missing here is never a child.
    return { &inputKnob, &cleanVolumeKnob, &gainKnob, &driveVolumeKnob, &bassKnob, &midKnob, &trebleKnob,
             &presenceKnob, &masterKnob, &outputKnob, &sustainKnob, &releaseKnob, &leverKnob, &fuzzKnob,
             &fuzzVolumeKnob, &decayKnob, &reverbMixKnob, &timeKnob, &repeatsKnob, &delayMixKnob, &rackInputKnob,
             &rackOutputKnob };
}

// layoutFace hides every group and label in these lists, so they are seen only in the code-drawn
// layout.
std::vector<rk::ButtonGroup*> MarlockEditor::allGroups()
{
    return { &driveGroup, &cabGroup,   &speakerGroup, &micGroup,   &compGroup,
             &chorusGroup, &fuzzGroup, &reverbGroup,  &delayGroup, &loopOrderGroup };
}

std::vector<juce::Label*> MarlockEditor::allLabels()
{
    return { &driveLabel,  &cabLabel,  &speakerLabel, &micLabel,   &compLabel,
             &chorusLabel, &fuzzLabel, &reverbLabel,  &delayLabel, &loopOrderLabel };
}

// Switches become children only in buildFace, so outside face mode they stay unattached.
std::vector<MarlockEditor::KeySwitch*> MarlockEditor::allSwitches()
{
    return { &driveSwitch, &fuzzSwitch, &chorusSwitch, &compSwitch, &reverbSwitch, &delaySwitch, &rackSwitch, &powerSwitch };
}
