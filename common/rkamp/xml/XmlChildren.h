#pragma once
// Editing an element's children in one pass: the framework's removeChildElement looks for
// each child from the first, so removing many that way takes time growing with the square
// of their number.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace rkamp
{
// Deletes the children of parent for which drop (child) is true; the others keep their order.
template <typename Drop>
void removeChildElementsIf (juce::XmlElement& parent, Drop&& drop)
{
    std::vector<std::unique_ptr<juce::XmlElement>> kept;
    while (auto* child = parent.getFirstChildElement())
    {
        parent.removeChildElement (child, false); // the first child: found at once
        std::unique_ptr<juce::XmlElement> owned (child);
        if (! drop (*owned))
            kept.push_back (std::move (owned));
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        parent.prependChildElement (it->release());
}
} // namespace rkamp
