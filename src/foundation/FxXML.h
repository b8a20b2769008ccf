#pragma once
// CFxXML: one XML document with the system's fixed skeleton, root "Qivra" holding "Effect",
// which holds "Globals" and "Parameters". It reads effect files, builds and reads the effect
// description that travels between render engine and plug-in, and carries parameter values in
// presets and instance data, so the layout below is what every program reads and writes:
//
//   <Name Type=".." Class=".." Columns="..">          one element per parameter
//     <Data><v0 HaveKeys="false"><Key0 V=".."/></v0>  one slot a value, static or keyed
//           <v1 HaveKeys="true"><Key0 V T KbX KbY KaX KaY/>...</v1></Data>
//     <UIData name="value" .../>                      user-interface attributes
//     <Array v0=".." v1=".."/>                        arrays; text elements hold values
//
// All values are text; callers write and read the numbers. Node handles are opaque pointers
// that stay valid while the document lives and the node is not removed; null is a missing node.
// Results are 1 for success and 0 for failure unless said otherwise.
#include <pugixml.hpp>

#include <string>

// Serialises a document into a standard library string.
class xml_string_writer : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override;

    std::string result;
};

class CFxXML {
public:
    // An empty document with the skeleton (Globals before Parameters).
    CFxXML();
    ~CFxXML();
    CFxXML(const CFxXML&) = delete;
    CFxXML& operator=(const CFxXML&) = delete;

    // Deepest nesting of nodes a loaded document may have (the root element is level 1, a
    // text inside it level 2); the system's own documents stay below 16.
    static constexpr int kMaxDepth = 256;

    // Replaces the document with the parsed text, then completes the skeleton (also when the
    // text did not parse). 1 when the text parsed; a document nested deeper than kMaxDepth is
    // dropped as if it had not parsed, and so is the part a failed parse leaves when it is.
    unsigned Load(const char* text);
    // The whole document, indented with tabs; the result is its length in bytes.
    unsigned GetText(std::string* text);
    unsigned Save(const char* path);

    void* GetEffectElement();
    void* GetGlobalElement();
    // The setters below that give 0 in every case append without looking for an existing node.
    unsigned SetEffectVariable(const char* name, const char* value);
    unsigned GetEffectVariable(const char* name, std::string* value);
    unsigned SetEffectElement(const char* name, const char* value);
    unsigned SetGlobalElement(const char* name, const char* value);
    unsigned SetGlobalVariable(const char* name, const char* value);
    unsigned GetGlobalValue(const char* name, std::string* value);
    // Appends a copy of the other document's "Code" element to "Effect".
    unsigned CopyCode(CFxXML* other, unsigned flags);

    void* GetParameterByName(const char* name);
    void* GetParameterByIndex(int index);
    unsigned GetParametersNum();
    unsigned SetParameterVariable(const char* parameter, const char* name, const char* value);
    unsigned SetParameterUIData(const char* parameter, const char* name, const char* value);
    unsigned GetParameterUIData(void* parameter, const char* name, std::string* value);
    // A static value: slot "v<slot>" with HaveKeys "false" and "Key0" holding V.
    unsigned SetParameterData(const char* parameter, int slot, const char* value);
    unsigned SetParameterKey(const char* parameter, int slot, int key, const char* V, const char* T,
                             const char* KbX, const char* KbY, const char* KaX, const char* KaY);
    unsigned GetParameterData(void* parameter, int slot, std::string* value);
    unsigned GetParameterDataState(void* parameter, int slot);
    unsigned GetParameterDataKeysState(void* parameter, int slot);
    unsigned GetParameterDataKeysNum(void* parameter, int slot);
    unsigned GetParameterDataKey(void* parameter, int slot, int key, std::string* V, std::string* T,
                                 std::string* KbX, std::string* KbY, std::string* KaX, std::string* KaY);
    // Removes the parameter's "Data"; a parameter that does not exist is created empty.
    unsigned RemoveParameterData(const char* parameter);
    // The same three writes on a parameter element itself (from GetParameterByIndex or
    // GetParameterByName), for a caller that walks the parameters: no search by name, and each
    // element keeps its own values when two share a name. Null writes nothing.
    unsigned SetElementData(void* parameter, int slot, const char* value);
    unsigned SetElementKey(void* parameter, int slot, int key, const char* V, const char* T, const char* KbX,
                           const char* KbY, const char* KaX, const char* KaY);
    unsigned RemoveElementData(void* parameter);
    unsigned SetParameterArray(const char* parameter, const char* array, const char* const* values, int count);
    unsigned SetParameterElement(const char* parameter, const char* name, const char* value);
    // Makes sure the parameter and its "Data" exist; the value itself is not stored.
    unsigned SetParameterDataEx(const char* parameter, const char* name, const char* value);

    // Flag 0x100: Type, Class and (for "vector") Columns must match; 0x1 copies "Data";
    // 0x10 copies "UIData". 1 when something was copied.
    unsigned CopyParameterData(const char* parameter, CFxXML* other, unsigned flags);
    // Runs CopyParameterData for every parameter of this document that the other one holds
    // with a static first value; the number of parameters copied.
    unsigned CopyData(CFxXML* other, unsigned flags);

    void* GetChildElement(void* node, const char* name);
    void* GetChildElement(void* node, int index);
    void* GetParameterElementByName(void* node, const char* name);
    unsigned GetElementValue(void* node, std::string* value);
    unsigned GetElementName(void* node, std::string* name);
    unsigned GetElementName(void* node, const char** name);
    unsigned GetElementVariable(void* node, const char* name, std::string* value);
    unsigned GetElementVariablesNum(void* node);
    unsigned GetElementChildsNum(void* node);
    // Reads the attributes "v0", "v1", ... into values[0..count), stopping at the first
    // missing one. At most 128 are read.
    unsigned GetElementValues(void* node, std::string* values, int count);
    // "SasGlobal" for a node under "/Qivra/Effect/Globals", "PARAM" under
    // "/Qivra/Effect/Parameters"; any other node leaves the text unchanged.
    unsigned GetElementSemantic(void* node, std::string* semantic);

private:
    void CompleteSkeleton();
    pugi::xml_node Parameter(const char* name);

    pugi::xml_document m_document;
    pugi::xml_node m_root;
    pugi::xml_node m_effect;
    pugi::xml_node m_globals;
    pugi::xml_node m_parameters;
};
