#include "Lv2UiWindow.h"

namespace lv2ui
{
SizeHints sizeHintsFor (juce::AudioProcessorEditor& editor, const juce::Component& window, double scale)
{
    SizeHints h;
    const auto* c = editor.getConstrainer();
    if (c == nullptr)
        return h;
    const auto physical = [&] (int w, int hh)
    {
        const auto r = window.getLocalArea (&editor, juce::Rectangle<int> (w, hh).toFloat());
        return juce::Point<int> (juce::roundToInt (r.getWidth() * scale), juce::roundToInt (r.getHeight() * scale));
    };
    const auto lo = physical (c->getMinimumWidth(), c->getMinimumHeight());
    const auto hi = physical (c->getMaximumWidth(), c->getMaximumHeight());
    h.minWidth = juce::jmax (1, lo.x);
    h.minHeight = juce::jmax (1, lo.y);
    h.maxWidth = juce::jmax (h.minWidth, hi.x);
    h.maxHeight = juce::jmax (h.minHeight, hi.y);
    h.baseWidth = juce::jlimit (h.minWidth, h.maxWidth, juce::roundToInt (window.getWidth() * scale));
    h.baseHeight = juce::jlimit (h.minHeight, h.maxHeight, juce::roundToInt (window.getHeight() * scale));
    return h;
}

namespace
{
// Follows the editor into its top-level component and writes the hints after every size
// change there. While the user drags the editor's corner resizer, the window asks the host for
// the editor's size; for a short while the minimum is that size too, as toolkit hosts grow
// their windows to a child's minimum rather than to its natural size.
class HintWriter : private juce::ComponentListener,
                   private juce::Timer
{
public:
    explicit HintWriter (juce::AudioProcessorEditor& e) : editor (e)
    {
        if (hints.fd() >= 0)
            juce::LinuxEventLoop::registerFdCallback (hints.fd(), [this] (int) { hints.handleEvents(); });
        editor.addComponentListener (this);
        follow();
    }

private:
    ~HintWriter() override
    {
        stopTimer();
        if (hints.fd() >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (hints.fd());
        if (top != nullptr)
            top->removeComponentListener (this);
    }

    void follow()
    {
        juce::Component* now = editor.getTopLevelComponent();
        if (now == &editor)
            now = nullptr; // the editor alone is no LV2 UI window
        if (now != top.getComponent())
        {
            if (top != nullptr)
                top->removeComponentListener (this);
            top = now;
            if (top != nullptr)
                top->addComponentListener (this);
        }
        write();
    }

    void write (bool minimumIsTheSize = false)
    {
        if (top == nullptr || ! top->isOnDesktop())
            return;
        auto* peer = top->getPeer();
        if (peer == nullptr || peer->getNativeHandle() == nullptr)
            return;
        auto h = sizeHintsFor (editor, *top, peer->getPlatformScaleFactor());
        if (minimumIsTheSize)
        {
            h.minWidth = h.baseWidth;
            h.minHeight = h.baseHeight;
            startTimer (askMs);
        }
        if (h.minWidth > 0)
            hints.write ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), h);
    }

    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        if (wasResized && &c == top.getComponent())
        {
            write (resizingItself());
        }
    }

    // The user drags the editor's corner resizer.
    bool resizingItself() const
    {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
               && dynamic_cast<juce::ResizableCornerComponent*> (under) != nullptr && editor.isParentOf (under);
    }

    // Back to the editor's own minimum. An embedder reads the hints again only when the UI asks
    // it for a size, which the framework does whenever the editor's size changes: so the editor
    // steps one pixel wider and back.
    void timerCallback() override
    {
        stopTimer();
        const auto bounds = editor.getBounds();
        editor.setBounds (bounds.withWidth (bounds.getWidth() + 1));
        editor.setBounds (bounds);
        write();
    }

    void componentParentHierarchyChanged (juce::Component&) override { follow(); }
    void componentVisibilityChanged (juce::Component&) override { write(); }

    void componentBeingDeleted (juce::Component& c) override
    {
        if (&c == &editor)
        {
            editor.removeComponentListener (this);
            delete this;
        }
        else if (&c == top.getComponent())
        {
            top->removeComponentListener (this);
            top = nullptr;
        }
    }

    juce::AudioProcessorEditor& editor;
    juce::Component::SafePointer<juce::Component> top;
    WindowHints hints;
    static constexpr int askMs = 1000;
};
} // namespace

void keepSizeHints (juce::AudioProcessorEditor& editor) { new HintWriter (editor); }
} // namespace lv2ui
