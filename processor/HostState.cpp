// Host state: the parameter tree as XML inside the framework's binary wrapper.
#include "processor/GrivoProcessor.h"

void GrivoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void GrivoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        applyStateXml (*xml);
}

bool GrivoProcessor::applyStateXml (const juce::XmlElement& xml)
{
    if (! xml.hasTagName (parameters.state.getType()))
        return false;
    auto tree = juce::ValueTree::fromXml (xml);
    tree.setProperty ("layout", 8, nullptr);
    parameters.replaceState (tree);
    stateLoadCount.fetch_add (1);
    return true;
}
