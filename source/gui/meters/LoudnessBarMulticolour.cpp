/*
 * Draws one loudness Value as a bar split into four colour bands at the lower-tolerance, target
 * and upper-tolerance rows. An optional maximum mark takes its band's colour, and a child number
 * appears above the target. updateBoundaries turns the range, target and tolerances into pixel
 * rows for the current height, and rowsToDraw does the same for the measured Values. valueChanged
 * and resized keep both fresh, and paint draws from them.
 */
#include "LoudnessBarMulticolour.h"

#include <cmath>
#include <limits>

LoudnessBarMulticolour::LoudnessBarMulticolour (const juce::Value& loudness, const juce::Value& minimum,
                                                const juce::Value& maximum)
{
    loudnessValue.referTo (loudness);
    minValue.referTo (minimum);
    maxValue.referTo (maximum);

    // The child number shows relativeLoudnessValue, which valueChanged writes; it is added hidden
    // and shown only above the target.
    relativeNumber.getLoudnessValue().referTo (relativeLoudnessValue);
    relativeNumber.getNumber().setShowPlusSign (true);
    relativeNumber.setCaption ("LU", true);
    relativeNumber.setInterceptsMouseClicks (false, false);
    addChildComponent (relativeNumber);

    for (auto* value : allValues())
        value->addListener (this);

    // The height is still zero here; resized repeats this with the real height.
    updateBoundaries();
}

LoudnessBarMulticolour::~LoudnessBarMulticolour()
{
    for (auto* value : allValues())
        value->removeListener (this);
}

juce::Array<juce::Value*> LoudnessBarMulticolour::allValues()
{
    return { &loudnessValue, &minValue, &maxValue, &targetValue, &upperToleranceValue, &lowerToleranceValue,
             &overColourValue, &upperToleranceColourValue, &lowerToleranceColourValue, &lowColourValue,
             &showMaximumLoudnessValue, &maximumLoudnessValue };
}

void LoudnessBarMulticolour::updateBoundaries()
{
    mapping.setRange (minValue.getValue(), maxValue.getValue());
    const auto height = (float) getHeight();
    const double target = targetValue.getValue();

    // Rows that are not finite (a damaged target) stay far below the bar.
    const auto row = [&] (double loudness)
    {
        // Flooring puts each boundary on a whole pixel row; clamping to ±50000 keeps extreme
        // tolerances from turning into huge fill coordinates.
        const float y = std::floor (mapping.toY (loudness, height));
        return std::isfinite (y) ? juce::jlimit (-50000.0f, 50000.0f, y) : 50000.0f;
    };

    // Both tolerances are offsets added to the target; with the default 0 all three rows coincide
    // and only the low and over bands show.
    upperBoundaryY = row (target + (double) upperToleranceValue.getValue());
    targetY = row (target);
    lowerBoundaryY = row (target + (double) lowerToleranceValue.getValue());
}

BarRows LoudnessBarMulticolour::rowsToDraw() const
{
    const auto height = (float) getHeight();
    BarRows rows;
    rows.top = mapping.toRow (loudnessValue.getValue(), height);

    if ((bool) showMaximumLoudnessValue.getValue())
    {
        const double maximum = maximumLoudnessValue.getValue();
        const double target = targetValue.getValue();
        rows.mark = mapping.toRow (maximum, height);
        // Band of the maximum: 0 below target plus lower tolerance, 1 below the target, 2 below
        // target plus upper tolerance, else 3; paint uses it as the index into its colour array.
        // Example: target -23, tolerances -1 and +1, maximum -22.5 gives 2.
        rows.markInterval = target + (double) lowerToleranceValue.getValue() > maximum ? 0
                            : target > maximum                                      ? 1
                            : target + (double) upperToleranceValue.getValue() > maximum ? 2
                                                                                          : 3;
    }

    return rows;
}

void LoudnessBarMulticolour::valueChanged (juce::Value& value)
{
    for (auto* boundary : { &minValue, &maxValue, &targetValue, &upperToleranceValue, &lowerToleranceValue })
        if (value.refersToSameSourceAs (*boundary))
            updateBoundaries();

    const auto loudness = (float) (double) loudnessValue.getValue();
    const auto target = (float) (double) targetValue.getValue();

    // The 0.1 margin keeps the number hidden for values that only just reach the target; the
    // comparison is made in float after the casts.
    if (loudness > target + 0.1f)
    {
        relativeNumber.setVisible (true);
        relativeLoudnessValue = (double) (loudness - target);
    }
    else
    {
        relativeNumber.setVisible (false);
    }

    // A steady signal moves its value by fractions of a row.
    const bool measurement = value.refersToSameSourceAs (loudnessValue) || value.refersToSameSourceAs (maximumLoudnessValue);
    const auto rows = rowsToDraw();

    if (measurement && rows == drawnRows)
        return;

    drawnRows = rows;
    repaint();
}

void LoudnessBarMulticolour::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The number is two thirds of the width tall, with its bottom a fifth of its height above the
    // bar's bottom: width 30 gives height 20 at y = height - 24.
    const int numberHeight = (2 * width) / 3;
    relativeNumber.setBounds (0, (int) ((float) height - 1.2f * (float) numberHeight), width, numberHeight);
    updateBoundaries();
    drawnRows = rowsToDraw();
}

void LoudnessBarMulticolour::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // The rows are stored again so the next comparison in valueChanged starts from what is on
    // screen.
    drawnRows = rowsToDraw();
    juce::Value* colours[] = { &lowColourValue, &lowerToleranceColourValue, &upperToleranceColourValue,
                               &overColourValue };
    const auto colour = [&colours] (int interval) { return juce::Colour::fromString (colours[interval]->toString()); };

    // The maximum mark takes the colour of the interval it lies in.
    if (drawnRows.mark != BarRows::none)
    {
        g.setColour (colour (drawnRows.markInterval));
        g.drawLine (0.0f, drawnRows.mark, width, drawnRows.mark, 2.0f);
    }

    const float top = drawnRows.top;

    // A top below the bottom edge means there is no bar; the mark is already drawn.
    if (top > height)
        return;

    // From the bottom up: each interval's colour as far as the value
    // reaches into it.
    const float boundaries[] = { lowerBoundaryY, targetY, upperBoundaryY, -std::numeric_limits<float>::infinity() };
    float bottom = height;

    // Boundaries run from the lowest row upward, and -infinity closes the over band at the top.
    // Each pass fills from the band's boundary, or from the value's top if that is lower on
    // screen, down to the previous band's top, and stops once the value does not reach past this
    // boundary. Example: height 200, rows 150/120/100, top 130 fills 150–200 low and 130–150 lower
    // tolerance, then ends.
    for (int i = 0; i < 4; ++i)
    {
        const float segmentTop = juce::jmax (boundaries[i], top);

        if (segmentTop < bottom)
        {
            g.setColour (colour (i));
            g.fillRect (0.0f, segmentTop, width, bottom - segmentTop);
        }

        if (! (boundaries[i] > top))
            return;

        bottom = segmentTop;
    }
}
