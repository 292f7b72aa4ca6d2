// The Teffle pedal's Speed lever and the brush that follows it on a spring.
#include "editor/MarlockEditor.h"
#include "editor/PedalBrush.h"

#include <cmath>

namespace
{
constexpr float degree = 0.017453292f;
constexpr int chorusPedal = 1;

// Spring of 3 Hz with a damping ratio of 0.45, integrated in steps of 1/240 s.
constexpr float stiffness = 355.30576f;
constexpr float damping = 16.9646f;
constexpr double substep = 1.0 / 240.0;
constexpr double longestStep = 0.05;

const juce::Colour brushShadow { 0xbf0b0806 };

// An ARGB software image with the picture's pixels, whatever the picture's format and type.
juce::Image softwareArgbCopy (const juce::Image& picture)
{
    juce::Image copy (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (copy);
    g.drawImageAt (picture, 0, 0);
    return copy;
}

juce::Point<float> unitAt (float angle)
{
    return { std::sin (angle), -std::cos (angle) };
}

double secondsNow()
{
    return MarlockEditor::teffleClock ? MarlockEditor::teffleClock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}
} // namespace

pedalbrush::TeffleMotion::~TeffleMotion()
{
    brushSource = maskSource = brush = mask = back = front = juce::Image();
}

const juce::Image* pedalbrush::TeffleMotion::layer (const juce::Image& brushPicture, const juce::Image& maskPicture,
                                                    float scale, float leverAngle, bool wantFront)
{
    if (! brushPicture.isValid() || ! maskPicture.isValid() || brushRect.getWidth() <= 0.0f || brushRect.getHeight() <= 0.0f)
        return nullptr;

    if (brushPicture != brushSource)
    {
        brushSource = brushPicture;
        brush = softwareArgbCopy (brushPicture);
        renderedLever = -1000000.0f;
    }
    if (maskPicture != maskSource)
    {
        maskSource = maskPicture;
        mask = softwareArgbCopy (maskPicture);
        renderedLever = -1000000.0f;
    }

    const auto pixels = [scale] (float length, int most)
    {
        const double n = std::ceil ((double) scale * (double) length);
        return n >= (double) most ? most : (n <= 1.0 || ! std::isfinite (n) ? 1 : (int) n);
    };
    const int w = pixels (brushRect.getWidth(), 2048);
    const int h = pixels (brushRect.getHeight(), 1024);
    if (back.getWidth() != w || back.getHeight() != h)
    {
        back = juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        front = juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        renderedLever = -1000000.0f;
    }

    if (leverAngle != renderedLever || angle != renderedSpring)
    {
        renderedLever = leverAngle;
        renderedSpring = angle;

        const auto lever = unitAt (leverAngle);
        const float tipRadius = lipRadius + tipOffset * size;
        BrushBend bend;
        bend.rect = brushRect;
        bend.leverTip = pivot + lever * tipRadius;
        bend.springTip = pivot + unitAt (angle) * tipRadius;
        bend.stalk = lever * -(stalkFactor * size);
        bend.side = { std::cos (leverAngle), std::sin (leverAngle) };
        bend.along = lever;
        bend.strength = pullFactor * halfWidth;
        bend.pullWidth = widthFactor * size;
        bend.alongScale = 1.35f;
        bend.dragWidth = widthFactor * size;
        bend.unit = size;
        bend.maskRed = true;
        bend.shadow = brushShadow;
        bendBrush (brush, mask, back, bend);

        teffleFront (back, mask, front, brushRect, pivot + lever * (lipRadius + lipInset * size), bend.side, bend.along,
                     halfWidth, size, behind);
    }
    return wantFront ? &front : &back;
}

//==============================================================================
float MarlockEditor::leverTurn() const
{
    const auto swing = rectOf ("pedalsChorusLeverSwing");
    auto& speed = const_cast<juce::Slider&> (leverKnob.slider); // the framework does not mark it const
    const auto p = (float) speed.valueToProportionOfLength (speed.getValue());
    return swing.getY() + (swing.getWidth() - swing.getY()) * p - swing.getX();
}

bool MarlockEditor::onLever (juce::Point<float> point) const
{
    const auto* art = skin.art ("pedalsChorusLever");
    auto rect = rectOf ("pedalsChorusLever");
    if (art == nullptr || rect.getWidth() <= 0.0f || rect.getHeight() <= 0.0f)
        return true;
    const auto& image = art->decode (1);
    if (! image.isValid())
        return true;

    const float d = pedalMove (chorusPedal, true);
    const auto pivot = rectOf ("pedalsChorusLeverPivot").getPosition().translated (d, 0.0f);
    rect = rect.translated (d, 0.0f);

    const float s = getUiScale();
    const auto origin = getDesignArea().getPosition().toFloat();
    const float px = (point.x - origin.x) / s - pivot.x;
    const float py = (point.y - origin.y) / s - pivot.y;
    const float a = leverTurn() * degree;
    const float x = pivot.x + std::cos (a) * px + std::sin (a) * py;
    const float y = pivot.y - std::sin (a) * px + std::cos (a) * py;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (const float dy : { -4.0f, 0.0f, 4.0f })
        for (const float dx : { -4.0f, 0.0f, 4.0f })
        {
            const int column = (int) std::floor ((float) image.getWidth() * (x + dx - rect.getX()) / rect.getWidth());
            const int row = (int) std::floor ((float) image.getHeight() * (y + dy - rect.getY()) / rect.getHeight());
            if (column >= 0 && row >= 0 && column < image.getWidth() && row < image.getHeight()
                && pixels.getPixelColour (column, row).getAlpha() > 40)
                return true;
        }
    return false;
}

void MarlockEditor::setUpTeffle()
{
    teffle.enabled = false;
    if (! (faceMode && skin.manifest.hasRect ("pedalsChorusLeverPivot") && skin.art ("pedalsChorusBrush") != nullptr
           && skin.art ("pedalsChorusBrushMask") != nullptr))
        return;

    const auto stalk = rectOf ("pedalsChorusStalk");
    teffle.halfWidth = stalk.getX();
    teffle.lipRadius = stalk.getY();
    teffle.size = stalk.getWidth();
    teffle.pivot = rectOf ("pedalsChorusLeverPivot").getPosition();
    teffle.brushRect = rectOf ("pedalsChorusBrush");
    teffle.enabled = teffle.halfWidth > 0.0f && teffle.lipRadius > 0.0f && teffle.size > 0.0f
                     && teffle.brushRect.getWidth() > 0.0f && teffle.brushRect.getHeight() > 0.0f;
    restTeffle();
}

void MarlockEditor::wakeTeffle()
{
    if (! teffle.enabled || teffleTimer.isTimerRunning())
        return;
    teffle.time = secondsNow();
    teffleTimer.startTimerHz (60);
}

void MarlockEditor::tickTeffle()
{
    if (! teffle.enabled || page != 1)
    {
        teffleTimer.stopTimer();
        return;
    }

    const double now = secondsNow();
    const float target = leverTurn() * degree;
    const double dt = now - teffle.time;
    teffle.time = now;
    const float before = teffle.angle;

    if (dt > 0.0)
    {
        double h = juce::jmin (dt, longestStep);
        const auto step = [&] (float length)
        {
            const float acc = (target - teffle.angle) * stiffness - teffle.velocity * damping;
            teffle.velocity += acc * length;
            teffle.angle += teffle.velocity * length;
        };
        while (h > substep)
        {
            step ((float) substep);
            h -= substep;
        }
        step ((float) h);
    }

    if (std::abs (target - teffle.angle) * teffle.lipRadius < 0.01f * teffle.size
        && std::abs (teffle.velocity) * teffle.lipRadius < 0.02f * teffle.size)
    {
        teffle.angle = target;
        teffle.velocity = 0.0f;
        teffleTimer.stopTimer();
    }

    if (teffle.angle != before)
        repaintDesignPatch (teffle.brushRect.translated (pedalMove (chorusPedal, true), 0.0f));
}

void MarlockEditor::restTeffle()
{
    teffle.velocity = 0.0f;
    teffle.renderedLever = -1000000.0f;
    teffle.angle = leverTurn() * degree;
}

void MarlockEditor::paintChorusLever (juce::Graphics& g, float pixelScale)
{
    const float d = pedalMove (chorusPedal, true);
    const float s = getUiScale();
    const auto pivot = toScreenF (rectOf ("pedalsChorusLeverPivot").translated (d, 0.0f)).getPosition();

    paintTeffleBrush (g, pixelScale, false);
    {
        juce::Graphics::ScopedSaveState state (g);
        if (teffle.enabled)
        {
            // The stalk disappears into the slot below the brush's lip.
            const float radius = (teffle.lipRadius + teffle.lipInset * teffle.size) * s;
            juce::Path outside;
            outside.addRectangle (getLocalBounds().toFloat());
            outside.addEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (pivot));
            outside.setUsingNonZeroWinding (false);
            g.reduceClipRegion (outside);
        }
        else if (const auto* clip = skin.art ("pedalsChorusLeverClip"))
        {
            const auto& picture = clip->forScale (pixelScale);
            const auto area = toScreenF (rectOf ("pedalsChorusLeverClip").translated (d, 0.0f));
            if (picture.isValid() && area.getWidth() > 0.0f && area.getHeight() > 0.0f)
                g.reduceClipRegion (picture, juce::AffineTransform::scale (area.getWidth() / (float) picture.getWidth(),
                                                                           area.getHeight() / (float) picture.getHeight())
                                                 .translated (area.getPosition()));
        }

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.addTransform (juce::AffineTransform::rotation (leverTurn() * degree, pivot.x, pivot.y));
        if (const auto* lever = skin.art ("pedalsChorusLever"))
            lever->draw (g, toScreenF (rectOf ("pedalsChorusLever").translated (d, 0.0f)), pixelScale,
                         juce::RectanglePlacement::stretchToFit);
    }
    if (const auto* slotFront = skin.art ("pedalsChorusSlotFront"))
        slotFront->draw (g, toScreenF (rectOf ("pedalsChorusSlotFront").translated (d, 0.0f)), pixelScale,
                         juce::RectanglePlacement::stretchToFit);
    paintTeffleBrush (g, pixelScale, true);
}

void MarlockEditor::paintTeffleBrush (juce::Graphics& g, float pixelScale, bool front)
{
    const auto* brush = skin.art ("pedalsChorusBrush");
    const auto* mask = skin.art ("pedalsChorusBrushMask");
    if (! teffle.enabled || brush == nullptr || mask == nullptr)
        return;
    if (const auto* image = teffle.layer (brush->forScale (pixelScale), mask->forScale (pixelScale), pixelScale,
                                          leverTurn() * degree, front))
        g.drawImage (*image, toScreenF (teffle.brushRect.translated (pedalMove (chorusPedal, true), 0.0f)));
}

void MarlockEditor::speedChanged()
{
    if (constructed && page == 1)
    {
        repaint();
        wakeTeffle();
    }
}
