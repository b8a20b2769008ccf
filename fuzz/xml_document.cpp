// XML documents as every reader takes them: loaded, walked through the parameter layout,
// copied into another document and printed.
#include "FuzzInput.h"

#include "foundation/FxXML.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzText(data, size);
    // No load result is looked at: a malformed text goes through the same calls with whatever the
    // document then holds, and a count of 0 just skips the loop.
    CFxXML document;
    document.Load(text.c_str());
    std::string value, t, a, b, c, d;
    const unsigned count = document.GetParametersNum();
    // The input decides the count, so the caps of 64 parameters and, further in, 16 keys per slot
    // bound the time one input can take.
    for (unsigned i = 0; i < count && i < 64; ++i) {
        void* parameter = document.GetParameterByIndex(static_cast<int>(i));
        const char* name = nullptr;
        document.GetElementName(parameter, &name);
        document.GetElementSemantic(parameter, &value);
        for (int slot = 0; slot < 4; ++slot) {
            document.GetParameterData(parameter, slot, &value);
            const unsigned keys = document.GetParameterDataKeysNum(parameter, slot);
            for (unsigned k = 0; k < keys && k < 16; ++k)
                document.GetParameterDataKey(parameter, slot, static_cast<int>(k), &value, &t, &a, &b, &c, &d);
        }
        document.GetParameterUIData(parameter, "TopicID", &value);
        std::string values[8];
        document.GetElementValues(document.GetChildElement(parameter, "Default"), values, 8);
    }
    CFxXML copy;
    copy.Load(text.c_str());
    // The copy was loaded from the same text, so source and target start with matching content
    // before data and code are copied over.
    copy.CopyData(&document, 0x111);
    copy.CopyCode(&document, 0);
    document.GetText(&value);
    return 0;
}
