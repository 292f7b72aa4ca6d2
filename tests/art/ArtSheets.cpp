// Writes pictures of the art catalogue for people to look at: a contact sheet of every picture
// at 1x, and each page composed from its pictures at their places, at 1x and 2x.
//
//     marlock_art_sheets OUTPUT_FOLDER
#include <JuceHeader.h>
#include <RKArt.h>

#include <map>

namespace
{
// Loads the whole RKArt catalogue once. The "art_json" resource supplies the layout, and every
// identifier ending in "x_png" is decoded into an image filed by its base name and scale. Any
// other resource is ignored.
struct Art
{
    // Maps each base name to its images by scale (1 to 3). Because it is a std::map, iteration
    // runs in name order, which is the order contactSheet lays cells out in.
    std::map<juce::String, std::map<int, juce::Image>> pictures;
    // Holds the "layout" member of art_json: each name maps to an [x, y, w, h] array in design
    // pixels. It stays void when art_json is absent, and main treats that as a failure.
    juce::var layout;

    Art()
    {
        for (int i = 0; i < RKArt::namedResourceListSize; ++i)
        {
            const juce::String id (RKArt::namedResourceList[i]);
            int size = 0;
            const char* data = RKArt::getNamedResource (id.toRawUTF8(), size);
            if (id == "art_json")
                layout = juce::JSON::parse (juce::String::fromUTF8 (data, size))["layout"];
            else if (id.endsWith ("x_png"))
            {
                // For "ampKnob2x_png", dropping "x_png" leaves the stem "ampKnob2", whose last
                // character gives scale 2 and whose rest gives the base "ampKnob". For
                // "ampCab1x121x_png", the stem "ampCab1x121" gives scale 1 and the base
                // "ampCab1x12".
                const auto stem = id.dropLastCharacters (5);
                const int scale = stem.getLastCharacter() - '0';
                auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
                // A picture that fails to decode, or whose last stem character is not a digit from
                // 1 to 3, is skipped. A second identifier with the same base and scale would
                // replace the first.
                if (image.isValid() && scale >= 1 && scale <= 3)
                    pictures[stem.dropLastCharacters (1)][scale] = image;
            }
        }
    }

    bool has (const juce::String& name) const { return layout[juce::Identifier (name)].isArray(); }
    juce::Rectangle<float> rect (const juce::String& name) const
    {
        const auto& v = layout[juce::Identifier (name)];
        // A missing or short entry yields an empty rectangle, and Page::draw skips empty boxes, so
        // absent places leave gaps instead of stopping the run.
        if (! v.isArray() || v.size() < 4)
            return {};
        return { (float) v[0], (float) v[1], (float) v[2], (float) v[3] };
    }
    juce::Image picture (const juce::String& name, int scale) const
    {
        auto it = pictures.find (name);
        if (it == pictures.end())
            return {};
        // Falls back from the asked scale to 2x, then 1x, then 3x. For example, asking for scale 2
        // when only 1x and 3x exist returns the 1x image. An unknown name returns an invalid
        // image.
        for (int s : { scale, 2, 1, 3 })
            if (it->second.count (s) != 0)
                return it->second.at (s);
        return {};
    }
};

// One page being composed, in design pixels.
struct Page
{
    // This is only a reference, so the Art must outlive the Page.
    const Art& art;
    int scale;
    juce::Image image;
    // Declared after image because members are built in declaration order, and this Graphics
    // object needs image to exist already.
    juce::Graphics g;

    // The canvas is w*s by h*s pixels, so a 1152x768 page at scale 2 is 2304x1536. Because the
    // transform then multiplies by s, every draw call works in design pixels.
    Page (const Art& a, int s, int w, int h)
        : art (a), scale (s), image (juce::Image::ARGB, w * s, h * s, true), g (image)
    {
        g.fillAll (juce::Colour (0xff1f1d1b));
        g.addTransform (juce::AffineTransform::scale ((float) s));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    }

    void draw (const juce::String& name, juce::Rectangle<float> at, float rotation = 0.0f)
    {
        auto img = art.picture (name, scale);
        if (! img.isValid() || at.getWidth() <= 0 || at.getHeight() <= 0)
            return;
        // Stretches the picture to fill `at` in design units. A 2x picture 80 pixels wide in a box
        // 40 wide is scaled by 0.5, and the page's 2x transform brings it back to 80 device
        // pixels, so it lands 1:1.
        auto t = juce::AffineTransform::scale (at.getWidth() / (float) img.getWidth(), at.getHeight() / (float) img.getHeight())
                     .translated (at.getX(), at.getY());
        if (rotation != 0.0f)
            t = t.rotated (rotation, at.getCentreX(), at.getCentreY());
        g.drawImageTransformed (img, t);
    }
    // Draws a picture at the layout place of the same name, optionally shifted by dx and dy.
    void draw (const juce::String& name, float dx = 0, float dy = 0) { draw (name, art.rect (name).translated (dx, dy)); }

    void needle (const juce::String& window, const juce::String& pivot, float level)
    {
        // The needle starts at the pivot place's top left corner, and its length is that place's
        // width. The window place sets the clip, and its width scales the needle's thickness
        // through k.
        const auto w = art.rect (window), p = art.rect (pivot);
        if (w.isEmpty() || p.getWidth() <= 0)
            return;
        const float k = w.getWidth() / 116.0f, len = p.getWidth();
        juce::Path path;
        // Before rotation the needle points up: it is 5.2k wide at the pivot and tapers to 0.9k at
        // the tip, len above.
        path.addQuadrilateral (-2.6f * k, 0, 2.6f * k, 0, 0.45f * k, -len, -0.45f * k, -len);
        // The angle in degrees is 57*level - 29, capped above at 31 but not clamped below. Level
        // 0.6 gives 5.2, level 0 gives -29, and any level above about 1.05 stops at 31.
        path.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (juce::jmin (57 * level - 29, 31.0f)))
                                 .translated (p.getX(), p.getY()));
        // Restores the clip and colour when the method returns, so later draws on the page are not
        // clipped to the meter window.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (w.getSmallestIntegerContainer());
        g.setColour (juce::Colour (0xff0d0b08).withAlpha (0.28f));
        // The order matters: an offset translucent shadow first, then the dark outline, then the
        // light fill on top.
        g.fillPath (path, juce::AffineTransform::translation (1.6f * k, 0.8f * k));
        g.setColour (juce::Colour (0xff0d0b08));
        g.strokePath (path, juce::PathStrokeType (1.1f * k));
        g.setColour (juce::Colour (0xffe6dcc4));
        g.fillPath (path);
    }

    // The page index picks which of the four tabs gets its "Down" picture, in the order Stage,
    // Pedals, Amp, Rack.
    void tabs (int page)
    {
        static const char* const names[] = { "tabStage", "tabPedals", "tabAmp", "tabRack" };
        for (int k = 0; k < 4; ++k)
            draw (juce::String (names[k]) + (k == page ? "Down" : ""));
        draw ("logo");
        draw ("tunerIcon", { 0, 718, 44, 44 });
        // Uses the layout place when one exists, and otherwise a fixed design rectangle.
        draw ("presetsTab", art.has ("presetsTab") ? art.rect ("presetsTab") : juce::Rectangle<float> (1122, 96, 30, 150));
    }
};

// Index order matters: stage and ampStack index micTypes by mic, which must be 0 to 2, and
// ampStack finds a cabinet's position here to build "ampCab<i>Down".
const char* const cabs[] = { "Direct", "1x12", "2x12", "4x12", "Torn" };
const char* const micTypes[] = { "Dynamic", "Condenser", "Ribbon" };

// Draws the Stage page back to front, each layer covering the ones before it. Order 0 draws no
// board, and nibbet picks a frame from 0 to 4, where 0 draws none.
void stage (Page& p, const juce::String& cab, int mic, int order, bool power, bool drive, int nibbet)
{
    p.draw ("stagePlate");
    p.draw ("stageUnitReverbOn", p.art.rect ("stageRackSlot1"));
    p.draw ("stageUnitDelay", p.art.rect ("stageRackSlot2"));
    p.draw ("stageRackPowerLit");
    p.draw ("stageRackPowerRocker");
    p.draw ("stageRackMeter");
    p.needle ("stageRackMeter", "stageRackMeterPivot", 0.6f);
    p.draw ("stageAmp" + cab);
    if (! power) p.draw ("stagePowerOff" + cab);
    if (! drive) p.draw ("stageDriveOff" + cab);
    if (! power || ! drive) p.draw ("stageDriveLampDark" + cab);
    // Prefers a board drawn for this cabinet, and falls back to the shared board for that order
    // when no such picture exists at 1x.
    if (order > 0)
        p.draw (p.art.picture ("stageBoardOrder" + juce::String (order) + cab, 1).isValid()
                    ? "stageBoardOrder" + juce::String (order) + cab : "stageBoardOrder" + juce::String (order));
    // The "Direct" cabinet gets no microphone or cable layers.
    if (cab != "Direct")
    {
        const auto layer = "stageMic" + juce::String (micTypes[mic]) + cab;
        p.draw ("stageMicCable" + cab);
        p.draw (layer + "Lead");
        p.draw (layer);
        p.draw (layer + "Drape");
    }
    static const char* const frames[] = { "", "stageNibbetTorn", "stageNibbetTornF2", "stageNibbetTornF3", "stageNibbetNod" };
    if (nibbet > 0)
        p.draw (frames[nibbet]);
    p.tabs (0);
}

// Draws the Amp page with its layout-placed layers moved up by slide design pixels. A
// hoveredSpeaker from 0 to 2 picks a cone colour, and a negative value draws the plain cabinet.
void ampStack (Page& p, const juce::String& cab, int mic, float slide, bool down, int hoveredSpeaker)
{
    auto slid = [&] (const juce::String& n) { p.draw (n, 0, -slide); };
    slid ("ampGround");
    // The cone view needs a "Bare" cabinet picture. Cones are then drawn at "ampCone<cab>_1", "_2"
    // and so on, until a numbered place is missing.
    if (hoveredSpeaker >= 0 && p.art.picture ("ampCab" + cab + "Bare", 1).isValid())
    {
        slid ("ampCab" + cab + "Bare");
        static const char* const cones[] = { "ampConeGreen", "ampConeCream", "ampConeBlack" };
        for (int i = 1; p.art.has ("ampCone" + cab + "_" + juce::String (i)); ++i)
            p.draw (cones[hoveredSpeaker], p.art.rect ("ampCone" + cab + "_" + juce::String (i)).translated (0, -slide));
    }
    else
        slid ("ampCab" + cab);
    // No head layer is drawn for the "1x12" cabinet.
    if (cab != "1x12")
        slid ("ampHead");
    slid ("ampPilotLit");
    slid ("ampDriveLit");
    // Head knobs vanish whole once they reach under the tabs, as the editor's layout does.
    const float tabBottom = p.art.rect ("tabStage").getBottom() + 2;
    // With no slide every knob is drawn. Once slid, a knob whose moved top lies above tabBottom is
    // skipped whole rather than clipped. Each knob is turned 0.6 radians.
    for (auto* k : { "knobClean", "knobGain", "knobDriveLevel", "knobBass", "knobMid", "knobTreble", "knobPresence", "knobMaster" })
        if (auto r = p.art.rect (k).translated (0, -slide); slide == 0 || r.getY() >= tabBottom)
            p.draw ("ampKnob", r, 0.6f);
    if (cab != "Direct")
    {
        const juce::String type = micTypes[mic];
        // The Dynamic mic (index 0) sits at the cabinet's "ampMicCap" place, while the others use
        // a place named by type and cabinet. The picture itself is shared across cabinets.
        auto base = p.art.rect (mic == 0 ? "ampMicCap" + cab : "ampMic" + type + cab);
        p.draw ("ampMic" + type, base.translated (0, -slide));
    }
    p.draw ("ampInputPlate");
    p.draw ("ampOutputPlate");
    // The two band knobs are turned -1 and +1 radians.
    p.draw ("ampKnobBand", p.art.rect ("knobInput"), -1.0f);
    p.draw ("ampKnobBand", p.art.rect ("knobOutput"), 1.0f);
    if (down)
    {
        p.draw ("ampCabPlate");
        int cabIndex = 0;
        // A cabinet name not found in cabs leaves the index at 0.
        for (int i = 0; i < 5; ++i)
            if (cab == cabs[i]) cabIndex = i;
        p.draw ("ampCab" + juce::String (cabIndex) + "Down");
        p.draw ("ampSpeaker1Down");
        p.draw ("ampMic" + juce::String (mic) + "Down");
        p.draw ("irStrip");
        p.draw ("ampTapeHead");
    }
    else
        p.draw ("ampTapeSpeakers");
    p.tabs (2);
}

// Each knob picture is drawn into the place named in the second column of its pair, not into its
// own place.
void pedals (Page& p)
{
    p.draw ("pedalsBoard");
    for (auto* n : { "pedalsFuzz", "pedalsChorusPlate", "pedalsComp", "pedalsFuzzLit", "pedalsCompLit" })
        p.draw (n);
    p.draw ("pedalsChorusLever");
    p.draw ("pedalsChorusBrush");
    const char* const knobs[][2] = { { "pedalsKnobFuzz", "pedalsFuzzFuzz" }, { "pedalsKnobFuzzVolume", "pedalsFuzzVolume" },
                                     { "pedalsKnobSustain", "pedalsCompSustain" }, { "pedalsKnobRelease", "pedalsCompRelease" } };
    for (auto& k : knobs)
        p.draw (k[0], p.art.rect (k[1]));
    p.tabs (1);
}

void rack (Page& p)
{
    p.draw ("rackPlate");
    p.draw ("rackBay1");
    p.draw ("rackBay2");
    for (auto* n : { "rackPowerLit", "rackPowerRocker", "rackCapInput", "rackCapOutput", "rackMeter" })
        p.draw (n);
    p.needle ("rackMeter", "rackMeterPivot", 0.6f);
    p.draw ("rackReverb", p.art.rect ("rackSlot1"));
    p.draw ("rackDelay", p.art.rect ("rackSlot2"));
    p.draw ("rackReverbRocker");
    p.draw ("rackReverbLit");
    // d is the vertical offset from slot 1 to slot 2. The delay's rocker, lamp and knob places are
    // shifted by it.
    const float d = p.art.rect ("rackSlot2").getY() - p.art.rect ("rackSlot1").getY();
    p.draw ("rackDelayRocker", 0, d);
    p.draw ("rackDelayLit", 0, d);
    const char* const knobs[][2] = { { "rackKnobReverbDecay", "rackReverbDecay" }, { "rackKnobReverbMix", "rackReverbMix" },
                                     { "rackKnobDelayTime", "rackDelayTime" }, { "rackKnobDelayRepeats", "rackDelayRepeats" },
                                     { "rackKnobDelayMix", "rackDelayMix" }, { "rackKnobInput", "rackInput" }, { "rackKnobOutput", "rackOutput" } };
    for (auto& k : knobs)
    {
        auto r = p.art.rect (k[1]);
        if (juce::String (k[1]).startsWith ("rackDelay"))
            r = r.translated (0, d);
        p.draw (k[0], r);
    }
    p.tabs (3);
}

// Deletes first because juce::FileOutputStream appends to an existing file. Returns false if the
// file cannot be opened or the PNG cannot be written.
bool save (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Packs every picture that has a 1x image into left-to-right rows 2400 pixels wide, wrapping to a
// new row when the next cell would pass the right padding. Each cell is at least 120 wide, and its
// height is the picture's height plus a 16-pixel label strip.
juce::Image contactSheet (const Art& art)
{
    const int width = 2400, pad = 12, label = 16;
    struct Cell { juce::String name; juce::Image image; int x, y; };
    std::vector<Cell> cells;
    int x = pad, y = pad, rowH = 0;
    for (auto& [name, variants] : art.pictures)
    {
        if (variants.count (1) == 0)
            continue;
        auto img = variants.at (1);
        const int w = juce::jmax (img.getWidth(), 120), h = img.getHeight() + label;
        // The x > pad test puts a cell wider than a row at the start of a row instead of leaving
        // an empty row. For example, at x 2000 a 400-wide cell ends past 2388, so it wraps.
        if (x + w > width - pad && x > pad)
        {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        cells.push_back ({ name, img, x, y });
        x += w + pad;
        rowH = juce::jmax (rowH, h);
    }
    juce::Image sheet (juce::Image::ARGB, width, y + rowH + pad, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff3a3733));
    g.setFont (11.0f);
    for (auto& c : cells)
    {
        // A checker under each picture shows what is transparent.
        const auto area = juce::Rectangle<int> (c.x, c.y, c.image.getWidth(), c.image.getHeight());
        g.setColour (juce::Colour (0xff55514b));
        g.fillRect (area);
        g.setColour (juce::Colour (0xff47443f));
        // Paints 8-pixel squares on every other 8-pixel column, offset by 8 on alternate rows. The
        // intersection trims squares that would cross the picture's edge.
        for (int cy = area.getY(); cy < area.getBottom(); cy += 8)
            for (int cx = area.getX() + ((cy - area.getY()) / 8 % 2) * 8; cx < area.getRight(); cx += 16)
                g.fillRect (juce::Rectangle<int> (cx, cy, 8, 8).getIntersection (area));
        g.drawImageAt (c.image, c.x, c.y);
        g.setColour (juce::Colour (0xfff2e9dc));
        g.drawText (c.name + "  " + juce::String (c.image.getWidth()) + "x" + juce::String (c.image.getHeight()),
                    c.x, c.y + c.image.getHeight() + 2, juce::jmax (c.image.getWidth(), 120), label - 2,
                    juce::Justification::centredLeft, true);
    }
    return sheet;
}
} // namespace

// Exits with 2 when no folder is given. It exits with 1 when the layout is missing or any PNG
// fails to save, and with 0 otherwise.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: marlock_art_sheets OUTPUT_FOLDER\n");
        return 2;
    }
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.createDirectory();
    const Art art;
    // The short-circuit means the contact sheet is only written when the layout parsed as an
    // object.
    bool ok = art.layout.isObject() && save (contactSheet (art), out.getChildFile ("contact-sheet.png"));

    auto write = [&] (const juce::String& name, int scale, int w, int h, auto&& compose)
    {
        Page p (art, scale, w, h);
        compose (p);
        // save runs before `&& ok`, so one failed file does not stop the remaining pages from
        // being written.
        ok = save (p.image, out.getChildFile (name + "@" + juce::String (scale) + "x.png")) && ok;
    };
    for (int scale : { 1, 2 })
    {
        write ("stage", scale, 1152, 768, [] (Page& p) { stage (p, "2x12", 0, 0, true, true, 0); });
        write ("pedals", scale, 1152, 768, [] (Page& p) { pedals (p); });
        write ("amp-stack", scale, 1152, 1728, [] (Page& p) { ampStack (p, "2x12", 0, 0, false, -1); });
        write ("rack", scale, 1152, 768, [] (Page& p) { rack (p); });
    }
    // Every cabinet's look at 1x: the Stage in other states, the Amp page's two views.
    for (int c = 0; c < 5; ++c)
    {
        const juce::String cab = cabs[c];
        // Each cabinet index sets a different state. For c = 0 ("Direct") that is mic 0, order 2,
        // power and drive on, and no nibbet. Power is off only for "4x12", drive is off for odd c,
        // and c = 4 gives order 0, so no board.
        write ("stage-" + cab, 1, 1152, 768, [&] (Page& p) { stage (p, cab, c % 3, (c + 2) % 6, c != 3, c % 2 == 0, c % 5); });
        write ("amp-stack-" + cab, 1, 1152, 1728, [&] (Page& p) { ampStack (p, cab, c % 3, 0, false, -1); });
        // A missing "ampSlide<cab>" place gives an empty rectangle, so the slide is 0.
        const float slide = art.rect ("ampSlide" + cab).getY();
        write ("amp-down-" + cab, 1, 1152, 768, [&] (Page& p) { ampStack (p, cab, (c + 1) % 3, slide, true, c % 3); });
    }
    // The count is of base names, not of images per scale.
    std::printf ("%s: %d pictures\n", out.getFullPathName().toRawUTF8(), (int) art.pictures.size());
    return ok ? 0 : 1;
}
