/*
 * Builds effect documents in memory, through setters or from text, then reads them back through
 * getters or as printed text. A document holds Qivra, Effect, Globals and Parameters; parameters
 * keep their values under Data as v0, v1 and so on, each with Key elements. Elements are passed
 * around as untyped handles that belong to the document they came from. Most checks concern what a
 * call leaves behind: whether a write replaces or appends, whether a failed read touches its
 * output, and what a result of 0 or 1 really says.
 */
#include "foundation/FxXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The smallest document CFxXML prints. The order of Globals and Parameters and the tab indentation
// are part of the comparison, so a change in the printer shows up here.
constexpr const char* kEmptyDocument = "<?xml version=\"1.0\"?>\n"
                                       "<Qivra>\n"
                                       "\t<Effect>\n"
                                       "\t\t<Globals />\n"
                                       "\t\t<Parameters />\n"
                                       "\t</Effect>\n"
                                       "</Qivra>\n";

std::string Text(CFxXML& xml)
{
    std::string text;
    xml.GetText(&text);
    return text;
}

TEST(FxXML, NewDocumentPrintsTheSkeleton)
{
    CFxXML xml;
    std::string text;
    // The result is the byte count without a terminating zero: the seven lines take 22 + 8 + 10 +
    // 14 + 17 + 11 + 9 = 91.
    EXPECT_EQ(xml.GetText(&text), 91u);
    EXPECT_EQ(text, kEmptyDocument);
    EXPECT_EQ(xml.GetText(nullptr), 0u);

    CFxXML again;
    // Printed text must load and print again unchanged, otherwise files would drift with each
    // save.
    EXPECT_EQ(again.Load(text.c_str()), 1u);
    EXPECT_EQ(Text(again), kEmptyDocument);
}

TEST(FxXML, LoadCompletesTheSkeletonWhateverItReads)
{
    // Missing parts are appended after what was read, not put in a fixed order: a lone Parameters
    // gets Globals behind it, and Other stays ahead of the new Qivra. Text that fails to parse
    // still ends as a usable skeleton.
    struct Case {
        const char* text;
        unsigned result;
        const char* printed;
    } cases[] = {
        { "<Other/>", 1, "<?xml version=\"1.0\"?>\n<Other />\n<Qivra>\n\t<Effect>\n\t\t<Globals />\n\t\t<Parameters />\n\t</Effect>\n</Qivra>\n" },
        { "<Qivra><Effect><Parameters><a/></Parameters></Effect></Qivra>",
          1, "<?xml version=\"1.0\"?>\n<Qivra>\n\t<Effect>\n\t\t<Parameters>\n\t\t\t<a />\n\t\t</Parameters>\n\t\t<Globals />\n\t</Effect>\n</Qivra>\n" },
        { "<Qivra><Effect>", 0, kEmptyDocument },
        { "", 0, kEmptyDocument },
    };
    for (const Case& c : cases) {
        CFxXML xml;
        // Written before loading, so the printed text shows that Load discards the former content
        // even when it returns 0.
        xml.SetGlobalElement("Stale", "1");
        EXPECT_EQ(xml.Load(c.text), c.result) << c.text;
        EXPECT_EQ(Text(xml), c.printed) << c.text;
        // A write after Load shows that the section the setters use belongs to the new tree, also
        // after a failed parse.
        xml.SetParameterData("p", 0, "1");
        EXPECT_NE(xml.GetParameterByName("p"), nullptr) << c.text;
    }
    CFxXML xml;
    EXPECT_EQ(xml.Load(nullptr), 0u);
}

TEST(FxXML, DocumentsNestedTooDeeplyAreRefusedBeforeTheyArePrinted)
{
    // Unclosed, the parse fails and leaves the elements it opened.
    const auto nested = [](int levels, bool closed) {
        // These three tags are levels 1 to 3, so the loop adds levels - 3 more: 5 levels give two
        // a elements. The text node then sits at levels + 1, which makes kMaxDepth - 1 the deepest
        // element chain that is still accepted.
        std::string text = "<Qivra><Effect><Parameters>";
        for (int i = 3; i < levels; ++i)
            text += "<a>";
        text += "x"; // a text node one level further down
        if (!closed)
            return text;
        for (int i = 3; i < levels; ++i)
            text += "</a>";
        return text + "</Parameters><Globals/></Effect></Qivra>";
    };
    // The result and the content are separate: an unclosed document returns 0, yet its partial
    // tree is kept as long as it is shallow enough.
    struct Case {
        int levels;
        bool closed;
        unsigned loaded;
        bool kept;
    } cases[] = {
        { CFxXML::kMaxDepth - 1, true, 1, true },
        { CFxXML::kMaxDepth, true, 0, false },
        { 20000, true, 0, false },
        { CFxXML::kMaxDepth - 1, false, 0, true },
        { CFxXML::kMaxDepth, false, 0, false },
        { 3000, false, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << (c.closed ? " closed" : " unclosed"));
        CFxXML xml;
        EXPECT_EQ(xml.Load(nested(c.levels, c.closed).c_str()), c.loaded);
        std::string text;
        xml.GetText(&text);
        if (c.kept) {
            // Every level is indented one tab more than its parent, so the opening tags alone need
            // about levels * levels / 2 characters. With 10 levels that is 45 tabs plus the tags,
            // above the bound of 50. A smaller text would mean the deep part was lost.
            EXPECT_GT(text.size(), size_t(c.levels) * size_t(c.levels) / 2);
        } else {
            // Dropped whole: the skeleton alone is printed.
            EXPECT_EQ(text, kEmptyDocument);
            EXPECT_EQ(xml.GetParametersNum(), 0u);
        }
    }
}

TEST(FxXML, EffectAndGlobalSectionsAppendAndReadTheFirst)
{
    CFxXML xml;
    // These setters return 0 although the value is stored, as the reads below show, so their
    // result can't serve as a success check.
    EXPECT_EQ(xml.SetEffectVariable("Name", "first"), 0u);
    EXPECT_EQ(xml.SetEffectVariable("Name", "second"), 0u);
    EXPECT_EQ(xml.SetGlobalElement("Duration", "1.5"), 0u);
    EXPECT_EQ(xml.SetGlobalElement("Duration", "2.5"), 0u);
    xml.SetGlobalVariable("Flags", "multi_fx");
    xml.SetEffectElement("Note", "n");
    std::string value;
    EXPECT_EQ(xml.GetEffectVariable("Name", &value), 1u);
    EXPECT_EQ(value, "first");
    EXPECT_EQ(xml.GetGlobalValue("Duration", &value), 1u);
    EXPECT_EQ(value, "1.5");
    EXPECT_EQ(xml.GetElementVariable(xml.GetGlobalElement(), "Flags", &value), 1u);
    EXPECT_EQ(value, "multi_fx");
    // A miss must leave the output alone, which lets a caller put a default there first.
    value = "unchanged";
    EXPECT_EQ(xml.GetGlobalValue("Missing", &value), 0u);
    EXPECT_EQ(xml.GetEffectVariable("", &value), 0u);
    EXPECT_EQ(value, "unchanged");
    // Both Name attributes exist side by side, hence 2; Note is a child element and isn't counted.
    EXPECT_EQ(xml.GetElementVariablesNum(xml.GetEffectElement()), 2u);
}

TEST(FxXML, ParameterDataKeepsStaticValuesAndKeys)
{
    CFxXML xml;
    xml.SetParameterVariable("Angle", "Type", "float");
    xml.SetParameterData("Angle", 0, "0.250");
    for (int k = 0; k < 4; ++k)
        xml.SetParameterKey("Angle", 1, k, std::to_string(k).c_str(), "0.5", "1", "2", "3", "4");
    // Key 2 is already there and is overwritten in place, so the count below stays 4 instead of 5.
    xml.SetParameterKey("Angle", 1, 2, "two", "0.75", "a", "b", "c", "d");

    void* angle = xml.GetParameterByName("Angle");
    ASSERT_NE(angle, nullptr);
    // Lookup by index and by name must give the same handle, since handles are compared and passed
    // on as plain pointers.
    EXPECT_EQ(xml.GetParameterByIndex(0), angle);
    EXPECT_EQ(xml.GetParameterByIndex(1), nullptr);
    EXPECT_EQ(xml.GetParametersNum(), 1u);
    std::string value;
    EXPECT_EQ(xml.GetParameterData(angle, 0, &value), 1u);
    EXPECT_EQ(value, "0.250");
    EXPECT_EQ(xml.GetParameterDataKeysState(angle, 0), 0u);
    EXPECT_EQ(xml.GetParameterDataKeysState(angle, 1), 1u);
    EXPECT_EQ(xml.GetParameterDataKeysNum(angle, 1), 4u);

    std::string v, t, kbx, kby, kax, kay;
    EXPECT_EQ(xml.GetParameterDataKey(angle, 1, 2, &v, &t, &kbx, &kby, &kax, &kay), 1u);
    EXPECT_EQ(v + t + kbx + kby + kax + kay, "two0.75abcd");
    EXPECT_EQ(xml.GetParameterDataKey(angle, 1, 4, &v, &t, &kbx, &kby, &kax, &kay), 0u);
    // One null output is enough to refuse the whole read, even though key 0 exists.
    EXPECT_EQ(xml.GetParameterDataKey(angle, 1, 0, &v, &t, &kbx, &kby, &kax, nullptr), 0u);

    // A static value over earlier keys: HaveKeys turns false, the other keys stay.
    xml.SetParameterData("Angle", 1, "9");
    EXPECT_EQ(xml.GetParameterDataKeysState(angle, 1), 0u);
    // The static value goes into the existing Key0, so no key is added.
    EXPECT_EQ(xml.GetParameterDataKeysNum(angle, 1), 4u);
    EXPECT_EQ(xml.GetParameterData(angle, 1, &value), 1u);
    EXPECT_EQ(value, "9");
}

TEST(FxXML, ElementWritesAreTheNamedWritesOnThatElement)
{
    // Two parameters of one name: by name the first is written, by element each its own.
    CFxXML byName, byElement;
    // The first A starts with an old key, which the removal has to clear before the new values are
    // written. The second A is empty and must not be touched by name.
    for (CFxXML* xml : {&byName, &byElement})
        xml->Load("<Qivra><Effect><Parameters><A><Data><v0><Key0 V=\"old\"/></v0></Data></A><B/><A/></Parameters>"
                  "</Effect></Qivra>");
    byName.RemoveParameterData("A");
    byName.SetParameterData("A", 0, "0.5");
    byName.SetParameterKey("A", 1, 1, "1", "0.25", "k", "k", "k", "k");
    void* first = byElement.GetParameterByIndex(0);
    byElement.RemoveElementData(first);
    byElement.SetElementData(first, 0, "0.5");
    byElement.SetElementKey(first, 1, 1, "1", "0.25", "k", "k", "k", "k");
    std::string named, element;
    byName.GetText(&named);
    byElement.GetText(&element);
    EXPECT_EQ(element, named);

    // Indexes count elements of every name, so A, B, A puts the second A at 2. A lookup by name
    // would stop at the first.
    void* second = byElement.GetParameterByIndex(2);
    byElement.SetElementData(second, 0, "other");
    std::string value;
    EXPECT_EQ(byElement.GetParameterData(first, 0, &value), 1u);
    EXPECT_EQ(value, "0.5");
    EXPECT_EQ(byElement.GetParameterData(second, 0, &value), 1u);
    EXPECT_EQ(value, "other");
    EXPECT_EQ(byElement.SetElementData(nullptr, 0, "x"), 0u);
    EXPECT_EQ(byElement.SetElementKey(nullptr, 0, 0, "1", "0", "k", "k", "k", "k"), 0u);
    EXPECT_EQ(byElement.RemoveElementData(nullptr), 0u);
}

TEST(FxXML, ParameterLayoutIsTheStoredFormat)
{
    CFxXML xml;
    xml.SetParameterVariable("A", "Type", "float");
    xml.SetParameterData("A", 0, "1");
    xml.SetParameterKey("A", 1, 0, "2", "0.5", "3", "4", "5", "6");
    const std::string text = Text(xml);
    // A static value is stored as Key0 with V alone and HaveKeys "false"; a real key carries its
    // time and four more attributes. Names, attribute order and nesting are compared literally,
    // because stored documents depend on them.
    EXPECT_NE(text.find("\t\t<Parameters>\n"
                        "\t\t\t<A Type=\"float\">\n"
                        "\t\t\t\t<Data>\n"
                        "\t\t\t\t\t<v0 HaveKeys=\"false\">\n"
                        "\t\t\t\t\t\t<Key0 V=\"1\" />\n"
                        "\t\t\t\t\t</v0>\n"
                        "\t\t\t\t\t<v1 HaveKeys=\"true\">\n"
                        "\t\t\t\t\t\t<Key0 V=\"2\" T=\"0.5\" KbX=\"3\" KbY=\"4\" KaX=\"5\" KaY=\"6\" />\n"),
              std::string::npos)
        << text;
}

TEST(FxXML, KeyWithoutKeyZeroHasNoStaticValue)
{
    CFxXML xml;
    // Only Key2 is written. The key count is the number of elements present, here 1, not the
    // highest index plus one. A static value is read from Key0, so there is none.
    xml.SetParameterKey("P", 0, 2, "1", "0", "0", "0", "0", "0");
    void* p = xml.GetParameterByName("P");
    std::string value;
    EXPECT_EQ(xml.GetParameterDataKeysNum(p, 0), 1u);
    EXPECT_EQ(xml.GetParameterData(p, 0, &value), 0u);
    EXPECT_EQ(xml.GetParameterDataState(p, 0), 0u);
    // Missing texts write nothing at all.
    xml.SetParameterKey("Q", 0, 0, "1", nullptr, "0", "0", "0", "0");
    EXPECT_EQ(xml.GetParameterByName("Q"), nullptr);
}

TEST(FxXML, RemoveParameterDataCreatesAMissingParameter)
{
    CFxXML xml;
    xml.SetParameterData("A", 0, "1");
    xml.SetParameterUIData("A", "Min", "0");
    EXPECT_EQ(xml.RemoveParameterData("A"), 1u);
    // B doesn't exist yet: the call adds it as an empty element and returns 1, which brings the
    // parameter count to 2. UIData of A survives, since only Data is removed.
    EXPECT_EQ(xml.RemoveParameterData("B"), 1u);
    EXPECT_EQ(xml.RemoveParameterData(""), 0u);
    EXPECT_EQ(xml.GetParametersNum(), 2u);
    EXPECT_EQ(xml.GetParameterDataState(xml.GetParameterByName("A"), 0), 0u);
    std::string value;
    EXPECT_EQ(xml.GetParameterUIData(xml.GetParameterByName("A"), "Min", &value), 1u);
    EXPECT_EQ(xml.GetElementChildsNum(xml.GetParameterByName("B")), 0u);
}

TEST(FxXML, UIDataReplacesAndArraysAppendInOrder)
{
    CFxXML xml;
    EXPECT_EQ(xml.SetParameterUIData("P", "Max", "1"), 1u);
    EXPECT_EQ(xml.SetParameterUIData("P", "Max", "2"), 1u);
    EXPECT_EQ(xml.SetParameterUIData("P", "", "2"), 0u);
    const char* items[] = { "a", "b", nullptr, "d" };
    EXPECT_EQ(xml.SetParameterArray("P", "List", items, 2), 1u);
    // The null third item ends the write with 0, but "a" and "b" are already in place, as the
    // count of 2 below shows. A failed call can therefore leave a partial array.
    EXPECT_EQ(xml.SetParameterArray("P", "Cut", items, 4), 0u);
    // The second call adds another text to the same Text element, which ends up with two children;
    // reading its value gives the first, "x".
    xml.SetParameterElement("P", "Text", "x");
    xml.SetParameterElement("P", "Text", "y");

    void* p = xml.GetParameterByName("P");
    std::string value;
    EXPECT_EQ(xml.GetParameterUIData(p, "Max", &value), 1u);
    EXPECT_EQ(value, "2");
    // Three slots are asked for and the list has two items: the call still returns 1 and leaves
    // the third slot as it was.
    std::vector<std::string> values(3, "-");
    EXPECT_EQ(xml.GetElementValues(xml.GetParameterElementByName(p, "List"), values.data(), 3), 1u);
    EXPECT_EQ(values, (std::vector<std::string>{ "a", "b", "-" }));
    EXPECT_EQ(xml.GetElementVariablesNum(xml.GetChildElement(p, "Cut")), 2u);
    EXPECT_EQ(xml.GetElementValue(xml.GetChildElement(p, "Text"), &value), 1u);
    EXPECT_EQ(value, "x");
    EXPECT_EQ(xml.GetElementChildsNum(xml.GetChildElement(p, "Text")), 2u);
    EXPECT_EQ(xml.SetParameterDataEx("P", "n", "v"), 1u);
    EXPECT_NE(xml.GetChildElement(p, "Data"), nullptr);
}

TEST(FxXML, GetElementValuesReadsAtMost128)
{
    CFxXML xml;
    std::vector<std::string> items(129);
    std::vector<const char*> pointers;
    // The vector has its full size before the loop and isn't resized later, so the collected c_str
    // pointers stay valid until the array is written.
    for (size_t i = 0; i < items.size(); ++i) {
        items[i] = std::to_string(i);
        pointers.push_back(items[i].c_str());
    }
    xml.SetParameterArray("P", "A", pointers.data(), 129);
    void* array = xml.GetChildElement(xml.GetParameterByName("P"), "A");
    // Asking for 129 fails as a whole instead of being cut to 128, while asking for 0 succeeds.
    // The null in the last row skips the check, which would otherwise index slot -1.
    struct Case {
        int count;
        unsigned result;
        const char* last; // values[count - 1] afterwards
    } cases[] = { { 128, 1, "127" }, { 129, 0, "" }, { 0, 1, nullptr } };
    for (const Case& c : cases) {
        std::vector<std::string> values(130);
        EXPECT_EQ(xml.GetElementValues(array, values.data(), c.count), c.result) << c.count;
        if (c.last) {
            EXPECT_EQ(values[static_cast<size_t>(c.count - 1)], c.last) << c.count;
        }
    }
    std::string one;
    EXPECT_EQ(xml.GetElementValues(nullptr, &one, 1), 0u);
}

TEST(FxXML, CopyParameterDataChecksKindsWhenAsked)
{
    // Gives both documents the same Type and Class, so Columns alone decides whether the kinds
    // match. One text serves as value and Tag, which shows where each part came from.
    auto make = [](CFxXML& xml, const char* columns, const char* value) {
        xml.SetParameterVariable("Color", "Type", "float");
        xml.SetParameterVariable("Color", "Class", "vector");
        xml.SetParameterVariable("Color", "Columns", columns);
        xml.SetParameterData("Color", 0, value);
        xml.SetParameterUIData("Color", "Tag", value);
    };
    // The rows show the flag bits at work: 0x001 brings over Data, 0x010 brings over UIData, and
    // 0x100 refuses parameters of a different kind. Without 0x100 a value is copied from 4 columns
    // to 3, and 0x100 by itself copies nothing and returns 0.
    struct Case {
        const char* theirColumns;
        unsigned flags;
        unsigned result;
        const char* value; // this document's value afterwards
        const char* tag;
    } cases[] = {
        { "4", 0x101, 0, "mine", "mine" }, { "4", 0x001, 1, "theirs", "mine" },
        { "3", 0x111, 1, "theirs", "theirs" }, { "3", 0x010, 1, "mine", "theirs" }, { "3", 0x100, 0, "mine", "mine" },
    };
    for (const Case& c : cases) {
        CFxXML mine, theirs;
        make(mine, "3", "mine");
        make(theirs, c.theirColumns, "theirs");
        EXPECT_EQ(mine.CopyParameterData("Color", &theirs, c.flags), c.result) << c.flags;
        void* color = mine.GetParameterByName("Color");
        std::string value, tag;
        mine.GetParameterData(color, 0, &value);
        mine.GetParameterUIData(color, "Tag", &tag);
        EXPECT_EQ(value, c.value) << c.flags;
        EXPECT_EQ(tag, c.tag) << c.flags;
        EXPECT_EQ(mine.GetElementChildsNum(color), 2u) << "old Data and UIData are replaced, not kept";
    }
    CFxXML xml;
    make(xml, "3", "same");
    // Source and target are the same element here. Removing the old Data before taking the copy
    // would lose the value.
    EXPECT_EQ(xml.CopyParameterData("Color", &xml, 0x11), 1u);
    std::string value;
    EXPECT_EQ(xml.GetParameterData(xml.GetParameterByName("Color"), 0, &value), 1u);
    EXPECT_EQ(value, "same");
    EXPECT_EQ(xml.CopyParameterData("Color", nullptr, 1), 0u);
    EXPECT_EQ(xml.CopyParameterData("Missing", &xml, 1), 0u);
}

TEST(FxXML, CopyDataCopiesParametersBothHoldWithAValue)
{
    CFxXML mine, theirs;
    for (const char* name : { "A", "B", "C" })
        mine.SetParameterData(name, 0, "old");
    theirs.SetParameterData("A", 0, "new");
    // With only Key1 in the source there is no first value to take, so B keeps "old". C is missing
    // from the source and D from the target, and neither is created. The result is 1 although just
    // A changes.
    theirs.SetParameterKey("B", 0, 1, "1", "0", "0", "0", "0", "0"); // no static first value
    theirs.SetParameterData("D", 0, "new");
    EXPECT_EQ(mine.CopyData(&theirs, 1), 1u);
    std::string a, b;
    mine.GetParameterData(mine.GetParameterByName("A"), 0, &a);
    mine.GetParameterData(mine.GetParameterByName("B"), 0, &b);
    EXPECT_EQ(a + b, "newold");
    EXPECT_EQ(mine.GetParameterByName("D"), nullptr);
    EXPECT_EQ(mine.CopyData(nullptr, 1), 0u);
}

TEST(FxXML, CopyCodeAppendsTheOtherDocumentsCode)
{
    CFxXML source, target;
    // The CDATA wrapper protects the code inside the document and isn't part of the value read
    // back.
    ASSERT_EQ(source.Load("<Qivra><Effect><Code><![CDATA[void main(){}]]></Code></Effect></Qivra>"), 1u);
    EXPECT_EQ(target.CopyCode(&source, 0), 1u);
    EXPECT_EQ(target.CopyCode(&source, 0), 1u);
    std::string code;
    void* copied = target.GetChildElement(target.GetEffectElement(), "Code");
    EXPECT_EQ(target.GetElementValue(copied, &code), 1u);
    EXPECT_EQ(code, "void main(){}");
    // Globals, Parameters and two Code elements: the second copy is appended, it doesn't replace
    // the first.
    EXPECT_EQ(target.GetElementChildsNum(target.GetEffectElement()), 4u);
    CFxXML empty;
    EXPECT_EQ(target.CopyCode(&empty, 0), 0u);
    EXPECT_EQ(target.CopyCode(nullptr, 0), 0u);
}

TEST(FxXML, ElementSemanticFollowsThePath)
{
    CFxXML xml;
    xml.SetGlobalElement("Time", "0");
    xml.SetParameterData("P", 0, "1");
    void* p = xml.GetParameterByName("P");
    // The answer depends on where the node sits, under Globals or under a parameter. For Effect
    // itself the call returns 1 and writes nothing, so the result alone doesn't tell whether a
    // semantic was found.
    struct Case {
        void* node;
        const char* semantic;
    } cases[] = {
        { xml.GetChildElement(xml.GetGlobalElement(), "Time"), "SasGlobal" },
        { xml.GetChildElement(p, "Data"), "PARAM" },
        { xml.GetEffectElement(), "unchanged" },
    };
    for (const Case& c : cases) {
        std::string semantic = "unchanged";
        EXPECT_EQ(xml.GetElementSemantic(c.node, &semantic), 1u);
        EXPECT_EQ(semantic, c.semantic);
    }
    const char* name = nullptr;
    EXPECT_EQ(xml.GetElementName(p, &name), 1u);
    EXPECT_STREQ(name, "P");
}

TEST(FxXML, NullHandlesGiveNothing)
{
    CFxXML xml;
    // One string is handed to all the readers below, and the last check shows that none of them
    // wrote to it.
    std::string s = "unchanged";
    const char* name = nullptr;
    EXPECT_EQ(xml.GetElementValue(nullptr, &s), 0u);
    // The name can be fetched into a std::string or a const char pointer; both overloads have to
    // refuse a null handle.
    EXPECT_EQ(xml.GetElementName(nullptr, &s), 0u);
    EXPECT_EQ(xml.GetElementName(nullptr, &name), 0u);
    EXPECT_EQ(xml.GetElementVariable(nullptr, "a", &s), 0u);
    EXPECT_EQ(xml.GetElementSemantic(nullptr, &s), 0u);
    EXPECT_EQ(xml.GetParameterData(nullptr, 0, &s), 0u);
    EXPECT_EQ(xml.GetParameterUIData(nullptr, "a", &s), 0u);
    EXPECT_EQ(xml.GetElementVariablesNum(nullptr), 0u);
    EXPECT_EQ(xml.GetElementChildsNum(nullptr), 0u);
    EXPECT_EQ(xml.GetParameterDataKeysNum(nullptr, 0), 0u);
    EXPECT_EQ(xml.GetChildElement(nullptr, "a"), nullptr);
    // The literal 0 matches the integer overload exactly, so this is a lookup by index and not by
    // a null name.
    EXPECT_EQ(xml.GetChildElement(nullptr, 0), nullptr);
    EXPECT_EQ(xml.GetChildElement(xml.GetEffectElement(), -1), nullptr);
    EXPECT_EQ(xml.GetParameterByName(""), nullptr);
    EXPECT_EQ(s, "unchanged");
}

} // namespace
