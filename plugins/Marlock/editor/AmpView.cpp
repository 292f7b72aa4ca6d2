// The Amp page's two views (head and speakers), the slide between them, and the microphone.
#include "editor/MarlockEditor.h"
#include "editor/FaceNames.h"

#include <cmath>

namespace
{
const char* const notWithIr = ", not used with an IR";

// How far the Amp page's microphone can be pulled back from the grille, in design pixels.
constexpr float micReach = 120.0f;

float normalisedValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* p = state.getParameter (id);
    return p != nullptr ? juce::jlimit (0.0f, 1.0f, p->getValue()) : 0.0f;
}

// Sets a parameter's normalised value through its attachment (which takes real values).
void setNormalised (juce::AudioProcessorValueTreeState& state, const char* id, juce::ParameterAttachment* attachment,
                    float value, bool completeGesture)
{
    auto* p = state.getParameter (id);
    if (p == nullptr || attachment == nullptr)
        return;
    const float real = p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value));
    if (completeGesture)
        attachment->setValueAsCompleteGesture (real);
    else
        attachment->setValueAsPartOfGesture (real);
}

// Where along its width a microphone of that type grows from as it moves back.
float growthAnchor (const juce::String& type)
{
    return type == "Ribbon" ? 0.5f : type == "Condenser" ? 0.625f : 0.4f;
}
} // namespace

double MarlockEditor::faceNow()
{
    return faceClock ? faceClock() : juce::Time::getMillisecondCounterHiRes();
}

void MarlockEditor::showAmpView (bool down, bool animate)
{
    ampDown = down;
    processor.apvts.state.setProperty ("editorAmpDown", down, nullptr);
    if (! faceMode)
        return;
    if (animate)
    {
        startSlide();
        return;
    }
    slideTimer.stopTimer();
    sliding = false;
    slideTo = slideY = slideTarget();
    layoutFace();
    repaint();
}

float MarlockEditor::slideTarget() const
{
    return ampDown ? rectOf ("ampSlide" + cabName()).getY() : 0.0f;
}

void MarlockEditor::startSlide()
{
    slideFrom = slideY;
    slideTo = slideTarget();
    if (page != 2 || std::abs (slideTo - slideFrom) < 0.5f)
    {
        slideTimer.stopTimer();
        sliding = false;
        slideY = slideTo;
    }
    else
    {
        sliding = true;
        slideStart = faceNow();
        slideTimer.startTimerHz (60);
    }
    if (faceMode)
        layoutFace();
    repaint();
}

void MarlockEditor::tick()
{
    if (! sliding)
    {
        slideTimer.stopTimer();
        return;
    }
    const double t = (faceNow() - slideStart) / 250.0;
    if (t < 0.0)
        slideY = slideFrom;
    else if (t < 1.0)
    {
        const auto f = (float) t;
        slideY = slideFrom + (slideTo - slideFrom) * f * f * (3.0f - 2.0f * f);
    }
    else
    {
        slideY = slideTo;
        sliding = false;
        slideTimer.stopTimer();
    }
    layoutFace();
    repaint();
}

void MarlockEditor::cabChanged()
{
    updateIrKeys();
    if (ampDown)
        startSlide();
    if (faceMode)
        layoutFace();
    repaint();
}

void MarlockEditor::updateIrKeys()
{
    const bool ir = cabRow.selected == mk::face::irCab;
    for (auto* row : { &speakerRow, &micRow })
        for (auto* key : row->keys)
        {
            const auto plain = key->getDescription().upToFirstOccurrenceOf (notWithIr, false, false);
            key->setEnabled (! ir);
            key->setMouseCursor (ir ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
            key->setDescription (ir ? plain + notWithIr : plain);
        }
    speakerGroup.setEnabled (! ir);
    micGroup.setEnabled (! ir);
}

juce::String MarlockEditor::micLayer (const juce::String& prefix, const juce::String& cab) const
{
    const int choice = micRow.selected;
    if (choice >= 2)
        return mk::face::micLayer (prefix, cab, 2);
    if (choice == 1)
    {
        const auto condenser = mk::face::micLayer (prefix, cab, 1);
        if (skin.art (condenser) != nullptr && hasSize (rectOf (mk::face::micBase (prefix, cab, "Condenser"))))
            return condenser;
    }
    return mk::face::micLayer (prefix, cab, 0);
}

juce::Rectangle<float> MarlockEditor::micRect (const juce::String& prefix, const juce::String& cab) const
{
    const auto cap = rectOf (mk::face::micCap (prefix, cab));
    const auto edge = rectOf (mk::face::micEdge (prefix, cab));
    const auto type = mk::face::micTypeOf (micLayer (prefix, cab));
    auto r = rectOf (mk::face::micBase (prefix, cab, type));

    const float p = 2.0f * normalisedValue (processor.apvts, "micPosition");
    r = r.translated ((edge.getX() - cap.getX()) * p, (edge.getY() - cap.getY()) * p);
    if (prefix != "amp")
        return r;

    // Seen from the front, a microphone pulled back grows toward the viewer, its foot fixed.
    if (r.getHeight() <= 0.0f)
        return {};
    const float d = micReach * normalisedValue (processor.apvts, "micDistance");
    const float s = 1.0f + d / r.getHeight();
    const float a = growthAnchor (type);
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    return { (x + a * w) - a * w * s, y + h - h * s, w * s, h * s };
}

bool MarlockEditor::onMic (juce::Point<float> point) const
{
    const auto* picture = skin.art (micLayer ("amp", cabName()));
    if (picture == nullptr)
        return true;
    const auto& image = picture->forScale (1.0f);
    auto r = micRect ("amp", cabName());
    r.setY (r.getY() - slideY);

    const auto area = getDesignArea();
    const float s = getUiScale();
    const juce::Point<float> p ((point.x - (float) area.getX()) / s, (point.y - (float) area.getY()) / s);

    if (! image.isValid() || ! r.contains (p) || rectOf ("ampOutputPlate").contains (p)
        || rectOf ("ampInputPlate").contains (p))
        return false;
    const int column = (int) ((float) image.getWidth() * (p.x - r.getX()) / r.getWidth());
    const int row = (int) ((float) image.getHeight() * (p.y - r.getY()) / r.getHeight());
    return image.getPixelAt (column, row).getAlpha() > 0x40;
}

void MarlockEditor::placeMicGrip()
{
    const auto cab = cabName();
    const bool shown = page == 2 && ampDown && ! sliding && mk::face::cabHasMicrophone (cab)
                       && cabRow.selected != mk::face::irCab;
    if (! shown)
    {
        micGrip.setVisible (false);
        endMicDrag(); // a running drag's gestures are closed
        micGrip.activeSource = -1;
        return;
    }

    const auto r = micRect ("amp", cab);
    const auto area = getDesignArea();
    const float s = getUiScale();
    const int left = (int) std::nearbyint (r.getX() * s + (float) area.getX());
    const int right = left + (int) std::nearbyint (r.getWidth() * s);
    const int top = (int) std::nearbyint ((r.getY() - slideY) * s + (float) area.getY());
    const int bottom = top + (int) std::nearbyint (r.getHeight() * s);
    const auto bounds = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom).getIntersection (getLocalBounds());
    micGrip.setBounds (bounds.isEmpty() ? juce::Rectangle<int>() : bounds);
    micGrip.setVisible (true);

    const auto cm = [] (float v, float span) { return juce::String ((int) std::nearbyint (span * juce::jlimit (0.0f, 1.0f, v))); };
    micGrip.setTitle ("Microphone, " + cm (normalisedValue (processor.apvts, "micPosition"), 20.0f)
                      + " cm off the centre, " + cm (normalisedValue (processor.apvts, "micDistance"), 30.0f)
                      + " cm back");
}

void MarlockEditor::beginMicDrag()
{
    micDrag = 0;
}

void MarlockEditor::dragMicBy (float dx, float dy)
{
    if (micDrag < 0)
        return;
    if (micDrag == 0)
    {
        if (juce::jmax (std::abs (dx), std::abs (dy)) < 8.0f)
            return;
        micDrag = 1;
        micDragStart = { dx, dy };
        micStartPosition = normalisedValue (processor.apvts, "micPosition");
        micStartDistance = normalisedValue (processor.apvts, "micDistance");
        if (micPositionAttachment != nullptr)
            micPositionAttachment->beginGesture();
        if (micDistanceAttachment != nullptr)
            micDistanceAttachment->beginGesture();
    }

    const auto cab = cabName();
    const float s = getUiScale();
    const float span = 2.0f * (rectOf (mk::face::micEdge ("amp", cab)).getX() - rectOf (mk::face::micCap ("amp", cab)).getX());
    // Each set moves the grip (the attachments' callback), so this drag's values are read first.
    const float position = (dx - micDragStart.x) / s / span + micStartPosition;
    const float distance = (micDragStart.y - dy) / s / micReach + micStartDistance;
    if (span != 0.0f)
        setNormalised (processor.apvts, "micPosition", micPositionAttachment.get(), position, false);
    setNormalised (processor.apvts, "micDistance", micDistanceAttachment.get(), distance, false);
}

void MarlockEditor::endMicDrag()
{
    if (micDrag == 1)
    {
        if (micPositionAttachment != nullptr)
            micPositionAttachment->endGesture();
        if (micDistanceAttachment != nullptr)
            micDistanceAttachment->endGesture();
    }
    micDrag = -1;
}

bool MarlockEditor::micKey (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const char* id = nullptr;
    juce::ParameterAttachment* attachment = nullptr;
    float step = 0.02f;
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        id = "micPosition";
        attachment = micPositionAttachment.get();
        step = code == juce::KeyPress::leftKey ? -step : step;
    }
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        id = "micDistance";
        attachment = micDistanceAttachment.get();
        step = code == juce::KeyPress::downKey ? -step : step;
    }
    else
        return false;

    setNormalised (processor.apvts, id, attachment, normalisedValue (processor.apvts, id) + step, true);
    return true;
}

int MarlockEditor::hoveredSpeaker() const
{
    if (cabRow.selected == mk::face::irCab)
        return -1;
    for (int i = 0; i < speakerRow.keys.size(); ++i)
    {
        const auto* key = speakerRow.keys[i];
        if (key->isVisible() && (key->isMouseOver() || key->hasKeyboardFocus (false)))
            return i;
    }
    return -1;
}

void MarlockEditor::micPlaced()
{
    if (constructed && (page == 0 || page == 2))
    {
        placeMicGrip();
        repaint();
    }
}
