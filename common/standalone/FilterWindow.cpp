/*
 * Lays out the standalone window: a content component holds the processor's editor under up to two
 * notice strips, sizes itself to the editor plus the visible strips, and the window follows its
 * size. Every drag of the window goes through a constrainer that takes off the native frame, the
 * title bar and the strips, hands the rest to the editor's own constrainer, and then applies
 * minimum on-screen amounts. That constrainer keeps a raw pointer to the content, which
 * makeContent sets and dropContent clears, so content must always be swapped through those two.
 * The Options menu forwards to the plug-in holder, and a reset rebuilds the processor and the
 * editor in a fixed order.
 */
#include "FilterWindow.h"

namespace rk::standalone
{
void BorderedConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                       const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                       bool stretchingBottom, bool stretchingRight)
{
    // With no editor constrainer, as while the content is being swapped, only the base limits
    // apply.
    auto* wrapped = getWrappedConstrainer();
    if (wrapped == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                 stretchingBottom, stretchingRight);
        return;
    }

    // The editor's constrainer works on the editor's own area, so the border comes off both the
    // requested and the previous bounds and goes back on afterwards.
    const auto border = getAdditionalBorder();
    const auto requested = bounds;
    border.subtractFrom (bounds);
    wrapped->checkBounds (bounds, border.subtractedFrom (previous), limits, stretchingTop, stretchingLeft,
                          stretchingBottom, stretchingRight);
    border.addTo (bounds);
    // The wrapped constrainer may move the rectangle, so only its size is kept, placed at the
    // requested position, before the edge opposite the drag is pinned. Example: dragging the top
    // edge with the previous bottom at 500, if the editor clamps the height to 300, withBottomY
    // moves the rectangle to y 200 so the bottom stays at 500.
    bounds = bounds.withPosition (requested.getPosition());

    // Keep the edge opposite the one being dragged where it was.
    if (stretchingTop && ! stretchingBottom)
        bounds = bounds.withBottomY (previous.getBottom());
    if (! stretchingTop && stretchingBottom)
        bounds = bounds.withY (previous.getY());
    if (stretchingLeft && ! stretchingRight)
        bounds = bounds.withRightX (previous.getRight());
    if (! stretchingLeft && stretchingRight)
        bounds = bounds.withX (previous.getX());

    // This constrainer's own limits: its minimum on-screen amounts.
    ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                             stretchingBottom, stretchingRight);
}

//==============================================================================
DeviceNote::DeviceNote()
{
    // Opaque because paint fills every pixel: a bottom line and the panel above it.
    setOpaque (true);
    // The label and the button have no look-and-feel of their own, so they draw with this member,
    // which they inherit from this parent.
    setLookAndFeel (&lookAndFeel);

    label.setFont (rk::LookAndFeel::bodyFont (13.0f));
    label.setColour (juce::Label::textColourId, rk::colours::warn);
    // Long notes are squeezed to 70 % of their width before they are cut short.
    label.setMinimumHorizontalScale (0.7f);
    label.setTitle ("MIDI device note");

    hideButton.setTitle ("Hide note");
    hideButton.setDescription ("Hides this note about a MIDI device that did not answer.");
    hideButton.addListener (this);

    addAndMakeVisible (label);
    addAndMakeVisible (hideButton);
}

DeviceNote::~DeviceNote()
{
    // Drops the reference before the member look-and-feel is destroyed along with the other
    // members.
    setLookAndFeel (nullptr);
}

void DeviceNote::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();
    g.setColour (rk::colours::outline);
    g.fillRect (r.removeFromBottom (1));
    g.setColour (rk::colours::panel);
    g.fillRect (r);
}

void DeviceNote::resized()
{
    auto r = getLocalBounds().reduced (5);
    // The OK button takes 50 pixels at the right of the 5-pixel inset, and the label gets what is
    // left.
    hideButton.setBounds (r.removeFromRight (50));
    label.setBounds (r);
}

void DeviceNote::buttonClicked (juce::Button*)
{
    // onHide may be empty; the main content sets it so that a dismissal is recorded.
    if (onHide)
        onHide();
}

//==============================================================================
FilterWindow::MainContentComponent::NotificationArea::NotificationArea (juce::Button::Listener* settingsListener)
{
    setOpaque (true);
    notification.setColour (juce::Label::textColourId, juce::Colours::black);
    // Clicks on the settings button go to the given listener; the content component passes itself,
    // and its buttonClicked opens the audio settings.
    settingsButton.addListener (settingsListener);
    addAndMakeVisible (notification);
    addAndMakeVisible (settingsButton);
}

void FilterWindow::MainContentComponent::NotificationArea::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();
    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (r.removeFromBottom (1));
    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (r);
}

void FilterWindow::MainContentComponent::NotificationArea::resized()
{
    auto r = getLocalBounds().reduced (5);
    settingsButton.setBounds (r.removeFromRight (70));
    notification.setBounds (r);
}

//==============================================================================
FilterWindow::MainContentComponent::MainContentComponent (FilterWindow& window) : owner (window)
{
    auto& holder = *owner.pluginHolder;
    auto& processor = *holder.processor;
    // The processor's own editor when it has one, and a generic editor otherwise; the unique
    // pointer owns either one, and the destructor tells the processor before deleting it.
    editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                        : new juce::GenericAudioProcessorEditor (processor));

    // Both values share their state with the holder's values, so a change there reaches
    // valueChanged through the listeners added below.
    inputMutedValue.referTo (holder.shouldMuteInput);
    deviceNoteValue.referTo (holder.deviceNote);

    if (editor != nullptr)
    {
        // The editor's own resizes come back through componentMovedOrResized, so this component
        // and the window follow them.
        editor->addComponentListener (this);
        fitEditor();
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notificationArea);
    addChildComponent (deviceNoteStrip);

    // Hiding records the note's text; noticesChanged keeps the strip hidden only while that text
    // stays the same.
    deviceNoteStrip.onHide = [this]
    {
        dismissedNote = deviceNoteValue.toString();
        noticesChanged();
    };

    // The mute strip can show only when the processor has both inputs and outputs, so only then is
    // the mute value listened to.
    if (holder.feedbackLoop)
        inputMutedValue.addListener (this);
    deviceNoteValue.addListener (this);

    // Sets the first visibility and size from the current values.
    noticesChanged();
}

FilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor may already be gone; when it is present, it is told before the editor it
        // made is deleted.
        if (auto* processor = owner.pluginHolder->processor.get())
            processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

int FilterWindow::MainContentComponent::noticeHeight() const
{
    // 0, 30, 40 or 70 pixels, depending on which strips are shown.
    return (showMute ? NotificationArea::height : 0) + (showDeviceNote ? DeviceNote::height : 0);
}

// This component takes the editor's size plus the notices; the window follows.
void FilterWindow::MainContentComponent::fitEditor()
{
    // While this is set, handleResized only moves the editor, so the setSize below does not push a
    // size back onto the editor whose resize started this.
    const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);
    // The editor's bounds are mapped through its transform: a 400 by 300 editor scaled by 1.5
    // takes 600 by 450 here, and 630 in height with the mute strip.
    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (area.getWidth(), area.getHeight() + noticeHeight());
}

void FilterWindow::MainContentComponent::noticesChanged()
{
    showMute = owner.pluginHolder->feedbackLoop && (bool) inputMutedValue.getValue();

    const auto note = deviceNoteValue.toString();
    // A new text undoes a dismissal. With "A" dismissed and the note now "B", dismissedNote
    // empties and the strip shows; an empty note also clears it, but then nothing shows.
    if (note != dismissedNote)
        dismissedNote = {};
    showDeviceNote = note.isNotEmpty() && dismissedNote.isEmpty();

    // The text and its accessible description are kept current even while the strip is hidden.
    deviceNoteStrip.label.setText (note, juce::dontSendNotification);
    deviceNoteStrip.label.setDescription (note);

    notificationArea.setVisible (showMute);
    deviceNoteStrip.setVisible (showDeviceNote);

    if (editor != nullptr)
    {
        // Taken before the size changes, so keepOnScreen can lift a window that grew past the
        // bottom of its screen.
        const auto before = owner.screenArea();
        const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (area.getWidth(), area.getHeight() + noticeHeight());
        owner.keepOnScreen (before);
    }
    // setSize lays out only when the size actually changes, and it is not called at all without an
    // editor; this call lays out the strips in every case.
    handleResized();
}

void FilterWindow::MainContentComponent::handleResized()
{
    auto r = getLocalBounds();
    // Strips stack from the top with the mute strip first; the editor gets the remaining area.
    if (showMute)
        notificationArea.setBounds (r.removeFromTop (NotificationArea::height));
    if (showDeviceNote)
        deviceNoteStrip.setBounds (r.removeFromTop (DeviceNote::height));

    if (editor == nullptr)
        return;

    // The editor's position is given before its transform applies, so the corner is mapped back
    // through the inverse: at scale 2, a corner at (0, 30) becomes (0, 15).
    const auto corner = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());
    // From fitEditor only the position changes. On a window resize the editor is given the
    // remaining area in its own coordinates, limited by its constrainer, and its resulting resize
    // comes back through componentMovedOrResized.
    if (preventResizingEditor)
        editor->setTopLeftPosition (corner.roundToInt());
    else
        editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (corner).toNearestInt());
}

void FilterWindow::MainContentComponent::resized() { handleResized(); }
void FilterWindow::MainContentComponent::valueChanged (juce::Value&) { noticesChanged(); }
// The notification area's settings button is the only button this component listens to.
void FilterWindow::MainContentComponent::buttonClicked (juce::Button*) { owner.pluginHolder->showAudioSettingsDialog(); }

void FilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Moves arrive here as well as resizes; after a pure move the size is unchanged, and
    // fitEditor's setSize changes nothing.
    if (editor != nullptr)
        fitEditor();
}

//==============================================================================
namespace
{
// The frame that the native window reports around the window; zero when it reports none.
juce::BorderSize<int> nativeFrame (const juce::Component& window)
{
    // A window with no reported frame gets a zero border.
    if (auto* peer = window.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            return *size;
    return {};
}
} // namespace

juce::ComponentBoundsConstrainer* FilterWindow::DecoratorConstrainer::getWrappedConstrainer() const
{
    // Null while no content is set, as between dropContent and makeContent, or when there is no
    // editor; checkBounds then applies only its own limits.
    if (contentComponent != nullptr && contentComponent->editor != nullptr)
        return contentComponent->editor->getConstrainer();
    return nullptr;
}

juce::BorderSize<int> FilterWindow::DecoratorConstrainer::getAdditionalBorder() const
{
    if (contentComponent == nullptr)
        return {};

    // Everything around the editor: the native frame, the window's content border and the visible
    // strips on top. Example: with no native frame, a content border of 26 at the top only, and
    // both strips shown, the editor is constrained to the window less 96 pixels at the top.
    return nativeFrame (window).addedTo (window.getContentComponentBorder())
        .addedTo (juce::BorderSize<int> (contentComponent->noticeHeight(), 0, 0, 0));
}

//==============================================================================
FilterWindow::FilterWindow (const juce::String& title, juce::Colour background, std::unique_ptr<PluginHolder> holder)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      pluginHolder (std::move (holder))
{
    // Installed first, so every drag of the window goes through it.
    setConstrainer (&decoratorConstrainer);
    // As the framework's windows: the title bar stays below the top of the screen, and a
    // strip of the window stays on it at the other edges.
    decoratorConstrainer.setMinimumOnscreenAmounts (0x10000, 16, 24, 16);
    // The title bar buttons go on the right, which leaves the left end for the Options button that
    // resized places there.
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    // Component's own version makes the button a direct child of the window, lying over the title
    // bar rather than inside the content.
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    // The menu opens as soon as the mouse goes down.
    optionsButton.setTriggeredOnMouseDown (true);

    // Last, once the holder, the constrainer and the button exist, because the content reads the
    // holder's processor and values.
    makeContent();
}

FilterWindow::~FilterWindow()
{
    // Order matters: the player stops using the processor, then the editor is deleted while its
    // processor still lives, and only then is the holder destroyed together with the processor.
    storePosition();
    pluginHolder->player.setProcessor (nullptr);
    dropContent();
    pluginHolder = nullptr;
}

void FilterWindow::storePosition()
{
    if (auto* settings = pluginHolder->settings)
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }
}

void FilterWindow::makeContent()
{
    auto* c = new MainContentComponent (*this);
    // The constrainer learns of the content before the window takes ownership of it and resizes to
    // fit it.
    decoratorConstrainer.contentComponent = c;
    setContentOwned (c, true);
}

void FilterWindow::dropContent()
{
    // Cleared first, so the constrainer never reaches the content while it is being deleted.
    decoratorConstrainer.contentComponent = nullptr;
    clearContentComponent();
}

juce::Rectangle<int> FilterWindow::screenArea() const
{
    if (! isOnDesktop())
        return {};
    // Screen bounds grown by the native frame; this is the rectangle that keepOnScreen compares
    // with a display's user area.
    return nativeFrame (*this).addedTo (getScreenBounds());
}

void FilterWindow::keepOnScreen (juce::Rectangle<int> before)
{
    const auto now = screenArea();
    // The display is the one that held the window before it grew.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (before);
    if (before.isEmpty() || now.isEmpty() || display == nullptr)
        return;
    const auto room = display->userArea;
    // Only a window that was wholly on the screen is brought back up into it.
    if (! room.contains (before) || now.getBottom() <= room.getBottom())
        return;
    // The window moves up by its overflow, but no further than the area's top. With the area from
    // 0 to 1000 and the window now from 100 to 1060, it moves up 60; at 20 to 1080 it moves only
    // 20, and its bottom still overhangs.
    const int up = juce::jmin (now.getBottom() - room.getBottom(), now.getY() - room.getY());
    if (up > 0)
        setTopLeftPosition (getX(), getY() - up);
}

void FilterWindow::resized()
{
    juce::DocumentWindow::resized();
    // Placed at the left end of the title bar, 6 pixels below its top and 2 above its bottom.
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void FilterWindow::closeButtonPressed()
{
    // The processor's state goes into the settings before the application quits.
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void FilterWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu m;
    // Item ids 1 to 4 match the cases in menuCallback; dismissing the menu gives 0, which does
    // nothing.
    m.addItem (1, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (2, TRANS ("Save current state..."));
    m.addItem (3, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (4, TRANS ("Reset to default state"));
    // Asynchronous: the callback receives the window, or null if the window was deleted before the
    // menu closed.
    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                     juce::ModalCallbackFunction::forComponent (menuCallback, this));
}

void FilterWindow::menuCallback (int result, FilterWindow* window)
{
    if (window == nullptr)
        return;
    auto& holder = *window->pluginHolder;
    switch (result)
    {
        case 1: holder.showAudioSettingsDialog(); break;
        case 2: holder.askUserToSaveState(); break;
        case 3: holder.askUserToLoadState(); break;
        case 4: window->resetToDefaultState(); break;
        default: break;
    }
}

void FilterWindow::resetToDefaultState()
{
    auto& holder = *pluginHolder;
    // Same order as in the destructor: the player first, then the editor, then the processor.
    holder.player.setProcessor (nullptr);
    dropContent();
    holder.processor = nullptr;
    if (holder.settings != nullptr)
        holder.settings->removeValue ("filterState");
    holder.handleCreatePlugin();
    makeContent();
    // Until the devices are open, init attaches the processor to the player when it runs.
    if (holder.devicesOpened)
        holder.player.setProcessor (holder.processor.get());
}
} // namespace rk::standalone
