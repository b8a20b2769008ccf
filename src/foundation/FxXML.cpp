/*
 * Keeps effect descriptions and parameter values as text in one XML tree, on top of pugixml.
 * Loading and saving handle the whole tree; the other operations walk or extend it through small
 * local helpers that find an element or create it. The cached skeleton nodes are the starting
 * points and must be looked up again when the tree is replaced, as Load does. Slot and key writes
 * by parameter name resolve the name to a node handle and pass it on; slot reads take such a
 * handle directly. A missing node travels as null through a chain of lookups and comes out as null
 * or 0.
 */
#include "foundation/FxXML.h"

#include <charconv>
#include <cstring>
#include <exception>

namespace {

using pugi::xml_attribute;
using pugi::xml_node;

// Handle and Node turn a pugixml node into an opaque pointer and back. A null node becomes a null
// pointer and the reverse, and pugixml accepts calls on a null node, so lookups can be chained
// without a test at each step.
void* Handle(xml_node node) { return node.internal_object(); }
xml_node Node(void* handle) { return xml_node(static_cast<pugi::xml_node_struct*>(handle)); }

// Used for names, which must not be empty. Values are tested for null alone, so an empty value can
// be stored.
bool HasText(const char* text) { return text && *text; }

// Copies a text into the caller's string; false when memory runs out.
bool Assign(std::string* out, const char* text)
{
    try {
        *out = text;
        return true;
    } catch (const std::exception&) {
        // The string keeps its former content here, so a caller that gets 0 still has its old
        // value.
        return false;
    }
}

// "<prefix><number>", the names of value slots ("v0"), keys ("Key3") and array items.
std::string NumberedName(const char* prefix, int number)
{
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room
    // and its error code needs no test.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    // to_chars writes no terminating zero; result.ptr marks the end of the digits.
    return std::string(prefix) + std::string(digits, result.ptr);
}

// Other node kinds, such as processing instructions, can carry the same name, so the type is
// tested as well.
xml_node FirstElement(xml_node parent, const char* name)
{
    for (xml_node child = parent.child(name); child; child = child.next_sibling(name))
        if (child.type() == pugi::node_element)
            return child;
    return xml_node();
}

// Finding before appending lets repeated writes land in the same element. A null parent gives a
// null node, since pugixml appends nothing to it.
xml_node ElementOrAppend(xml_node parent, const char* name)
{
    xml_node found = FirstElement(parent, name);
    return found ? found : parent.append_child(name);
}

// Overwrites an attribute that exists, so writing the same name twice leaves a single attribute
// holding the last value.
void SetAttribute(xml_node node, const char* name, const char* value)
{
    xml_attribute attribute = node.attribute(name);
    if (!attribute)
        attribute = node.append_attribute(name);
    attribute.set_value(value);
}

// Counts nodes of every kind, text included, unlike FirstElement. With two children, index 1 gives
// the second, and index 2 steps past it and gives null.
xml_node ChildAt(xml_node parent, int index)
{
    if (index < 0)
        return xml_node();
    xml_node child = parent.first_child();
    for (; child && index > 0; --index)
        child = child.next_sibling();
    return child;
}

unsigned CountChildren(xml_node node)
{
    unsigned count = 0;
    for (xml_node child = node.first_child(); child; child = child.next_sibling())
        ++count;
    return count;
}

// Slot 2 is the element "v2" inside "Data". If the parameter, its "Data" or the slot is missing,
// the result is a null node.
xml_node SlotOf(xml_node parameter, int slot)
{
    return FirstElement(FirstElement(parameter, "Data"), NumberedName("v", slot).c_str());
}

// The attribute "V" of the slot's "Key0": present only for a value stored at key 0.
xml_attribute FirstValue(xml_node parameter, int slot) { return FirstElement(SlotOf(parameter, slot), "Key0").attribute("V"); }

// Replaces the child of that name in the destination with a copy of the source's. The copy
// goes in before the old child is removed, so copying a node onto itself is safe.
bool ReplaceWithCopy(xml_node destination, xml_node source)
{
    // Must be looked up before the append: in a destination that has no such child, a later search
    // would find the new copy, and the removal below would delete it.
    xml_node old = FirstElement(destination, source.name());
    // A null source also fails here, before anything is removed, so the destination keeps its old
    // child.
    if (!destination.append_copy(source))
        return false;
    if (old)
        destination.remove_child(old);
    return true;
}

// True when some node lies more than the given number of levels below the document node,
// walked without recursion.
bool DeeperThan(xml_node document, int limit)
{
    // The level of the current node, with the document itself at 0. With a limit of 1, a root
    // element holding one child gives true on reaching that child at level 2.
    int depth = 0;
    xml_node node = document;
    for (;;) {
        if (xml_node child = node.first_child()) {
            node = child;
            if (++depth > limit)
                return true;
            continue;
        }
        // At a node without children, climb until some ancestor has an unvisited sibling. The
        // depth falls with each step up, so it still matches the node when the walk moves
        // sideways.
        while (node != document && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        // Back at the top, every node has been visited without passing the limit.
        if (node == document)
            return false;
        node = node.next_sibling();
    }
}

} // namespace

// Appends because pugixml may deliver one document in several pieces.
void xml_string_writer::write(const void* data, size_t size) { result.append(static_cast<const char*>(data), size); }

CFxXML::CFxXML() { CompleteSkeleton(); }

CFxXML::~CFxXML() = default;

// Each lookup starts from the node found just before it, so the order is fixed. Elements already
// present are reused, which leaves a complete document unchanged.
void CFxXML::CompleteSkeleton()
{
    m_root = ElementOrAppend(m_document, "Qivra");
    m_effect = ElementOrAppend(m_root, "Effect");
    m_globals = ElementOrAppend(m_effect, "Globals");
    m_parameters = ElementOrAppend(m_effect, "Parameters");
}

unsigned CFxXML::Load(const char* text)
{
    // A null text leaves the current document and its handles untouched. Any other text discards
    // the old tree, so node handles obtained before the call must not be used after it.
    if (!text)
        return 0;
    // The default options drop comments, processing instructions and the XML declaration, so these
    // do not come back when the document is saved.
    pugi::xml_parse_result result = m_document.load_string(text, pugi::parse_default);
    // Printed with one tab a level, a deep document's text grows with the square of its depth:
    // a document nested deeper than any the system writes is refused as a parse error. What a
    // failed parse leaves is held to the same depth, so it too prints in proportion to its size.
    if (DeeperThan(m_document, kMaxDepth)) {
        m_document.reset();
        // Any status other than success turns the parse result false, which makes the function
        // return 0.
        result.status = pugi::status_bad_end_element;
    }
    // Runs after success and failure alike: the cached nodes still point into the discarded tree
    // until this call replaces them.
    CompleteSkeleton();
    return result ? 1 : 0;
}

unsigned CFxXML::GetText(std::string* text)
{
    if (!text)
        return 0;
    try {
        xml_string_writer writer;
        m_document.save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
        // The caller's string changes only after the whole document has been written, so a failure
        // on the way leaves it as it was.
        text->swap(writer.result);
    } catch (const std::exception&) {
        return 0;
    }
    return static_cast<unsigned>(text->size());
}

unsigned CFxXML::Save(const char* path)
{
    if (!path)
        return 0;
    return m_document.save_file(path, "\t", pugi::format_indent, pugi::encoding_auto) ? 1 : 0;
}

void* CFxXML::GetEffectElement() { return Handle(m_effect); }
void* CFxXML::GetGlobalElement() { return Handle(m_globals); }

// A repeated name adds a second attribute, while GetEffectVariable finds the first. The result is
// 0 whether or not something was written.
unsigned CFxXML::SetEffectVariable(const char* name, const char* value)
{
    if (HasText(name) && value)
        m_effect.append_attribute(name).set_value(value);
    return 0;
}

unsigned CFxXML::GetEffectVariable(const char* name, std::string* value)
{
    if (!HasText(name))
        return 0;
    return GetElementVariable(Handle(m_effect), name, value);
}

unsigned CFxXML::SetEffectElement(const char* name, const char* value)
{
    // In the tree, an element's text is a child node of its own, hence the second append.
    if (HasText(name) && value)
        m_effect.append_child(name).append_child(pugi::node_pcdata).set_value(value);
    return 0;
}

unsigned CFxXML::SetGlobalElement(const char* name, const char* value)
{
    if (HasText(name) && value)
        m_globals.append_child(name).append_child(pugi::node_pcdata).set_value(value);
    return 0;
}

unsigned CFxXML::SetGlobalVariable(const char* name, const char* value)
{
    if (HasText(name) && value)
        m_globals.append_attribute(name).set_value(value);
    return 0;
}

unsigned CFxXML::GetGlobalValue(const char* name, std::string* value)
{
    if (!HasText(name) || !value)
        return 0;
    xml_node element = FirstElement(m_globals, name);
    // An element without text yields an empty string and counts as success; 0 means that the
    // element is missing or the copy failed.
    return element && Assign(value, element.child_value()) ? 1 : 0;
}

unsigned CFxXML::CopyCode(CFxXML* other, unsigned /*flags*/)
{
    if (!other)
        return 0;
    xml_node code = FirstElement(other->m_effect, "Code");
    // The copy is deep and belongs to this document, so it does not depend on the other one
    // staying alive.
    return code && m_effect.append_copy(code) ? 1 : 0;
}

void* CFxXML::GetParameterByName(const char* name)
{
    return HasText(name) ? Handle(FirstElement(m_parameters, name)) : nullptr;
}

// Index and GetParametersNum count the same nodes, so a loop from 0 up to that number visits all
// the children of "Parameters".
void* CFxXML::GetParameterByIndex(int index) { return Handle(ChildAt(m_parameters, index)); }

unsigned CFxXML::GetParametersNum() { return CountChildren(m_parameters); }

// Creates the parameter on first use, so the setters that go through it need no separate step to
// declare one.
xml_node CFxXML::Parameter(const char* name) { return ElementOrAppend(m_parameters, name); }

unsigned CFxXML::SetParameterVariable(const char* parameter, const char* name, const char* value)
{
    if (!HasText(parameter) || !HasText(name) || !value)
        return 0;
    // The attribute is appended without a search; with a duplicate name, later reads find the
    // first.
    return Parameter(parameter).append_attribute(name).set_value(value) ? 1 : 0;
}

unsigned CFxXML::SetParameterUIData(const char* parameter, const char* name, const char* value)
{
    if (!HasText(parameter) || !HasText(name) || !value)
        return 0;
    xml_node uiData = ElementOrAppend(Parameter(parameter), "UIData");
    if (!uiData)
        return 0;
    SetAttribute(uiData, name, value);
    return 1;
}

unsigned CFxXML::GetParameterUIData(void* parameter, const char* name, std::string* value)
{
    if (!parameter)
        return 0;
    // Without "UIData" the handle is null, which GetElementVariable answers with 0.
    return GetElementVariable(Handle(FirstElement(Node(parameter), "UIData")), name, value);
}

unsigned CFxXML::SetParameterData(const char* parameter, int slot, const char* value)
{
    if (!HasText(parameter) || !value)
        return 0;
    return SetElementData(Handle(Parameter(parameter)), slot, value);
}

// Slot 2 with value "0.5" becomes "v2" with HaveKeys "false" and a "Key0" whose V is "0.5".
// Existing nodes are overwritten, but "Key1" and later ones from an earlier keyed value stay until
// "Data" is removed. The result is 0 even after a write, so it tells nothing about success.
unsigned CFxXML::SetElementData(void* parameter, int slot, const char* value)
{
    if (!parameter || !value)
        return 0;
    xml_node slotNode = ElementOrAppend(ElementOrAppend(Node(parameter), "Data"), NumberedName("v", slot).c_str());
    SetAttribute(slotNode, "HaveKeys", "false");
    SetAttribute(ElementOrAppend(slotNode, "Key0"), "V", value);
    return 0;
}

unsigned CFxXML::SetParameterKey(const char* parameter, int slot, int key, const char* V, const char* T,
                                 const char* KbX, const char* KbY, const char* KaX, const char* KaY)
{
    // Tested before Parameter runs, so a rejected call does not create an empty parameter element.
    if (!HasText(parameter) || !V || !T || !KbX || !KbY || !KaX || !KaY)
        return 0;
    return SetElementKey(Handle(Parameter(parameter)), slot, key, V, T, KbX, KbY, KaX, KaY);
}

// Stores one key per call, so an animated slot is built by repeated calls. Keys are found by name:
// writing key 3 again replaces its six attributes, and a new key goes after the existing ones
// whatever its number. As in SetElementData, the result is 0 after a write too.
unsigned CFxXML::SetElementKey(void* parameter, int slot, int key, const char* V, const char* T,
                               const char* KbX, const char* KbY, const char* KaX, const char* KaY)
{
    if (!parameter || !V || !T || !KbX || !KbY || !KaX || !KaY)
        return 0;
    xml_node slotNode = ElementOrAppend(ElementOrAppend(Node(parameter), "Data"), NumberedName("v", slot).c_str());
    SetAttribute(slotNode, "HaveKeys", "true");
    xml_node keyNode = ElementOrAppend(slotNode, NumberedName("Key", key).c_str());
    // Names and values are paired by position, so both arrays must keep the same order.
    const char* const names[] = { "V", "T", "KbX", "KbY", "KaX", "KaY" };
    const char* const values[] = { V, T, KbX, KbY, KaX, KaY };
    for (int i = 0; i < 6; ++i)
        SetAttribute(keyNode, names[i], values[i]);
    return 0;
}

unsigned CFxXML::GetParameterData(void* parameter, int slot, std::string* value)
{
    if (!parameter || !value)
        return 0;
    // Reads V of "Key0" for keyed slots too, where it is the value of key 0 and not of the whole
    // curve.
    const xml_attribute v = FirstValue(Node(parameter), slot);
    return v && Assign(value, v.value()) ? 1 : 0;
}

unsigned CFxXML::GetParameterDataState(void* parameter, int slot)
{
    return parameter && FirstValue(Node(parameter), slot) ? 1 : 0;
}

unsigned CFxXML::GetParameterDataKeysState(void* parameter, int slot)
{
    if (!parameter)
        return 0;
    // A missing slot or attribute reads as empty text, so it counts as not keyed.
    return std::strcmp(SlotOf(Node(parameter), slot).attribute("HaveKeys").value(), "true") == 0 ? 1 : 0;
}

unsigned CFxXML::GetParameterDataKeysNum(void* parameter, int slot)
{
    // Counts the children of the slot, so a static value with just its "Key0" gives 1.
    return parameter ? CountChildren(SlotOf(Node(parameter), slot)) : 0;
}

unsigned CFxXML::GetParameterDataKey(void* parameter, int slot, int key, std::string* V, std::string* T,
                                     std::string* KbX, std::string* KbY, std::string* KaX, std::string* KaY)
{
    if (!parameter || !V || !T || !KbX || !KbY || !KaX || !KaY)
        return 0;
    xml_node keyNode = FirstElement(SlotOf(Node(parameter), slot), NumberedName("Key", key).c_str());
    if (!keyNode)
        return 0;
    const char* const names[] = { "V", "T", "KbX", "KbY", "KaX", "KaY" };
    std::string* const values[] = { V, T, KbX, KbY, KaX, KaY };
    for (int i = 0; i < 6; ++i) {
        // A missing attribute leaves its string as it was.
        const xml_attribute attribute = keyNode.attribute(names[i]);
        // A failure here returns 0 with the strings before this one already replaced.
        if (attribute && !Assign(values[i], attribute.value()))
            return 0;
    }
    return 1;
}

unsigned CFxXML::RemoveParameterData(const char* parameter)
{
    if (!HasText(parameter))
        return 0;
    xml_node existing = FirstElement(m_parameters, parameter);
    if (!existing)
        m_parameters.append_child(parameter);
    else
        RemoveElementData(Handle(existing));
    return 1;
}

// Attributes and "UIData" of the parameter stay. Handles to nodes inside "Data" are invalid
// afterwards. Having no "Data" to remove is also a success.
unsigned CFxXML::RemoveElementData(void* parameter)
{
    if (!parameter)
        return 0;
    if (xml_node data = FirstElement(Node(parameter), "Data"))
        Node(parameter).remove_child(data);
    return 1;
}

unsigned CFxXML::SetParameterArray(const char* parameter, const char* array, const char* const* values, int count)
{
    if (!HasText(parameter) || !HasText(array) || !values)
        return 0;
    xml_node arrayNode = ElementOrAppend(Parameter(parameter), array);
    for (int i = 0; i < count; ++i) {
        // A null entry ends the call with 0, but the values before it have already been stored.
        if (!values[i])
            return 0;
        arrayNode.append_attribute(NumberedName("v", i).c_str()).set_value(values[i]);
    }
    return 1;
}

unsigned CFxXML::SetParameterElement(const char* parameter, const char* name, const char* value)
{
    // The named element is reused, but each call adds another text node to it, and GetElementValue
    // reads the first.
    if (HasText(parameter) && HasText(name) && value)
        ElementOrAppend(Parameter(parameter), name).append_child(pugi::node_pcdata).set_value(value);
    return 0;
}

unsigned CFxXML::SetParameterDataEx(const char* parameter, const char* name, const char* value)
{
    if (!HasText(parameter) || !HasText(name) || !value)
        return 0;
    return ElementOrAppend(Parameter(parameter), "Data") ? 1 : 0;
}

unsigned CFxXML::CopyParameterData(const char* parameter, CFxXML* other, unsigned flags)
{
    if (!other || !HasText(parameter))
        return 0;
    xml_node mine = FirstElement(m_parameters, parameter);
    xml_node theirs = FirstElement(other->m_parameters, parameter);
    // Both sides must already have the parameter, and the source needs a V in "Key0" of slot 0.
    // This holds even when the flags ask for "UIData" alone.
    if (!mine || !theirs || !FirstValue(theirs, 0))
        return 0;
    if (flags & 0x100) {
        // A missing attribute reads as the empty text.
        const auto same = [&](const char* name) {
            return std::strcmp(mine.attribute(name).value(), theirs.attribute(name).value()) == 0;
        };
        if (!same("Type") || !same("Class"))
            return 0;
        // Columns matter for vectors alone: a vector with 3 columns does not accept one with 4,
        // while for other classes a difference is ignored.
        if (std::strcmp(mine.attribute("Class").value(), "vector") == 0 && !same("Columns"))
            return 0;
    }
    bool copied = false;
    // Flags combine: 0x111 compares first and then copies both parts, while 0x100 alone compares,
    // copies nothing and returns 0.
    if (flags & 0x1)
        copied = ReplaceWithCopy(mine, FirstElement(theirs, "Data")) || copied;
    if (flags & 0x10) {
        // The copy stands before "|| copied" on purpose of evaluation order: the other way round,
        // a successful "Data" copy would skip this one.
        if (xml_node uiData = FirstElement(theirs, "UIData"))
            copied = ReplaceWithCopy(mine, uiData) || copied;
    }
    return copied ? 1 : 0;
}

unsigned CFxXML::CopyData(CFxXML* other, unsigned flags)
{
    if (!other)
        return 0;
    unsigned count = 0;
    // Copying changes the children of a parameter and not the list of parameters, so the walk can
    // go on from the same node.
    for (xml_node parameter = m_parameters.first_child(); parameter; parameter = parameter.next_sibling()) {
        const char* name = parameter.name();
        // Text nodes have an empty name and are passed over.
        if (*name && FirstValue(FirstElement(other->m_parameters, name), 0))
            count += CopyParameterData(name, other, flags);
    }
    return count;
}

void* CFxXML::GetChildElement(void* node, const char* name)
{
    return node && HasText(name) ? Handle(FirstElement(Node(node), name)) : nullptr;
}

// Counts text nodes too: in an element holding a text followed by one child element, index 0 is
// the text and index 1 the element.
void* CFxXML::GetChildElement(void* node, int index) { return node ? Handle(ChildAt(Node(node), index)) : nullptr; }

void* CFxXML::GetParameterElementByName(void* node, const char* name) { return GetChildElement(node, name); }

unsigned CFxXML::GetElementValue(void* node, std::string* value)
{
    return node && value && Assign(value, Node(node).child_value()) ? 1 : 0;
}

unsigned CFxXML::GetElementName(void* node, std::string* name)
{
    return node && name && Assign(name, Node(node).name()) ? 1 : 0;
}

// Hands out a pointer into the document instead of a copy, so it must not be used after the node
// is removed or the document reloaded.
unsigned CFxXML::GetElementName(void* node, const char** name)
{
    if (!node || !name)
        return 0;
    *name = Node(node).name();
    return 1;
}

// GetEffectVariable and GetParameterUIData end here. Whenever the result is 0, the caller's string
// is unchanged, so a default placed in it beforehand survives.
unsigned CFxXML::GetElementVariable(void* node, const char* name, std::string* value)
{
    if (!node || !HasText(name) || !value)
        return 0;
    const xml_attribute attribute = Node(node).attribute(name);
    return attribute && Assign(value, attribute.value()) ? 1 : 0;
}

unsigned CFxXML::GetElementVariablesNum(void* node)
{
    unsigned count = 0;
    if (node)
        for (xml_attribute a = Node(node).first_attribute(); a; a = a.next_attribute())
            ++count;
    return count;
}

unsigned CFxXML::GetElementChildsNum(void* node) { return node ? CountChildren(Node(node)) : 0; }

// A count above 128 is refused as a whole: 129 reads nothing and gives 0. A count of zero or less
// reads nothing and gives 1.
unsigned CFxXML::GetElementValues(void* node, std::string* values, int count)
{
    // The callers' arrays hold at most 128 entries.
    if (!node || !values || count > 128)
        return 0;
    for (int k = 0; k < count; ++k) {
        const xml_attribute attribute = Node(node).attribute(NumberedName("v", k).c_str());
        // Stopping at a gap is still a success: with "v0" and "v2" present and a count of 3, only
        // values[0] is written. The number of values read is not reported.
        if (!attribute)
            break;
        if (!Assign(&values[k], attribute.value()))
            return 0;
    }
    return 1;
}

unsigned CFxXML::GetElementSemantic(void* node, std::string* semantic)
{
    if (!node || !semantic)
        return 0;
    try {
        // The path joins the names from the root down, so the "Globals" and "Parameters" elements
        // themselves match as well as the nodes below them.
        const std::string path = Node(node).path('/');
        if (path.starts_with("/Qivra/Effect/Globals"))
            *semantic = "SasGlobal";
        else if (path.starts_with("/Qivra/Effect/Parameters"))
            *semantic = "PARAM";
    } catch (const std::exception&) {
        return 0;
    }
    // Also reached when neither prefix matched, so 1 does not mean that the text was set.
    return 1;
}
