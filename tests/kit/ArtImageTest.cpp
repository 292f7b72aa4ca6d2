// Variant choice by display scale, lazy decoding and the three ways of drawing a picture.
#include "ArtImage.h"
#include "LargeImage.h"
#include "JuceTestEnvironment.h"
#include "TestCatalogue.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <tuple>
#include <zlib.h>

using kit_test::pngBytes;
using kit_test::solid;

namespace
{
// A picture over PNG bytes that the test keeps alive. Variant n is n x 10 pixels square.
struct Picture
{
    // Each variant's PNG bytes; addResource is given a pointer into the copy held here, so these
    // must outlive image and stay where they are.
    std::vector<juce::MemoryBlock> bytes;
    rk::ArtImage image;

    explicit Picture (const std::vector<int>& scales)
    {
        // Room for three variants, the most any test adds, so push_back never reallocates while
        // image holds pointers into earlier blocks.
        bytes.reserve (3);
        for (int s : scales)
            add (s, pngBytes (solid (10 * s, 10 * s, juce::Colours::red)));
    }
    Picture (int scale, const juce::Image& picture) { add (scale, pngBytes (picture)); }

    // The block is stored first and image is given the stored copy rather than b, which is often a
    // temporary from pngBytes.
    void add (int scale, const juce::MemoryBlock& b)
    {
        bytes.push_back (b);
        image.addResource (scale, bytes.back().getData(), (int) bytes.back().getSize());
    }
    // Variant n sits at index n - 1; the tests read a valid decoded image as decoded and kept, and
    // a released variant as not decoded.
    bool decoded (int scale) const { return image.variants[(size_t) scale - 1].decoded.isValid(); }
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// Each channel, alpha included, must lie within tolerance on its own; a tolerance of 0 asks for
// exact equality where no rounding should occur.
bool near (juce::Colour a, juce::Colour b, int tolerance = 8)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace

// Expects the smallest variant that covers the scale, with about 0.001 of slack: 1.0009 keeps
// variant 1 while 1.0011 moves to 2, and 2.0005 stays on 2; negative and NaN scales take 1,
// infinity takes 3.
TEST (ArtImage, PrefersTheVariantWithEnoughPixels)
{
    Picture all (std::vector<int> { 1, 2, 3 });
    const std::pair<float, int> cases[] = {
        { 0.5f, 1 }, { 1.0f, 1 }, { 1.0009f, 1 }, { 1.0011f, 2 }, { 1.25f, 2 }, { 1.5f, 2 }, { 2.0f, 2 },
        { 2.0005f, 2 }, { 2.5f, 3 }, { 3.0f, 3 }, { 4.0f, 3 }, { -2.0f, 1 },
        { std::numeric_limits<float>::quiet_NaN(), 1 }, { std::numeric_limits<float>::infinity(), 3 },
    };
    for (auto [scale, expected] : cases)
    {
        EXPECT_EQ (all.image.scaleFor (scale), expected) << scale;
        // forScale hands back the chosen variant's image, so its width is 10 times the chosen
        // scale, such as 20 for 1.25.
        EXPECT_EQ (all.image.forScale (scale).getWidth(), 10 * expected) << scale;
    }
}

// With gaps, the smallest present variant covering the scale still wins, else the largest present
// one: {1, 3} at 2.0 gives 3, {1, 2} at 3.0 gives 2.
TEST (ArtImage, FallsBackToTheNearestOtherVariant)
{
    struct Case
    {
        std::vector<int> has;
        float scale;
        int expected;
    };
    const Case cases[] = {
        { { 1, 2 }, 3.0f, 2 }, { { 1, 2 }, 2.5f, 2 }, { { 2 }, 1.0f, 2 }, { { 1, 3 }, 2.0f, 3 },
        { { 1 }, 1.0f, 1 },    { { 1 }, 2.0f, 1 },    { { 1 }, 3.0f, 1 }, { { 3 }, 1.0f, 3 },
        { { 1, 3 }, 1.0f, 1 }, { { 2, 3 }, 1.0f, 2 },
    };
    for (auto& c : cases)
    {
        Picture p (c.has);
        EXPECT_EQ (p.image.scaleFor (c.scale), c.expected) << c.scale;
    }

    rk::ArtImage none;
    EXPECT_EQ (none.scaleFor (1.0f), 0);
    EXPECT_FALSE (none.forScale (1.0f).isValid());
    EXPECT_EQ (none.designSize(), juce::Point<int>());

    // Refused resources leave the picture without variants.
    static const char byte = 1;
    // Scales 0 and 4 fall outside 1 to 3, then come a null pointer and a zero size; maxScale
    // staying 0 shows none of the four was taken.
    none.addResource (0, &byte, 1);
    none.addResource (4, &byte, 1);
    none.addResource (1, nullptr, 1);
    none.addResource (1, &byte, 0);
    EXPECT_EQ (none.maxScale, 0);
}

TEST (ArtImage, DecodesOnFirstUseAndReleases)
{
    Picture p (std::vector<int> { 1, 2 });
    juce::Image canvas (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (canvas);

    // An area of no width decodes nothing.
    EXPECT_FALSE (p.image.draw (g, { 0, 0, 0, 10 }, 2.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (p.decoded (1) || p.decoded (2));

    // Drawing 20 x 20 at scale 2 picks variant 2 and decodes that one alone.
    EXPECT_TRUE (p.image.draw (g, { 0, 0, 20, 20 }, 2.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (p.decoded (1));
    EXPECT_TRUE (p.decoded (2));
    const auto kept = p.image.forScale (2.0f);
    // Equal pixel-data pointers show the second forScale handed back the kept image instead of
    // decoding anew.
    EXPECT_TRUE (kept.getPixelData() == p.image.forScale (2.0f).getPixelData()) << "decoded again";

    // The freed count is 20 x 20 pixels at 4 bytes each, 1600; the second call finds nothing left.
    EXPECT_EQ (p.image.releaseDecoded(), 20 * 20 * 4);
    EXPECT_FALSE (p.decoded (2));
    EXPECT_EQ (p.image.releaseDecoded(), 0);
    EXPECT_TRUE (p.image.drawFrame (g, { 0, 0, 20, 20 }, 1.0f, 0, 1));
    EXPECT_TRUE (p.decoded (1));

    // A copy decode is not kept; an adopted image is kept only where nothing is yet.
    EXPECT_EQ (p.image.decodeCopy (2).getWidth(), 20);
    // decodeCopy gave a 20-wide image yet left variant 2 without one.
    EXPECT_FALSE (p.decoded (2));
    // Scale 3 has no variant here and 0 is no scale, so both copies are invalid.
    EXPECT_FALSE (p.image.decodeCopy (3).isValid());
    EXPECT_FALSE (p.image.decodeCopy (0).isValid());
    const auto elsewhere = solid (5, 5, juce::Colours::blue);
    // Slot 2 is empty after the release, so the 5 x 5 image is kept although it does not match the
    // variant's 20 x 20.
    p.image.adoptDecoded (2, elsewhere);
    EXPECT_EQ (p.image.forScale (2.0f).getWidth(), 5);
    // Slot 2 already holds an image, so the 7 x 7 one is dropped and the width stays 5.
    p.image.adoptDecoded (2, solid (7, 7, juce::Colours::blue));
    EXPECT_EQ (p.image.forScale (2.0f).getWidth(), 5);
}

TEST (ArtImage, BytesThatAreNotAPictureDrawNothing)
{
    static const char junk[] = "not a picture at all";
    rk::ArtImage image;
    image.addResource (1, junk, (int) sizeof (junk));
    juce::Image canvas (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (canvas);
    // Twice, so a decode that failed once is tried again and again leaves nothing decoded and
    // draws nothing.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE (image.draw (g, { 0, 0, 10, 10 }, 1.0f, juce::RectanglePlacement::centred));
        EXPECT_FALSE (image.drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 2));
        EXPECT_FALSE (image.drawRotated (g, { 0, 0, 10, 10 }, 1.0f, 0.5f));
        EXPECT_FALSE (image.variants[0].decoded.isValid());
    }
    EXPECT_EQ (image.designSize(), juce::Point<int>());
    EXPECT_TRUE (canvas.getPixelAt (5, 5).isTransparent());
}

TEST (ArtImage, DrawFramePicksOneFrameOfTheStrip)
{
    // 100 pixels, three frames of 33: red, green, blue; the leftover column is white.
    juce::Image strip (juce::Image::ARGB, 100, 4, true);
    // Frame width is 100 / 3 = 33 in whole pixels, so frames start at 0, 33 and 66 and column 99
    // belongs to none.
    strip.clear ({ 0, 0, 33, 4 }, juce::Colours::red);
    strip.clear ({ 33, 0, 33, 4 }, juce::Colours::lime);
    strip.clear ({ 66, 0, 33, 4 }, juce::Colours::blue);
    strip.clear ({ 99, 0, 1, 4 }, juce::Colours::white);
    Picture p (1, strip);

    struct Case
    {
        int index;
        juce::Colour colour;
    };
    // Index -1 is held to frame 0 and index 7 to frame 2, the last of three.
    for (auto [index, colour] : { Case { -1, juce::Colours::red }, Case { 0, juce::Colours::red },
                                  Case { 1, juce::Colours::lime }, Case { 2, juce::Colours::blue },
                                  Case { 7, juce::Colours::blue } })
    {
        juce::Image canvas (juce::Image::ARGB, 33, 4, true);
        {
            juce::Graphics g (canvas);
            EXPECT_TRUE (p.image.drawFrame (g, { 0, 0, 33, 4 }, 1.0f, index, 3));
        }
        // Columns 0, 16 and 32 span the whole 33-pixel frame, so bleed from a neighbour or the
        // white column would show at an edge.
        for (int x : { 0, 16, 32 })
            EXPECT_TRUE (near (pixel (canvas, x, 2), colour)) << "frame " << index << " x " << x;
    }

    juce::Image canvas (juce::Image::ARGB, 33, 4, true);
    juce::Graphics g (canvas);
    // A count of 0, a count of 101 that leaves frames 0 pixels wide, and an area of no height each
    // draw nothing.
    EXPECT_FALSE (p.image.drawFrame (g, { 0, 0, 33, 4 }, 1.0f, 0, 0));
    EXPECT_FALSE (p.image.drawFrame (g, { 0, 0, 33, 4 }, 1.0f, 0, 101)); // narrower than its count
    EXPECT_FALSE (p.image.drawFrame (g, { 0, 0, 33, 0 }, 1.0f, 0, 3));
}

TEST (ArtImage, DrawRotatedTurnsAStillAboutTheAreaCentre)
{
    // 75 x 75 still: red, with a white band at the top (the pointer at 12 o'clock).
    auto still = solid (75, 75, juce::Colours::red);
    still.clear ({ 0, 0, 75, 15 }, juce::Colours::white);
    Picture p (1, still);

    auto render = [&] (float angle)
    {
        juce::Image canvas (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (canvas);
        // 60 x 40 area centred on (50, 50): the still is sized by the width, 60 x 60.
        EXPECT_TRUE (p.image.drawRotated (g, { 20, 30, 60, 40 }, 1.0f, angle));
        return canvas;
    };

    // The band is 15 of 75 rows, so 12 of 60 on screen, y 20 to 32; y 23 lies above the area's top
    // at y 30, so the square is not clipped to the area.
    const auto upright = render (0.0f);
    EXPECT_TRUE (near (pixel (upright, 50, 23), juce::Colours::white));     // top band, outside the area
    EXPECT_TRUE (near (pixel (upright, 50, 50), juce::Colours::red));
    EXPECT_TRUE (near (pixel (upright, 22, 78), juce::Colours::red));
    // The 60 x 60 square spans 20 to 80 on both axes, so y 17 and x 17 lie just outside it.
    EXPECT_TRUE (pixel (upright, 50, 17).isTransparent());                   // above the 60 x 60 square
    EXPECT_TRUE (pixel (upright, 17, 50).isTransparent());

    // A quarter turn moves the band to x 68 to 80, so (77, 50) is white and (50, 23), formerly in
    // the band, is red.
    const auto quarter = render (juce::MathConstants<float>::halfPi); // clockwise: the band goes right
    EXPECT_TRUE (near (pixel (quarter, 77, 50), juce::Colours::white));
    EXPECT_TRUE (near (pixel (quarter, 50, 23), juce::Colours::red));
}

TEST (ArtImage, DrawPlacesTheWholePicture)
{
    Picture p (1, solid (10, 20, juce::Colours::red));
    juce::Image canvas (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (canvas);
        EXPECT_TRUE (p.image.draw (g, { 0, 0, 40, 40 }, 1.0f, juce::RectanglePlacement::centred));
    }
    // Centred and kept in proportion: 20 x 40 in the middle.
    EXPECT_TRUE (near (pixel (canvas, 20, 20), juce::Colours::red));
    // The 20 x 40 picture spans x 10 to 30: x 5 is in the left margin and x 11 just inside.
    EXPECT_TRUE (pixel (canvas, 5, 20).isTransparent());
    EXPECT_TRUE (near (pixel (canvas, 11, 20), juce::Colours::red));
}

TEST (ArtImage, DesignSizeIsTheLargestVariantDividedDown)
{
    // 1107 / 3 = 369 and 48 / 3 = 16 give the design size at scale 1.
    Picture p (3, solid (1107, 48, juce::Colours::red));
    EXPECT_EQ (p.image.designSize(), juce::Point<int> (369, 16));
    EXPECT_TRUE (p.decoded (3));
}

TEST (ArtImage, DecodesStraightAlphaAndOpaquePictures)
{
    juce::Image source (juce::Image::ARGB, 2, 1, true);
    source.setPixelAt (0, 0, juce::Colour (0x80ff2000));
    // The second pixel is fully opaque, so premultiplying changes nothing and it must come back
    // exact.
    source.setPixelAt (1, 0, juce::Colour (0xff0020ff));
    Picture p (1, source);
    const auto& decoded = p.image.forScale (1.0f);
    ASSERT_TRUE (decoded.isValid());
    // Premultiplied both ways: a few steps of rounding at half alpha.
    EXPECT_TRUE (near (decoded.getPixelAt (0, 0), juce::Colour (0x80ff2000), 4))
        << decoded.getPixelAt (0, 0).toDisplayString (true);
    EXPECT_TRUE (near (decoded.getPixelAt (1, 0), juce::Colour (0xff0020ff), 0));

    // Lines of 9 bytes padded to 12: every line in its own colour, up to its last pixel.
    const juce::Colour lines[] = { juce::Colours::orange, juce::Colours::teal, juce::Colours::purple };
    juce::Image opaque (juce::Image::RGB, 3, 3, false);
    for (int y = 0; y < 3; ++y)
        opaque.clear ({ 0, y, 3, 1 }, lines[y]);
    Picture q (1, opaque);
    // An RGB source stays without alpha once decoded.
    EXPECT_FALSE (q.image.forScale (1.0f).hasAlphaChannel());
    for (int y = 0; y < 3; ++y)
        for (int x : { 0, 2 })
            EXPECT_TRUE (near (q.image.forScale (1.0f).getPixelAt (x, y), lines[y], 0)) << x << ", " << y;
}

TEST (ArtImage, PrefetchedVariantIsTakenOnceAndNeverAwaitedUnstarted)
{
    // Decoded on a worker: the same pixels, decoded once.
    Picture p (std::vector<int> { 1, 2 });
    {
        juce::ThreadPool pool (1);
        // The single worker decodes variant 2; forScale then takes that result, which stays the
        // kept image.
        p.image.prefetch (2.0f, pool);
        const auto& image = p.image.forScale (2.0f);
        EXPECT_EQ (image.getWidth(), 20);
        EXPECT_TRUE (near (image.getPixelAt (19, 19), juce::Colours::red, 0));
        EXPECT_FALSE (p.decoded (1));
        p.image.prefetch (2.0f, pool); // already decoded: nothing to do
        // With variant 2 already decoded, the second prefetch queues no job, so pending stays
        // null.
        EXPECT_EQ (p.image.variants[1].pending, nullptr);
        EXPECT_TRUE (image.getPixelData() == p.image.forScale (2.0f).getPixelData());
    }

    // The worker is busy: the asking thread decodes the picture itself instead of waiting.
    // Both pictures outlive the pool, whose queued decodes read their bytes.
    Picture q (std::vector<int> { 1 });
    Picture r (std::vector<int> { 1 });
    juce::WaitableEvent release;
    juce::ThreadPool pool (1);
    // This job holds the only worker until release is signalled, so q's prefetch stays queued;
    // forScale must decode on this thread, since waiting for the queued job would never end.
    pool.addJob ([&release] { release.wait (-1); });
    q.image.prefetch (1.0f, pool);
    EXPECT_EQ (q.image.forScale (1.0f).getWidth(), 10);
    // Frees the worker so the queued decodes can run before the pool is destroyed.
    release.signal();

    // Released before its worker ran: nothing is kept.
    r.image.prefetch (1.0f, pool);
    // The release follows the queueing at once, and variant 1 must show no decoded image
    // afterwards.
    r.image.releaseDecoded();
    EXPECT_FALSE (r.decoded (1));
}

TEST (ArtImage, DamagedPngsDrawNothing)
{
    // Each is a PNG from its signature on, damaged further in; none may end the process.
    const auto good = pngBytes (solid (40, 30, juce::Colours::red));
    std::vector<juce::MemoryBlock> damaged;
    damaged.emplace_back (good.getData(), good.getSize() / 2); // cut short
    damaged.emplace_back (good.getData(), 8);                   // the signature alone
    auto flipped = good;
    // XOR with 0x5a alters one byte in the middle, so the chunk around it no longer matches its
    // CRC.
    static_cast<char*> (flipped.getData())[good.getSize() / 2] ^= 0x5a; // a wrong checksum
    damaged.push_back (flipped);

    // A header that claims 100000 x 100000 pixels, with a correct checksum.
    juce::MemoryOutputStream huge;
    huge.write ("\x89PNG\r\n\x1a\n", 8);
    // PNG's IHDR layout: chunk type, width and height as 4-byte big-endian values, bit depth 8,
    // colour type 6, then compression, filter and interlace 0.
    const unsigned char ihdr[] = { 'I', 'H', 'D', 'R', 0, 1, 0x86, 0xa0, 0, 1, 0x86, 0xa0, 8, 6, 0, 0, 0 };
    huge.writeIntBigEndian (13);
    huge.write (ihdr, sizeof (ihdr));
    // The CRC covers type and data, so the header passes its check; no data chunk follows it.
    huge.writeIntBigEndian ((int) crc32 (0, ihdr, sizeof (ihdr)));
    damaged.push_back (huge.getMemoryBlock());

    juce::Image canvas (juce::Image::ARGB, 40, 30, true);
    juce::Graphics g (canvas);
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        rk::ArtImage image;
        image.addResource (1, damaged[i].getData(), (int) damaged[i].getSize());
        EXPECT_FALSE (image.draw (g, { 0, 0, 40, 30 }, 1.0f, juce::RectanglePlacement::stretchToFit)) << i;
        EXPECT_FALSE (image.decodeCopy (1).isValid()) << i;
    }
    EXPECT_TRUE (canvas.getPixelAt (20, 15).isTransparent());
}

TEST (LargeImage, HoldsItsPixelsThroughDrawingAndCopies)
{
    // 1000 x 700 opaque lines of 3000 bytes (padded to 4), and a small one.
    for (auto [format, w, h] : { std::tuple { juce::Image::RGB, 1001, 700 }, std::tuple { juce::Image::ARGB, 700, 500 },
                                 std::tuple { juce::Image::ARGB, 10, 10 } })
    {
        // An RGB width of 1001 makes lines of 3003 bytes, a length not divisible by 4.
        auto image = rk::makeLargeImage (format, w, h);
        ASSERT_EQ (image.getWidth(), w);
        ASSERT_EQ (image.getHeight(), h);
        EXPECT_EQ (image.getFormat(), format);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::navy);
            g.setColour (juce::Colours::gold);
            // Gold from x = w / 2: for 1001 that is x 500 to 1000, leaving 500 navy columns.
            g.fillRect (w / 2, 0, w - w / 2, h);
        }
        // The copy is taken before (0, h - 1) turns red, so it keeps navy there only if its pixels
        // are its own.
        const auto copy = image.createCopy();
        image.setPixelAt (0, h - 1, juce::Colours::red);
        for (const auto& [x, y, colour] : { std::tuple { 0, 0, juce::Colours::navy }, std::tuple { w - 1, h - 1, juce::Colours::gold },
                                            std::tuple { w / 2 - 1, h / 2, juce::Colours::navy } })
        {
            EXPECT_TRUE (near (image.getPixelAt (x, y), colour, 0)) << w << ": " << x << ", " << y;
            EXPECT_TRUE (near (copy.getPixelAt (x, y), colour, 0)) << w << ": " << x << ", " << y;
        }
        EXPECT_TRUE (near (image.getPixelAt (0, h - 1), juce::Colours::red, 0));
        EXPECT_TRUE (near (copy.getPixelAt (0, h - 1), juce::Colours::navy, 0)) << "the copy shares pixels";
    }
}
