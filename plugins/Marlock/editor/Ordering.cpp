// Pedal order on the Pedals page and rack-unit order on the Rack page.
#include "editor/MarlockEditor.h"
#include "editor/FaceNames.h"

#include <cmath>

namespace
{
const char* const pedalNames[3] = { "Plimm", "Teffle", "Fritch" };
const char* const placeWords[3] = { "first", "second", "third" };
// Each pedal's body at its home place (pedal order 0), by pedal code.
const char* const pedalBodies[3] = { "pedalsComp", "pedalsChorusPlate", "pedalsFuzz" };
} // namespace

MarlockEditor::UnitGrip& MarlockEditor::pedalGrip (int code)
{
    return *pedalGrips[juce::jlimit (0, 2, code)];
}

int MarlockEditor::pedalPlace (int code) const
{
    const auto& row = mk::Engine::pedalOrders[juce::jlimit (0, 5, currentPedalOrder)];
    return row[0] == code ? 0 : row[1] == code ? 1 : 2;
}

float MarlockEditor::pedalMove (int code, bool withDrag) const
{
    const auto o = rectOf (mk::face::pedalsOrder (currentPedalOrder));
    float offset = code == 2 ? o.getX() : code == 1 ? o.getY() : o.getWidth();
    if (withDrag && code == draggedPedal)
        offset += pedalDragX;
    return offset;
}

juce::Rectangle<float> MarlockEditor::pedalBody (int code) const
{
    return rectOf (pedalBodies[juce::jlimit (0, 2, code)]);
}

void MarlockEditor::updatePedalTitles()
{
    for (int code = 0; code < pedalGrips.size() && code < 3; ++code)
    {
        const juce::String name = pedalNames[code], place = placeWords[pedalPlace (code)];
        pedalGrips[code]->setTitle (name + " pedal, " + place + " of 3");
        pedalGrips[code]->setDescription ("The " + name + " pedal, " + place
                                          + " in the signal before the amp. Left and Right swap it with the pedal "
                                            "beside it.");
    }
}

void MarlockEditor::swapPedals (int a, int b)
{
    if (pedalOrderAttachment == nullptr)
        return;
    const auto& row = mk::Engine::pedalOrders[juce::jlimit (0, 5, currentPedalOrder)];
    int n[3];
    for (int i = 0; i < 3; ++i)
        n[i] = row[i] == a ? b : row[i] == b ? a : row[i];
    for (int order = 0; order < 6; ++order)
        if (mk::Engine::pedalOrders[order][0] == n[0] && mk::Engine::pedalOrders[order][1] == n[1])
        {
            pedalOrderAttachment->setValueAsCompleteGesture ((float) order);
            return;
        }
}

bool MarlockEditor::pedalKey (int code, const juce::KeyPress& key)
{
    const int k = key.getKeyCode();
    if (k != juce::KeyPress::leftKey && k != juce::KeyPress::rightKey)
        return false;
    // Left moves the pedal one place on in the chain (further left on the board), Right one back.
    const auto& row = mk::Engine::pedalOrders[juce::jlimit (0, 5, currentPedalOrder)];
    const int at = pedalPlace (code);
    const int to = at + (k == juce::KeyPress::leftKey ? 1 : -1);
    if (to < 0 || to > 2)
        return false;
    swapPedals (code, row[to]);
    return true;
}

void MarlockEditor::beginPedalDrag (int code)
{
    pedalDragX = 0.0f;
    draggedPedal = juce::jlimit (0, 2, code);
    layoutFace();
    repaint();
}

void MarlockEditor::dragPedalBy (float dx)
{
    if (draggedPedal < 0)
        return;
    const auto before = pedalDragArea();
    const auto body = pedalBody (draggedPedal);
    const float x = body.getX() + pedalMove (draggedPedal, false);
    const auto leftmost = rectOf ("pedalsFuzz"), rightmost = rectOf ("pedalsComp");
    const float low = leftmost.getX() - x;
    pedalDragX = dx < low ? low : juce::jmin (dx, rightmost.getRight() - (x + body.getWidth()));
    layoutFace();
    repaint (before.getUnion (pedalDragArea()));
}

void MarlockEditor::endPedalDrag()
{
    if (draggedPedal < 0)
        return;
    const int dragged = draggedPedal;
    const auto body = pedalBody (dragged);
    const float cx = pedalMove (dragged, true) + body.getX() + body.getWidth() / 2.0f;
    int target = -1;
    for (int code = 0; code < 3; ++code)
    {
        if (code == dragged)
            continue;
        const auto other = pedalBody (code);
        const float left = other.getX() + pedalMove (code, false);
        if (cx >= left && cx < left + body.getWidth())
            target = code;
    }
    draggedPedal = -1;
    pedalDragX = 0.0f;
    if (target >= 0)
        swapPedals (dragged, target);
    // Also after a swap: without a parameter to set, the pedal must still be put down.
    layoutFace();
    repaint();
}

juce::Rectangle<int> MarlockEditor::pedalDragArea() const
{
    if (draggedPedal < 0)
        return {};
    // The dragged pedal's whole picture with its lever, lamp and switch, and its shadow 8 right
    // and 14 down; a margin for the brush that swings off the Teffle's head.
    const auto moved = [&] (const char* name) { return rectOf (name).translated (pedalMove (draggedPedal, true), 0.0f); };
    const char* const pictures[3] = { "pedalsComp", "pedalsChorus", "pedalsFuzz" };
    auto r = moved (pictures[draggedPedal]).getUnion (pedalBody (draggedPedal).translated (pedalMove (draggedPedal, true), 0.0f));
    if (draggedPedal == 1)
        r = r.getUnion (moved ("pedalsChorusLeverClip")).getUnion (moved ("pedalsChorusBrush"));
    r = r.getUnion (r.translated (8.0f, 14.0f)).expanded (24.0f);
    return toScreenF (r).getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

void MarlockEditor::setLoopOrder (int order)
{
    if (loopOrderAttachment != nullptr)
        loopOrderAttachment->setValueAsCompleteGesture (order != 0 ? 1.0f : 0.0f);
}

bool MarlockEditor::unitKey (int unit, const juce::KeyPress& key)
{
    const int k = key.getKeyCode();
    const int slot = unitSlot (unit);
    const bool swap = k == juce::KeyPress::returnKey || k == juce::KeyPress::spaceKey
                      || (k == juce::KeyPress::downKey && slot == 1) || (k == juce::KeyPress::upKey && slot == 2);
    if (! swap)
        return false;
    setLoopOrder (currentLoopOrder == 0 ? 1 : 0);
    return true;
}

void MarlockEditor::beginUnitDrag (int unit)
{
    unitDragOffset = {};
    draggedUnit = juce::jlimit (0, 1, unit);
    layoutFace();
    repaint();
}

void MarlockEditor::dragUnitBy (float dx, float dy)
{
    if (draggedUnit < 0)
        return;
    const auto before = unitDragArea();
    unitDragOffset = { dx, dy };
    layoutFace();
    repaint (before.getUnion (unitDragArea()));
}

void MarlockEditor::endUnitDrag()
{
    if (draggedUnit < 0)
        return;
    const int slot = unitSlot (draggedUnit);
    const auto own = rectOf (mk::face::rackSlot (slot));
    const auto other = rectOf (mk::face::rackSlot (3 - slot));
    const juce::Point<float> centre (own.getCentreX() + unitDragOffset.x, own.getCentreY() + unitDragOffset.y);
    draggedUnit = -1;
    unitDragOffset = {};
    if (other.contains (centre))
    {
        setLoopOrder (currentLoopOrder == 0 ? 1 : 0);
        repaint();
        return;
    }
    layoutFace();
    repaint();
}

juce::Rectangle<int> MarlockEditor::unitDragArea() const
{
    if (draggedUnit < 0)
        return {};
    // The unit's picture fills its slot; its lamp and rocker lie inside; its shadow 8 right, 14 down.
    auto r = rectOf (mk::face::rackSlot (unitSlot (draggedUnit))).translated (unitDragOffset.x, unitDragOffset.y);
    r = r.getUnion (r.translated (8.0f, 14.0f)).expanded (8.0f);
    return toScreenF (r).getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

void MarlockEditor::loopOrderChanged (float value)
{
    currentLoopOrder = (int) std::nearbyint (value);
    if (constructed)
    {
        layoutFace();
        repaint();
    }
}

void MarlockEditor::pedalOrderChanged (float value)
{
    currentPedalOrder = juce::jlimit (0, 5, (int) std::nearbyint (value));
    updatePedalTitles();
    if (constructed)
    {
        layoutFace();
        repaint();
    }
}
