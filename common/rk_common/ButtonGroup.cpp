/*
 * Implements the kit's skinned text button and the radio-button group that drives a choice
 * parameter. ButtonGroup makes one ArtButton per value string and links them with a process-unique
 * radio id. It connects them to the parameter through a ParameterAttachment: clicks push the
 * button's index to the host, and attachment callbacks push parameter changes back into the toggle
 * states without notifications. ArtButton paints from the skin's film strips when present and
 * otherwise defers to TextButton.
 */
#include "ButtonGroup.h"
#include "ArtStore.h"

#include <atomic>
#include <limits>

namespace rk
{
int nextRadioGroupId()
{
    constexpr int first = 39680;
    static std::atomic<int> next { first };
    // Past the largest int the count starts again at the first id, never below it.
    int id = next.load();
    // On failure compare_exchange_weak reloads id with the current value, so concurrent callers
    // each leave with a distinct id; the loop also absorbs spurious failures.
    while (! next.compare_exchange_weak (id, id == std::numeric_limits<int>::max() ? first : id + 1))
    {
    }
    return id;
}

//==============================================================================
ArtButton::ArtButton (const juce::String& text) : juce::TextButton (text)
{
    setTitle (text);
    setDescription (text);
}

void ArtButton::setLetteringFrame (int frame, int frames)
{
    letteringFrame = frame;
    letteringFrames = frames;
    repaint();
}

void ArtButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto* strip = artOf (skin, "button");
    if (strip == nullptr)
    {
        juce::TextButton::paintButton (g, highlighted, down);
        return;
    }

    const auto b = getLocalBounds().toFloat();
    const int n = skin->manifest.frames ("button", 2);
    // Frame 0 is idle, 1 is pressed or on, and 2 is hover only when the strip has more than two
    // frames. The clamp to n - 1 means a one-frame strip always shows frame 0.
    const int wanted = down || getToggleState() ? 1 : (n > 2 && highlighted ? 2 : 0);
    const float scale = skin->pixelScale (g);
    strip->drawFrame (g, b, scale, juce::jmin (wanted, n - 1), n);

    // The "words" strip replaces the text only once a lettering frame has been set; otherwise the
    // text is drawn even when the strip exists.
    if (auto* words = artOf (skin, "words"))
        if (letteringFrame >= 0 && letteringFrames > 0)
        {
            words->drawFrame (g, b, scale, letteringFrame, letteringFrames);
            return;
        }

    // The text area is inset 10% on each side and 30% top and bottom; a 100x40 button gets an
    // 80x16 box at (10, 12).
    const juce::Rectangle<float> area (b.getX() + 0.1f * b.getWidth(), b.getY() + 0.3f * b.getHeight(),
                                       juce::jmax (0.0f, b.getWidth() - 0.2f * b.getWidth()),
                                       juce::jmax (0.0f, b.getHeight() - 0.6f * b.getHeight()));
    drawValueText (g, *skin, getButtonText(), area, juce::Justification::centred,
                   getToggleState() ? colours::background : colours::text, scale);
}

//==============================================================================
ButtonGroup::ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                          const juce::String& displayName)
{
    setTitle (displayName);
    setDescription (displayName);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    parameter = state.getParameter (parameterId);
    if (parameter == nullptr)
        return;
    // Stored as a component property so that EditorBase::getControlParameterIndex finds it when
    // walking up from any child button.
    if (parameter->getParameterIndex() >= 0)
        getProperties().set (controlParameterProperty(), parameter->getParameterIndex());

    const auto choices = parameter->getAllValueStrings();
    const int radioId = nextRadioGroupId();
    for (int j = 0; j < choices.size(); ++j)
    {
        auto* button = buttons.add (new ArtButton (choices[j]));
        button->setTitle (choices[j]);
        button->setDescription (displayName + ": " + choices[j]);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (radioId, juce::dontSendNotification);
        int edges = 0;
        // The first button connects only on its right, the last only on its left and middle ones
        // on both; a single button connects on neither.
        if (j < choices.size() - 1)
            edges |= juce::Button::ConnectedOnRight;
        if (j > 0)
            edges |= juce::Button::ConnectedOnLeft;
        button->setConnectedEdges (edges);
        button->onClick = [this, j]
        {
            // Only a button that ends up on writes the parameter. The null check covers clicks
            // arriving before the attachment exists.
            if (attachment == nullptr || ! buttons[j]->getToggleState())
                return;
            // One complete gesture, also when the value does not change (the framework's
            // complete-gesture call skips that case).
            attachment->beginGesture();
            // The index is treated as a plain parameter value and normalised, e.g. index 2 of a
            // three-choice parameter becomes 1.0.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) j));
            attachment->endGesture();
        };
        addAndMakeVisible (button);
    }

    // Made after all buttons exist, because sendInitialUpdate calls showParameterValue, which
    // indexes the buttons.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [this] (float value) { showParameterValue (value); }, state.undoManager);
    attachment->sendInitialUpdate();
}

ButtonGroup::~ButtonGroup()
{
    // The attachment goes first, so no parameter callback can reach buttons while they are being
    // destroyed.
    attachment.reset();
    while (! buttons.isEmpty())
        buttons.removeLast();
}

void ButtonGroup::showParameterValue (float value)
{
    // The attachment passes the plain value, which is rounded to the nearest index; an index
    // outside the buttons lights none of them.
    const int i = juce::roundToInt (value);
    for (int j = 0; j < buttons.size(); ++j)
        buttons[j]->setToggleState (j == i, juce::dontSendNotification);
}

void ButtonGroup::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    resized();
}

void ButtonGroup::setHelpText (const juce::String& helpText)
{
    juce::Component::setHelpText (helpText);
    for (auto* button : buttons)
        button->setHelpText (helpText);
}

void ButtonGroup::setSkin (const Skin* newSkin)
{
    for (auto* button : buttons)
    {
        button->skin = newSkin;
        button->repaint();
    }
}

void ButtonGroup::resized()
{
    const int n = buttons.size();
    auto area = getLocalBounds();
    // The buttons stack top to bottom when the group is taller than wide, or when vertical is set.
    const bool stacked = area.getWidth() < area.getHeight() || vertical;
    for (int j = 0; j < n; ++j)
    {
        // Each button takes the remaining space divided by the buttons still left, so rounding
        // leftovers go to later ones: 100 px over three buttons gives 33, 33, 34. With no buttons
        // the loop never divides.
        if (stacked)
            buttons[j]->setBounds (area.removeFromTop (area.getHeight() / (n - j)));
        else
            buttons[j]->setBounds (area.removeFromLeft (area.getWidth() / (n - j)));
    }
}
} // namespace rk
