// Where the pictorial face puts its controls on each page.
#include "editor/MarlockEditor.h"
#include "editor/FaceNames.h"

#include <cmath>

// An unknown name gives an empty rectangle, which callers test for zero width or height.
juce::Rectangle<float> MarlockEditor::rectOf (const juce::String& name) const
{
    return skin.manifest.rect (name, {});
}

bool MarlockEditor::listed (const juce::String& name) const
{
    return faceMode && skin.manifest.hasRect (name);
}

// Design units become screen pixels by scaling and then offsetting by the design area. With the
// area at (10,20) and scale 1.5, (100,40,20,10) becomes (160,80,30,15).
juce::Rectangle<float> MarlockEditor::toScreenF (juce::Rectangle<float> r) const
{
    const auto a = getDesignArea();
    const float s = getUiScale();
    return { (float) a.getX() + r.getX() * s, (float) a.getY() + r.getY() * s, r.getWidth() * s, r.getHeight() * s };
}

juce::Rectangle<int> MarlockEditor::toScreen (juce::Rectangle<float> r) const
{
    // x, y, width and height are each rounded on their own, so the right edge can differ by a
    // pixel from rounding the edge itself.
    const auto f = toScreenF (r);
    return { (int) std::nearbyint (f.getX()), (int) std::nearbyint (f.getY()), (int) std::nearbyint (f.getWidth()),
             (int) std::nearbyint (f.getHeight()) };
}

juce::String MarlockEditor::cabName() const
{
    return mk::face::cabName (cabRow.selected, cabLook);
}

juce::Rectangle<float> MarlockEditor::stageAmpArea() const
{
    // A cabinet-specific hotspot is used when the manifest has a non-empty one, for example
    // "stageAmpArea2x12"; otherwise the shared one is used.
    const auto r = rectOf ("stageAmpArea" + cabName());
    return r.getWidth() > 0.0f && r.getHeight() > 0.0f ? r : rectOf ("stageAmpArea");
}

float MarlockEditor::floorCableY (const juce::String&, float, float fallbackY) const
{
    return fallbackY;
}

void MarlockEditor::layoutFace()
{
    // A control is hidden when its page is not showing, or when its rect is empty.
    const auto placeAt = [this] (juce::Component& c, juce::Rectangle<float> r, bool show)
    {
        if (! show)
        {
            c.setVisible (false);
            return;
        }
        c.setVisible (r.getWidth() > 0.0f && r.getHeight() > 0.0f);
        c.setBounds (toScreen (r));
    };

    for (int k = 0; k < pageTabs.size(); ++k)
    {
        placeAt (*pageTabs[k], rectOf (mk::face::tabNames[k]), true);
        // The tab of the current page is shown pressed without firing its click.
        pageTabs[k]->setToggleState (k == page, juce::dontSendNotification);
    }
    placeAt (ampKey, stageAmpArea(), page == 0);
    placeAt (rackKey, rectOf ("stageRackArea"), page == 0);
    placeAt (pedalboardKey, rectOf ("stagePedalsArea"), page == 0);

    for (auto* group : allGroups())
        group->setVisible (false);
    for (auto* label : allLabels())
        label->setVisible (false);
}
