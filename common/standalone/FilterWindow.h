#pragma once
// The standalone program's main window: the processor's editor with up to two notice
// strips above it (input muted; a MIDI device that did not answer), and an Options
// menu in the title bar. It owns the plug-in holder.

#include <JuceHeader.h>

#include "PluginHolder.h"
#include "rk_common/LookAndFeel.h"

#include <functional>
#include <memory>

namespace rk::standalone
{
// Applies a wrapped constrainer to the bounds less an additional border (the
// framework gained one of these after the version we build on).
class BorderedConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    virtual juce::ComponentBoundsConstrainer* getWrappedConstrainer() const = 0;
    virtual juce::BorderSize<int> getAdditionalBorder() const = 0;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;
};

// The note about MIDI devices that did not answer, with an "OK" that hides it.
class DeviceNote : public juce::Component,
                   public juce::Button::Listener
{
public:
    static constexpr int height = 40;

    DeviceNote();
    ~DeviceNote() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    std::function<void()> onHide;
    rk::LookAndFeel lookAndFeel;
    juce::Label label;
    juce::TextButton hideButton { "OK" };
};

class FilterWindow : public juce::DocumentWindow,
                     public juce::Button::Listener
{
public:
    FilterWindow (const juce::String& title, juce::Colour background, std::unique_ptr<PluginHolder> holder);
    ~FilterWindow() override;

    // Writes the window's position into the settings (the destructor writes it too).
    void storePosition();

    void resized() override;
    void closeButtonPressed() override;
    void buttonClicked (juce::Button*) override;
    static void menuCallback (int result, FilterWindow* window);

    class MainContentComponent : public juce::Component,
                                 public juce::Value::Listener,
                                 public juce::Button::Listener,
                                 public juce::ComponentListener
    {
    public:
        class NotificationArea : public juce::Component
        {
        public:
            static constexpr int height = 30;

            explicit NotificationArea (juce::Button::Listener* settingsListener);
            ~NotificationArea() override = default;
            void paint (juce::Graphics& g) override;
            void resized() override;

            juce::Label notification { "notification", "Audio input is muted to avoid feedback loop" };
            juce::TextButton settingsButton { "Settings..." };
        };

        explicit MainContentComponent (FilterWindow& owner);
        ~MainContentComponent() override;

        void noticesChanged();
        void handleResized();
        int noticeHeight() const;

        void resized() override;
        void valueChanged (juce::Value&) override;
        void buttonClicked (juce::Button*) override;
        void componentMovedOrResized (juce::Component&, bool moved, bool resized) override;

        FilterWindow& owner;
        NotificationArea notificationArea { this };
        DeviceNote deviceNoteStrip;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::Value inputMutedValue;
        juce::Value deviceNoteValue;
        juce::String dismissedNote;
        bool showMute = false;
        bool showDeviceNote = false;
        bool preventResizingEditor = false;

    private:
        void fitEditor();
    };

    class DecoratorConstrainer : public BorderedConstrainer
    {
    public:
        explicit DecoratorConstrainer (FilterWindow& w) : window (w) {}
        juce::ComponentBoundsConstrainer* getWrappedConstrainer() const override;
        juce::BorderSize<int> getAdditionalBorder() const override;

        MainContentComponent* contentComponent = nullptr;

    private:
        FilterWindow& window;
    };

    // Rebuilds the processor in its default state, with a new editor.
    void resetToDefaultState();
    // The window on the screen with its native frame; empty while it is not on the desktop.
    juce::Rectangle<int> screenArea() const;
    // After the content grew: a window that lay wholly in its screen's user area before moves
    // up, as far as that area's top, so that it still does.
    void keepOnScreen (juce::Rectangle<int> before);
    MainContentComponent* content() const { return decoratorConstrainer.contentComponent; }

    std::unique_ptr<PluginHolder> pluginHolder;
    juce::TextButton optionsButton { "Options" };
    DecoratorConstrainer decoratorConstrainer { *this };

private:
    void makeContent();
    void dropContent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterWindow)
};
} // namespace rk::standalone
