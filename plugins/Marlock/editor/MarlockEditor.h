#pragma once
// The product's editor: a pictorial face of four pages (Stage, Pedals, Amp, Rack) drawn from
// the art catalogue, with invisible keys over the pictures, or a plain code-drawn face when
// the catalogue lacks the face's base pictures.
//
// One class, several files, one per area:
//   EditorShell.cpp     construction, pages, keys of the editor, resizing, painting, teardown
//   EditorControls.cpp  the controls' texts, the hot-spot key classes
//   FallbackFace.cpp    the code-drawn face
//   FaceLayout.cpp      where the pictorial face puts its controls
//   FacePainting.cpp    the pictures of each page
//   LetteredText.cpp    capital lettering on pictures
//   AmpView.cpp         the Amp page's two views and the microphone
//   Ordering.cpp        pedal and rack-unit order
//   IrStrip.cpp         the impulse-response strip
//   NibbetMeter.cpp     the nibbet and the rack meter
//   TeffleLever.cpp     the Teffle lever and its brush spring
//   Tuner.cpp           the tuner's analysis steps
//   TunerOverlay.cpp    the tuner's panel and icon
#include <JuceHeader.h>

#include "processor/PluginProcessor.h"
#include "editor/TeffleMotion.h"
#include "rk_common/ButtonGroup.h"
#include "rk_common/EditorBase.h"
#include "rk_common/Knob.h"
#include "rkamp/TunerAnalyser.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace mk
{
class PresetBrowser;

// Short capital lettering from the skin's glyph sheet, else the kit's value text.
void drawLettered (juce::Graphics& g, const rk::Skin& skin, const juce::String& text, juce::Rectangle<float> rect,
                   juce::Justification justification, float scale, juce::Colour colour);
} // namespace mk

class MarlockEditor : public rk::EditorBase
{
public:
    //==============================================================================
    // A timer that calls onTick.
    class Animator : public juce::Timer
    {
    public:
        ~Animator() override = default;
        void timerCallback() override;

        std::function<void()> onTick;
    };

    // A change listener that calls onChange, whoever broadcasts.
    class IrWatch : public juce::ChangeListener
    {
    public:
        ~IrWatch() override = default;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        std::function<void()> onChange;
    };

    // A look that draws no rotary slider: the face paints the lever itself.
    class BlankLook : public juce::LookAndFeel_V4
    {
    public:
        ~BlankLook() override = default;
        void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
    };

    // An invisible hot spot over a picture: it paints only its keyboard-focus ring.
    class Key : public juce::Button
    {
    public:
        explicit Key (const juce::String& text);
        ~Key() override = default;

        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void buttonStateChanged() override;

        std::function<void()> onStateChange; // hover, press and focus changes
        std::function<bool (const juce::KeyPress&)> onKey;
    };

    // A key bound to an on/off parameter.
    class KeySwitch : public Key
    {
    public:
        KeySwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& title,
                   std::function<void()> onChange);
        ~KeySwitch() override;

        std::unique_ptr<juce::ParameterAttachment> attachment;
        bool on = false;

    private:
        std::function<void()> onChange;
    };

    // A row of radio keys bound to a choice parameter; the owner adds the keys to its face.
    class KeyRow
    {
    public:
        KeyRow (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& title,
                std::function<void()> onChange);
        ~KeyRow();

        void setHelpText (const juce::String& text);

        juce::OwnedArray<Key> keys;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        int selected = 0;
        // Radio-group ids of every row of the process.
        static std::atomic<int> nextGroup;

    private:
        std::function<void()> onChange;
        JUCE_DECLARE_NON_COPYABLE (KeyRow)
    };

    // A key that is dragged instead of clicked.
    class UnitGrip : public Key
    {
    public:
        explicit UnitGrip (const juce::String& text);
        ~UnitGrip() override = default;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        std::function<void()> onDown;
        std::function<void()> onUp;
        std::function<void (juce::Point<float>)> onDrag; // offset from the press
    };

    // The microphone's grip: hit where the picture is, following one pointer at a time.
    class MicGrip : public UnitGrip
    {
    public:
        explicit MicGrip (const juce::String& text);
        ~MicGrip() override = default;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;

        std::function<bool (juce::Point<float>)> hitFn; // in the editor's coordinates
        int activeSource = -1;
        juce::MouseInputSource::InputSourceType activeType = juce::MouseInputSource::InputSourceType::mouse;

    private:
        bool follows (const juce::MouseEvent& e) const;
    };

    // The Teffle's Speed lever: a knob whose hit test asks a predicate.
    class LeverKnob : public rk::Knob
    {
    public:
        using rk::Knob::Knob;
        ~LeverKnob() override = default;
        bool hitTest (int x, int y) override;

        std::function<bool (juce::Point<float>)> hitFn; // in the parent's coordinates
    };

    // The impulse-response strip: the loaded name in a window and the LOAD key.
    class IrStrip : public juce::Component
    {
    public:
        explicit IrStrip (MarlockEditor& owner);
        ~IrStrip() override = default;
        void paint (juce::Graphics&) override;
        void resized() override;

        MarlockEditor& editor;
        Key loadKey { "Load IR" };
    };

    // The chromatic tuner's panel, laid over the whole editor.
    class TunerOverlay : public juce::Component
    {
    public:
        // Speaks the reading; paints nothing.
        class Readout : public juce::Component
        {
        public:
            Readout();
            ~Readout() override = default;
            std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        };

        explicit TunerOverlay (MarlockEditor& owner);
        ~TunerOverlay() override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;

        // The panel in design pixels; art mode draws the catalogue's plate.
        bool artMode() const;
        juce::Rectangle<float> panel() const;
        // Hands the spoken text to the readout and screen readers.
        void speak();
        // Repaints what differs between two readings: the needle's path, the note, sharp and
        // cents windows.
        void repaintChanges (const rkamp::TunerReading& before);

        Readout readout;
        MarlockEditor& editor;
        rk::ButtonGroup soundGroup;
        KeyRow soundRow;
        Key lowerKey { "Lower pitch" };
        Key raiseKey { "Raise pitch" };
        std::unique_ptr<juce::ParameterAttachment> referenceAttachment;
        // reference, shown, note, cents, frequency, levelDb, needle, spoken, spokenAt.
        rkamp::TunerReading reading;

    private:
        struct Dial; // the needle's and the windows' places on the screen
        Dial dial() const;
        void stepReference (int by);
    };

    // The small round button that opens and closes the tuner.
    class TunerIcon : public juce::Button
    {
    public:
        explicit TunerIcon (MarlockEditor& owner);
        ~TunerIcon() override = default;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        MarlockEditor& editor;
    };

    //==============================================================================
    explicit MarlockEditor (MarlockProcessor&);
    // The same editor over another art catalogue (tests: a catalogue without some pictures).
    MarlockEditor (MarlockProcessor&, const rk::ArtSource& art);
    ~MarlockEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void layoutContent (juce::Rectangle<int> contentArea) override;

    // Shell.
    void showPage (int newPage);

    // Face layout.
    juce::Rectangle<float> rectOf (const juce::String& name) const;
    bool listed (const juce::String& name) const; // face mode and the layout has that entry
    juce::Rectangle<float> toScreenF (juce::Rectangle<float> r) const;
    juce::Rectangle<int> toScreen (juce::Rectangle<float> r) const;
    juce::String cabName() const;
    juce::Rectangle<float> stageAmpArea() const;
    float floorCableY (const juce::String& cab, float x, float fallbackY) const;
    void layoutFace();
    static bool hasSize (juce::Rectangle<float> r) { return r.getWidth() > 0.0f && r.getHeight() > 0.0f; }
    void place (juce::Component& c, juce::Rectangle<float> r, bool show);
    void placeKnob (juce::Component& c, juce::Rectangle<float> r, bool show); // with the knob's margin

    // Face painting.
    void paintFace (juce::Graphics& g);
    void paintPlateGroupOff (juce::Graphics& g, const juce::String& prefix, int count, float pixelScale) const;

    // Code-drawn face.
    void layoutCodeDrawn (juce::Rectangle<int> area);
    void layoutPedal (juce::Rectangle<int> r, juce::Label& label, rk::ButtonGroup& group,
                      std::initializer_list<rk::Knob*> knobs);

    // Amp view and microphone.
    void showAmpView (bool down, bool animate);
    float slideTarget() const;
    void startSlide();
    void tick();
    void cabChanged();
    void updateIrKeys();
    juce::String micLayer (const juce::String& prefix, const juce::String& cab) const;
    juce::Rectangle<float> micRect (const juce::String& prefix, const juce::String& cab) const;
    bool onMic (juce::Point<float> point) const;
    void placeMicGrip();
    void beginMicDrag();
    void dragMicBy (float dx, float dy);
    void endMicDrag();
    bool micKey (const juce::KeyPress& key);
    int hoveredSpeaker() const;
    // Milliseconds of the slide and the IR messages; faceClock replaces the high-resolution
    // counter when set (tests).
    static double faceNow();
    static inline std::function<double()> faceClock;

    // Pedal and rack-unit order.
    UnitGrip& pedalGrip (int code);
    int pedalPlace (int code) const;
    float pedalMove (int code, bool withDrag) const;
    void updatePedalTitles();
    void swapPedals (int a, int b);
    bool pedalKey (int code, const juce::KeyPress& key);
    void beginPedalDrag (int code);
    void dragPedalBy (float dx);
    void endPedalDrag();
    void setLoopOrder (int order);
    bool unitKey (int unit, const juce::KeyPress& key);
    // A pedal's or rack unit's grip, shown behind the pictures and bound to its order parameter.
    void addOrderGrip (UnitGrip& grip, int orderParameterIndex);
    void beginUnitDrag (int unit);
    void dragUnitBy (float dx, float dy);
    void endUnitDrag();
    juce::Rectangle<float> pedalBody (int code) const;
    int unitSlot (int unit) const;      // 1 or 2
    float slotDrop() const;             // how much lower slot 2 stands than slot 1
    juce::Rectangle<float> unitPart (int unit, juce::Rectangle<float> slotOnePlace) const;
    // What a drag step repaints: the lifted pedal or unit with its shadow.
    juce::Rectangle<int> pedalDragArea() const;
    juce::Rectangle<int> unitDragArea() const;

    // Impulse-response strip.
    juce::String irWindowText() const;
    void irChanged();
    void chooseIrFile();
    void irMessageTick();
    bool irStripPictured() const;
    // Replaces the file chooser when set (tests): given the start folder, returns the choice.
    static inline std::function<juce::File (const juce::File& startFolder)> irFileChoice;

    // Nibbet and rack meter.
    void updateNibbetTimer();
    void updateRackMeter();
    void nibbetTick();
    static juce::String nibbetLayer (int frame);
    void readRackMeter();
    // Repaints a design rect mapped to the editor, 2 pixels wider on every side.
    void repaintDesignPatch (juce::Rectangle<float> designRect);
    void drawRackNeedle (juce::Graphics& g, juce::Rectangle<float> window, juce::Rectangle<float> pivotRect) const;

    // Teffle lever and brush spring.
    float leverTurn() const;
    bool onLever (juce::Point<float> point) const;
    void setUpTeffle();
    void wakeTeffle();
    void tickTeffle();
    void restTeffle();
    void paintChorusLever (juce::Graphics& g, float pixelScale);
    void paintTeffleBrush (juce::Graphics& g, float pixelScale, bool front);
    // Seconds; replaces the high-resolution clock when set (tests).
    static inline std::function<double()> teffleClock;
    // Milliseconds; replaces the high-resolution millisecond counter for the tuner's spoken
    // text when set (tests).
    static inline std::function<double()> tunerClock;

    // Tuner.
    void openTuner();
    void closeTuner();
    bool isTunerOpen() const;
    void tunerTick();

    //==============================================================================
    // Constants of the face (colours ARGB, rects in design pixels).
    static inline const juce::Colour ink { 0xfff2e6c8 };
    static inline const juce::Colour bandColour { 0xd8140f0b };
    static inline const juce::Rectangle<float> provisionalBand { 8.0f, 636.0f, 1084.0f, 126.0f };
    static inline const juce::Rectangle<float> tunerIconRect { 0.0f, 718.0f, 44.0f, 44.0f };
    static inline const juce::Rectangle<float> tunerPanelRect { 176.0f, 124.0f, 800.0f, 440.0f };
    static inline const juce::Colour tunerGreen { 0xff7ed07e };
    static inline const juce::Colour tunerAmber { 0xffffc857 };
    static inline const juce::Colour tunerPanelFill { 0xf21a1613 };
    static inline const juce::Rectangle<float> irStripArea { 248.0f, 256.0f, 692.0f, 50.0f };
    static inline const juce::Colour plateInk { 0xff2a1a10 };
    static inline const juce::Colour stripFill { 0xffe6b340 };
    static inline const juce::Colour windowFill { 0xff15100c };
    static inline const juce::Colour windowText { 0xfff2c14e };
    static inline const juce::Colour loadFill { 0xff6e2a1c };

    static constexpr int canvasWidth = 1152;
    static constexpr int canvasHeight = 768;
    static constexpr int pageTabGroup = 19952;

    //==============================================================================
    // Members, in construction order.
    MarlockProcessor& processor;
    // The first page's backdrop decodes on a worker while the rest is built.
    const bool firstPageAhead;
    bool faceMode = false;
    bool constructed = false;
    BlankLook blankLook;

    // Amp knobs, groups and labels.
    rk::Knob inputKnob, cleanVolumeKnob, gainKnob, driveVolumeKnob, bassKnob, midKnob, trebleKnob, presenceKnob,
        masterKnob, outputKnob;
    rk::ButtonGroup driveGroup, cabGroup, speakerGroup, micGroup;
    juce::Label driveLabel, cabLabel, speakerLabel, micLabel;
    juce::Rectangle<int> columnRects[5];

    // Effect groups, effect and rack knobs, effect labels.
    rk::ButtonGroup compGroup, chorusGroup, fuzzGroup, reverbGroup, delayGroup, loopOrderGroup;
    rk::Knob sustainKnob, releaseKnob;
    LeverKnob leverKnob;
    rk::Knob fuzzKnob, fuzzVolumeKnob, decayKnob, reverbMixKnob, timeKnob, repeatsKnob, delayMixKnob, rackInputKnob,
        rackOutputKnob;
    juce::Label compLabel, chorusLabel, fuzzLabel, reverbLabel, delayLabel, loopOrderLabel;

    KeyRow cabRow, speakerRow, micRow;

    // Rack-unit order.
    std::unique_ptr<juce::ParameterAttachment> loopOrderAttachment;
    int currentLoopOrder = 0;
    juce::OwnedArray<UnitGrip> unitGrips; // 0 Reverb unit, 1 Delay unit
    int draggedUnit = -1;
    juce::Point<float> unitDragOffset;

    KeySwitch driveSwitch, fuzzSwitch, chorusSwitch, compSwitch, reverbSwitch, delaySwitch, rackSwitch, powerSwitch;

    juce::OwnedArray<Key> pageTabs;
    Key viewKey { "Speakers" };
    Key ampKey { "Amp" };
    Key rackKey { "Rack" };
    Key pedalboardKey { "Pedalboard" };

    // Pedal order.
    std::unique_ptr<juce::ParameterAttachment> pedalOrderAttachment;
    int currentPedalOrder = 0;
    juce::OwnedArray<UnitGrip> pedalGrips; // by pedal code: 0 Plimm, 1 Teffle, 2 Fritch
    int draggedPedal = -1;
    float pedalDragX = 0.0f;

    // Teffle lever and brush spring.
    std::unique_ptr<juce::ParameterAttachment> leverAttachment;
    pedalbrush::TeffleMotion teffle;

    // Microphone.
    std::unique_ptr<juce::ParameterAttachment> micPositionAttachment, micDistanceAttachment;
    MicGrip micGrip { "Microphone" };
    int micDrag = -1; // -1 idle, 0 armed, 1 dragging
    juce::Point<float> micDragStart;
    float micStartPosition = 0.0f, micStartDistance = 0.0f;

    // Page and Amp view.
    int page = 0;
    bool ampDown = false;
    float slideY = 0.0f, slideFrom = 0.0f, slideTo = 0.0f;
    double slideStart = 0.0;
    bool sliding = false;

    // Nibbet and rack meter.
    int nibbetFrame = 0;
    float peak = 0.0f, slowPeak = 0.0f;
    int nodTicks = 0, nodRest = 0;
    float meterLevel = 0.0f;

    std::unique_ptr<mk::PresetBrowser> browser;
    std::unique_ptr<TunerIcon> tunerButton;
    std::unique_ptr<TunerOverlay> tunerOverlay;
    rkamp::TunerAnalyser tunerAnalyser;
    Animator tunerTimer, teffleTimer;

    // Impulse response.
    std::unique_ptr<IrStrip> irPanel;
    IrWatch irWatch;
    IrInfo irInfo;
    int cabLook = 3;
    std::unique_ptr<juce::FileChooser> irChooser;
    juce::String irMessage;
    juce::String lastIrError;
    double irMessageUntil = 0.0;
    Animator irMessageTimer;

    const juce::Colour plateOffTint { 0xfff0ba40 };
    Animator nibbetTimer, meterTimer, slideTimer;

    // Value callbacks of the face's attachments.
    void loopOrderChanged (float value);
    void pedalOrderChanged (float value);
    void speedChanged();
    void micPlaced();

private:
    bool decodeFirstPageAhead();
    void buildFace();
    void buildBrowser();
    void giveControlTexts();
    void giveKeyTexts();
    std::vector<rk::Knob*> allKnobs();
    std::vector<rk::ButtonGroup*> allGroups();
    std::vector<juce::Label*> allLabels();
    std::vector<KeySwitch*> allSwitches();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockEditor)
};
