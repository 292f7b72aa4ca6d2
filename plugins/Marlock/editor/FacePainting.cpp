// The pictures of each page of the pictorial face.
#include "editor/MarlockEditor.h"
#include "editor/FaceNames.h"

// Paints the current page's base picture (page clamped to 0..3, so 7 draws rackPlate) and then all
// four tabs, the current one down; each picture is stretched over its mapped layout rect and
// skipped when absent or without area.
void MarlockEditor::paintFace (juce::Graphics& g)
{
    g.fillAll (rk::colours::background);
    const float s = skin.pixelScale (g);
    const auto draw = [&] (const juce::String& name)
    {
        const auto r = rectOf (name);
        if (auto* art = skin.art (name))
            if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
                art->draw (g, toScreenF (r), s, juce::RectanglePlacement::stretchToFit);
    };

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (getDesignArea());
    const char* const bases[4] = { "stagePlate", "pedalsBoard", "ampGround", "rackPlate" };
    draw (bases[juce::jlimit (0, 3, page)]);
    for (int k = 0; k < 4; ++k)
        draw (mk::face::tabName (k, k == page));
}

void MarlockEditor::paintPlateGroupOff (juce::Graphics&, const juce::String&, int, float) const {}
