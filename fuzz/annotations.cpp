// The annotation strings of effect parameters: topics, random settings and sections.
#include "FuzzInput.h"

#include "controls/FxRandomParser.h"
#include "controls/FxSectionParser.h"
#include "controls/FxTopicParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzText(data, size);
    // One text feeds all three parsers. Each is a fresh local object, so nothing parsed carries
    // over to the next input, and results are ignored.
    CFxTopicParser topic;
    topic.ParseString(text);
    CFxRandomParser random;
    random.ParseString(text);
    CFxSectionParser section;
    section.ParseString(text);
    return 0;
}
