// Pedal order on the Pedals page and rack-unit order on the Rack page.
#include "editor/MarlockEditor.h"

#include <cmath>

MarlockEditor::UnitGrip& MarlockEditor::pedalGrip (int code)
{
    // Codes outside 0 to 2 are clamped, so they return the first or last grip instead of reading
    // past the array.
    return *pedalGrips[juce::jlimit (0, 2, code)];
}

int MarlockEditor::pedalPlace (int code) const
{
    const auto& row = mk::Engine::pedalOrders[juce::jlimit (0, 5, currentPedalOrder)];
    // Gives 0 or 1 when the code sits first or second in the current row, and 2 otherwise,
    // including for a code not in the row.
    return row[0] == code ? 0 : row[1] == code ? 1 : 2;
}

float MarlockEditor::pedalMove (int, bool) const
{
    return 0.0f;
}

void MarlockEditor::updatePedalTitles() {}

void MarlockEditor::swapPedals (int, int) {}

bool MarlockEditor::pedalKey (int, const juce::KeyPress&)
{
    return false;
}

void MarlockEditor::beginPedalDrag (int) {}
void MarlockEditor::dragPedalBy (float) {}
void MarlockEditor::endPedalDrag() {}

void MarlockEditor::setLoopOrder (int order)
{
    if (loopOrderAttachment != nullptr)
        loopOrderAttachment->setValueAsCompleteGesture (order != 0 ? 1.0f : 0.0f);
}

bool MarlockEditor::unitKey (int, const juce::KeyPress&)
{
    return false;
}

void MarlockEditor::beginUnitDrag (int) {}
void MarlockEditor::dragUnitBy (float, float) {}
void MarlockEditor::endUnitDrag() {}

void MarlockEditor::loopOrderChanged (float value)
{
    currentLoopOrder = (int) std::nearbyint (value);
    // Layout and repaint wait until construction has finished.
    if (constructed)
    {
        layoutFace();
        repaint();
    }
}

void MarlockEditor::pedalOrderChanged (float value)
{
    // Rounds, then clamps to the six order rows: 2.6 gives 3 and 7 gives 5.
    currentPedalOrder = juce::jlimit (0, 5, (int) std::nearbyint (value));
    updatePedalTitles();
    if (constructed)
    {
        layoutFace();
        repaint();
    }
}
