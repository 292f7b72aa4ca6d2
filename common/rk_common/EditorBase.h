#pragma once
#include "ArtStore.h"
#include "LookAndFeel.h"

#include <functional>
#include <memory>

namespace rk
{
// The maker's plug-in editor base. A product draws on a fixed design canvas of
// designWidth x designHeight design pixels; the base keeps the canvas's proportions in a
// centred design area, publishes the UI scale (editor pixels per design pixel) to the skin,
// maps design rects to editor pixels, shows the logo badge and the About panel, and hands the
// rest of the layout to layoutContent().
class EditorBase : public juce::AudioProcessorEditor,
                   public juce::Timer
{
public:
    class LogoBadge : public juce::Button
    {
    public:
        explicit LogoBadge (const juce::String& name);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        const Skin* skin = nullptr; // not owned
    };

    class AboutPanel : public juce::Component
    {
    public:
        AboutPanel();
        ~AboutPanel() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        LookAndFeel lookAndFeel;
        juce::Label titleLabel, versionLabel, makerLabel;
        juce::TextButton websiteButton, closeButton;
        // Opens a link; the website button calls it with the maker's home page.
        std::function<void (const juce::URL&)> openLink;
    };

    EditorBase (juce::AudioProcessor& processor, const ArtSource& catalogue, int designWidth, int designHeight);
    EditorBase (juce::AudioProcessor& processor, int designWidth, int designHeight);
    ~EditorBase() override;

    void visibilityChanged() override {}
    void paint (juce::Graphics&) override;
    void resized() override;
    int getControlParameterIndex (juce::Component&) override;
    // The product lays out its controls here.
    virtual void layoutContent (juce::Rectangle<int> contentArea);
    // Called after the decoded pictures were dropped.
    virtual void artReleased() {}
    void timerCallback() override { stopTimer(); }

    // Resizable, with its limits and an opening size that suits the screen.
    void setDefaultSize();
    // The host shows the editor at this many window pixels per editor pixel (its UI scale). The
    // editor takes the size that suits the screen at that scale: one still at its opening size
    // gets the opening size for the new scale, one the user sized keeps its shape and is scaled
    // by the same ratio. A scale that isUsableHostScale refuses changes nothing.
    void setScaleFactor (float newScale) override;
    float getHostScale() const { return hostScale; }
    static bool isUsableHostScale (double scale);
    juce::Rectangle<int> getDesignArea() const;
    float getUiScale() const;
    // The layout rect of that name (or the fallback) in editor pixels.
    juce::Rectangle<int> place (const juce::String& name, juce::Rectangle<float> fallback) const;
    juce::Rectangle<int> getContentArea() const;
    juce::Rectangle<int> logoBounds() const;
    void paintBackdrop (juce::Graphics&);
    void releaseArtMemory();
    void logoClicked();

    static float openingScaleForRoom (float roomWidth, float roomHeight, int designWidth, int designHeight);
    // At a host scale f the editor's room is the screen divided by f.
    static float openingScale (int designWidth, int designHeight, float hostScale = 1.0f);

protected:
    std::unique_ptr<AboutPanel> aboutPanel;
    juce::SharedResourcePointer<ArtStoreCache> artCache;

public:
    Skin skin;

protected:
    LogoBadge logoBadge;
    LookAndFeel lookAndFeel;
    int designWidth = 0;
    int designHeight = 0;

private:
    float hostScale = 1.0f;
    float sizedAtScale = 0.0f; // the opening scale the present size was chosen with (0: none yet)

    // Design-to-editor factor and origin as place() uses them.
    float designFactor() const;
    juce::Point<int> designOrigin() const;
    const ArtImage* picture (const char* name) const { return skin.art (name); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
};
} // namespace rk
