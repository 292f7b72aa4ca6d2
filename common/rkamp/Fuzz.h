#pragma once
// Fritch fuzz, run at four times the host rate: two coupling high-passes, drive,
// an asymmetric tanh clipper (antiderivative anti-aliased) with its own smoothed
// output fed back as bias, a tone low-pass, a DC blocker and an output level.

namespace rkamp
{
class FuzzCore
{
public:
    // Twelve doubles per lane; all zero is the rest state.
    struct State
    {
        double x1 = 0.0, y1 = 0.0;  // first high-pass
        double z1 = 0.0, y2 = 0.0;  // second high-pass
        double p = 0.0, A = 0.0;    // previous clipper input and its antiderivative
        double bias = 0.0;
        double tone = 0.0;
        double dcIn = 0.0, dcOut = 0.0;
        double lastOut = 0.0, lastBias = 0.0;   // the last output and the bias before it
    };

    // Eleven constants: high-pass corners, drive dB at 0 and 10, clip levels,
    // bias time constant and amount, tone corner, DC corner, spare.
    static constexpr double defaultParams[11] = { 20, 80, 14, 50, 1.1, 0.6, 0.04, 0.6, 5500, 16, 1 };

    void prepare (double hostRate, const double (&params)[11] = defaultParams) noexcept;

    // fuzz and volume on 0..10.
    void setControls (double fuzz, double volume) noexcept;

    // Drive gain and output level already mapped.
    void setGains (double driveGain, double outputLevel) noexcept
    {
        drive = driveGain;
        volume = outputLevel;
    }

    double run (State& s, double x, bool antiAlias = true) const noexcept;

    double driveGain() const noexcept { return drive; }
    double level() const noexcept { return volume; }

private:
    double prm[11] {};
    double h1 = 0.0, h2 = 0.0, toneCoeff = 0.0, dcCoeff = 0.0, biasCoeff = 0.0;
    double drive = 1.0, volume = 1.0;
    double biasKeep = 0.0, biasTake = 0.0;   // the bias amount times (1 - c) and times c
    double invUp = 1.0, negInvDown = -1.0;   // 1 / up and -1 / down clip levels
};
} // namespace rkamp
