#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A multichannel biquad (direct form II) built from 48 kHz reference
// coefficients. For other sample rates the analogue prototype (corner, Q and
// the gains at DC, band and Nyquist) is recovered from the reference and
// transformed again, so the K-weighting curve stays the same at every rate.
class SecondOrderIIRFilter
{
public:
    SecondOrderIIRFilter (double b0, double b1, double b2, double a1, double a2);
    virtual ~SecondOrderIIRFilter() = default;

    // Clears the state and computes the coefficients for sampleRate.
    virtual void prepareToPlay (double sampleRate, int numChannels);

    // A hook for subclasses that hold extra resources; this filter has none.
    virtual void releaseResources() {}

    // Filters the first min(buffer channels, prepared channels) in place.
    void processBlock (juce::AudioBuffer<float>& buffer);

    // The measurement's inner loop: first, then second, over numSamples of
    // the first numChannels inputs, with each channel's sum of squared
    // outputs written to sums[ch]. The input is only read, so the caller
    // needs no copy of it, and the outputs never go through memory. The
    // filtered values are kept in double precision from end to end, so they
    // may differ from processBlock's float outputs in their last bits.
    // Channels beyond the prepared ones sum to zero.
    static void sumSquaresInSeries (SecondOrderIIRFilter& first, SecondOrderIIRFilter& second,
                                    const float* const* input, int numChannels, int numSamples, double* sums);

    void reset();

    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };

    Coefficients getCoefficients() const { return current; }
    int getNumChannels() const { return numChannels; }

    double getQ() const { return Q; }
    double getGainAtNyquist() const { return GN; }
    double getGainAtDc() const { return G0; }
    double getPrewarpedCornerAngle() const { return omega; }

private:
    Coefficients reference;
    Coefficients current;

    double Q = 0.0;
    double GN = 0.0;
    double GB = 0.0;
    double G0 = 0.0;
    double omega = 0.0;

    int numChannels = 0;
    std::vector<double> state1;
    std::vector<double> state2;

    JUCE_LEAK_DETECTOR (SecondOrderIIRFilter)
};
