/*
 * Passes clicks through and stretches every child to its full bounds.
 */
#include "HistoryPaintClipper.h"

HistoryPaintClipper::HistoryPaintClipper()
{
    setInterceptsMouseClicks (false, false);
}

void HistoryPaintClipper::resized()
{
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}
