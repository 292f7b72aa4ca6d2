// The code-drawn face: the kit's plain knobs, button groups and labels in a grid, used when
// the art catalogue lacks the pictorial face's base pictures.
#include "editor/MarlockEditor.h"

#include <cmath>

namespace
{
// Nearest whole number, halves to even.
int rne (float v)
{
    return (int) std::nearbyint (v);
}

// Negative sizes become zero, so parts squeezed out of a tight area end up empty instead of
// getting invalid bounds.
void placeClamped (juce::Component& c, int x, int y, int w, int h)
{
    c.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}
} // namespace

// Insets the rect 4 pixels on every side, then stacks a label of up to 20 rows, the group of up to
// 26 rows (8 more in at each side) and a 2-row gap, and the knobs share what is left. Each part
// takes at most the rows remaining, so a short rect leaves the later parts empty rather than
// overlapping: height 60 gives 52 inner rows, 20 label, 26 group, 2 gap and 4 for the knobs.
void MarlockEditor::layoutPedal (juce::Rectangle<int> r, juce::Label& label, rk::ButtonGroup& group,
                                 std::initializer_list<rk::Knob*> knobs)
{
    const int ix = r.getX() + 4, iw = juce::jmax (0, r.getWidth() - 8), ih = juce::jmax (0, r.getHeight() - 8);
    int y = r.getY() + 4, rows = ih;

    const int labelRows = juce::jmin (20, rows);
    placeClamped (label, ix, y, iw, labelRows);
    y += labelRows;
    rows -= labelRows;

    const int groupRows = juce::jmin (26, rows);
    placeClamped (group, ix + 8, y, iw - 16, groupRows);
    y += groupRows;
    rows -= groupRows;

    const int gap = juce::jmin (2, rows);
    y += gap;
    rows -= gap;

    // Equal knob widths by integer division; the remainder stays unused at the right (width 100
    // with three knobs gives 33 each and 1 spare), and jmax keeps an empty list from dividing by
    // zero.
    const int kw = iw / juce::jmax (1, (int) knobs.size());
    int x = ix, widthLeft = iw;
    for (auto* knob : knobs)
    {
        const int w = juce::jmin (kw, widthLeft);
        placeClamped (*knob, x, y, w, rows);
        x += w;
        widthLeft -= w;
    }
}

void MarlockEditor::layoutCodeDrawn (juce::Rectangle<int> area)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The effects band: five effect columns and the loop order between Fuzz and Reverb.
    const int bandH = juce::jmin (rne ((float) h * 0.36f), h);
    // Six nominal columns of w/6, with the loop-order column at 0.65 and the Delay column at 1.35
    // of that, which still sum to six: w = 1200 gives 200, 200, 200, 130, 200, 270. Rounding can
    // push the sum past w, so the loop clamps each column to the width left.
    const float v = (float) juce::jmax (0, w) / 6.0f;
    const int cw = rne (v);
    const int wanted[6] = { cw, cw, cw, rne (0.65f * v), cw, rne (1.35f * v) };
    int colX[6], colW[6];
    for (int i = 0, cx = x, left = w; i < 6; ++i)
    {
        colW[i] = juce::jmax (0, juce::jmin (wanted[i], left));
        colX[i] = cx;
        cx += colW[i];
        left -= colW[i];
    }

    struct Column
    {
        int index;
        juce::Label& label;
        rk::ButtonGroup& group;
        std::initializer_list<rk::Knob*> knobs;
    };
    // Index is the band column each effect takes; column 3 is skipped and holds the loop order.
    // columnRects is filled in this list's order, not by column.
    const Column effects[5] = {
        { 0, compLabel, compGroup, { &sustainKnob, &releaseKnob } },
        { 1, chorusLabel, chorusGroup, { &leverKnob } },
        { 2, fuzzLabel, fuzzGroup, { &fuzzKnob, &fuzzVolumeKnob } },
        { 4, reverbLabel, reverbGroup, { &decayKnob, &reverbMixKnob } },
        { 5, delayLabel, delayGroup, { &timeKnob, &repeatsKnob, &delayMixKnob } },
    };
    for (int k = 0; k < 5; ++k)
    {
        const auto& c = effects[k];
        columnRects[k] = { colX[c.index] + 6, y + 6, juce::jmax (0, colW[c.index] - 12), juce::jmax (0, bandH - 12) };
        layoutPedal (columnRects[k], c.label, c.group, c.knobs);
    }

    {
        // The loop-order label (22) and vertical group (78) form a 100-row block centred in the
        // band's inner height.
        const int lx = colX[3], lw = colW[3];
        const int top = y + 6, ih = juce::jmax (0, bandH - 12);
        const int labelY = top + (ih - 100) / 2;
        placeClamped (loopOrderLabel, lx + 4, labelY, lw - 8, 22);
        loopOrderGroup.setVertical (true);
        placeClamped (loopOrderGroup, lx + 4, labelY + 22, lw - 8, 78);
    }

    // The amp row: ten columns, the Drive switch third.
    const int rowH = juce::jmin (rne ((float) (h - bandH) * 0.55f), h - bandH);
    const int rowY = y + bandH;
    // Ten equal columns of w/10 with the remainder unused; the null entry is the Drive column,
    // where the label (22) and vertical group (58) are centred as an 80-row block.
    const int m = w / 10;
    rk::Knob* const ampColumns[10] = { &inputKnob, &cleanVolumeKnob, nullptr,  &gainKnob,     &driveVolumeKnob,
                                       &bassKnob,  &midKnob,         &trebleKnob, &presenceKnob, &masterKnob };
    for (int i = 0, cx = x, left = w; i < 10; ++i)
    {
        const int c = juce::jmax (0, juce::jmin (m, left));
        if (auto* knob = ampColumns[i])
        {
            placeClamped (*knob, cx + 2, rowY + 2, c - 4, rowH - 4);
        }
        else
        {
            const int labelY = rowY + (rowH - 80) / 2;
            placeClamped (driveLabel, cx + 4, labelY, c - 8, 22);
            driveGroup.setVertical (true);
            placeClamped (driveGroup, cx + 4, labelY + 22, c - 8, 58);
        }
        cx += c;
        left -= c;
    }

    // The bottom strip: Cab with the IR strip, Speaker, Mic, and the Output knob at the right.
    const int by = rowY + rowH + 4;
    // What remains below the amp row, less 4 rows above and 4 below.
    const int bh = juce::jmax (0, (h - bandH - rowH) - 8);
    // The Output knob takes one amp-column width at the right; the rest is split 46% Cab, 27%
    // Speaker and the remainder Mic.
    const int ow = juce::jmin (m, w);
    placeClamped (outputKnob, x + w - ow + 2, by + 2, ow - 4, bh - 4);
    const int rw = w - ow;
    const int lh = juce::jmin (22, bh);

    const int cabW = juce::jmin (rne ((float) rw * 0.46f), rw);
    const int iw = juce::jmax (0, cabW - 16);
    placeClamped (cabLabel, x + 8, by, iw, lh);
    // The IR strip keeps the 692 x 50 design shape at the cab's inner width, e.g. width 400 gives
    // 400 * 50 / 692, about 28.9, rounded to 29, but never more than the rows under the label. The
    // cab group is then centred in the space between label and strip.
    const int sh = juce::jmin (rne ((float) iw * irStripArea.getHeight() / irStripArea.getWidth()), bh - lh);
    if (irPanel != nullptr)
        placeClamped (*irPanel, x + 8, by + bh - sh, iw, sh);
    placeClamped (cabGroup, x + 8, by + lh + (bh - lh - sh - 34) / 2, iw, 34);

    const int x1 = x + cabW;
    const int spW = juce::jmin (rne ((float) rw * 0.27f), rw - cabW);
    // Speaker and Mic groups share this y: centred under their labels with no strip below.
    const int gy = by + lh + (bh - lh - 34) / 2;
    placeClamped (speakerLabel, x1 + 8, by, spW - 16, lh);
    placeClamped (speakerGroup, x1 + 8, gy, spW - 16, 34);

    const int x2 = x1 + spW, w2 = rw - cabW - spW;
    placeClamped (micLabel, x2 + 8, by, w2 - 16, lh);
    placeClamped (micGroup, x2 + 8, gy, w2 - 16, 34);
}
