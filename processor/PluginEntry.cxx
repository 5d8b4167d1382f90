// The framework's plug-in and standalone wrappers ask for the processor here.
#include "processor/GrivoProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GrivoProcessor();
}
