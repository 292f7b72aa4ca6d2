#pragma once
// Damaged speaker cone: loud notes add a band-limited, clipped buzz whose
// K-weighted loudness is corrected so the buzz colours without getting louder.
// Single precision throughout.

namespace torn
{
class Cone
{
public:
    // Computes every coefficient for the host rate and clears the state.
    void prepare (double hostRate) noexcept;
    // Clears the signal state, keeps the coefficients.
    void reset() noexcept;

    // One host-rate sample.
    float process (float x) noexcept;

    // Zeroes states that have decayed into the denormal range.
    void flushDenormals() noexcept;

    float heldAmount() const noexcept { return held; }
    float threshold() const noexcept { return thresholdT; }
    float floorAmount() const noexcept { return floorW; }

    // Two-section weighting filter (high shelf, then high-pass), transposed direct form II.
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

private:
    struct Chain
    {
        float s[2][2] {};
        float run (const Section* sections, float x) noexcept
        {
            for (int i = 0; i < 2; ++i)
            {
                const Section& c = sections[i];
                const float y = c.b0 * x + s[i][0];
                s[i][0] = c.b1 * x - c.a1 * y + s[i][1];
                s[i][1] = c.b2 * x - c.a2 * y;
                x = y;
            }
            return x;
        }
    };

    double rate = 48000.0;
    // Fixed shape of the damage: buzz level and hold time.
    static constexpr double shapeLevel = 0.7, shapeHold = 0.45;

    float thresholdT = 0.0f, depthK = 0.0f, driveD = 15.848933f, floorW = 0.0f;
    float attack = 0.0f, release = 0.0f, holdDecay = 0.0f;
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
    Section weighting[2];

    float envelope = 0.0f, held = 0.0f, p1 = 0.0f, p2 = 0.0f, buzz = 0.0f;
    Chain chainY, chainZ;
    float pyy = 0.0f, pyz = 0.0f, pzz = 0.0f;
};
} // namespace torn
