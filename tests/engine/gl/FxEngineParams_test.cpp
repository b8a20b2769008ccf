// Parameter definition: what each control kind of an effect's parameter table becomes in the
// engine's parameter set, with the topic and random-group markers before their entries.
#include "EngineTest.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// %g prints six significant digits and drops trailing zeros, so 1.0 becomes "1" and a float's
// rounding rest in 0.1 disappears. The expected lines rely on this.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One parameter as one line: IDs, type, names, value, bounds, range, graph ranges, keys.
std::string Describe(CFxParam& p)
{
    std::string line = std::to_string(p.GetID()) + "/" + std::to_string(p.GetGroupID()) + "/" +
        std::to_string(p.GetControlID()) + " t" + std::to_string(p.GetDataType()) + " " + p.GetName() + "|" +
        p.GetLongName() + " =";
    // The value at key 0 is raw bytes whose meaning depends on the data type: 1 is a double, 5 a
    // 32-bit integer, and the rest is read as text. The numbers are copied out with memcpy, since
    // a byte pointer promises no alignment.
    const unsigned char* value = p.GetDataPtr(0);
    if (p.GetDataType() == 1) {
        double v;
        std::memcpy(&v, value, sizeof v);
        line += Number(v);
    } else if (p.GetDataType() == 5) {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        line += std::to_string(v);
    } else {
        // The text is read up to its terminating zero, but the size is that of the whole buffer:
        // '00000'/520 is five characters in 520 bytes.
        line += "'" + std::string(reinterpret_cast<const char*>(value)) + "'/" + std::to_string(p.GetValueSize());
    }
    const tagPUI_DEF& ui = *p.GetUIRecord();
    char colours[40];
    // After the f come two separate flag words, first that of the data block, then that of the UI
    // record. Run's "f7,4" shows that they can differ.
    std::snprintf(colours, sizeof colours, " c%X/%X f%u,%u", ui.colorActive, ui.colorVisible,
        p.GetDataBlock()->flags, ui.paramFlags);
    line += colours;
    // IDs from 0xFE00 up are random-group and topic markers. Their lines end here, without bounds
    // or graph ranges.
    if (p.GetID() >= 0xFE00)
        return line;
    line += " b" + Number(ui.boundMin) + ".." + Number(ui.boundMax) + " r" + Number(ui.rBoundMin) + ".." +
        Number(ui.rBoundMax);
    double a, b;
    p.GetGraphRange(a, b);
    line += " g" + Number(a) + ".." + Number(b);
    p.GetGraphSliderRange(a, b);
    line += " s" + Number(a) + ".." + Number(b);
    // Only a parameter with a second key gets this part. That key is read as a double, so it suits
    // type 1 alone; Run gives "keys2@1=1 active0", two keys with the second at time 1 and value 1.
    if (p.GetKeyCount() > 1) {
        double end;
        std::memcpy(&end, p.GetDataPtr(1), sizeof end);
        line += " keys" + std::to_string(p.GetKeyCount()) + "@" + Number(p.GetTime(1)) + "=" + Number(end) +
            " active" + std::to_string(p.GetActiveKey());
    }
    return line;
}

// Lines follow the index order of the set, so a comparison also checks the order of definition and
// the engine's own parameters at the front.
std::vector<std::string> Describe(TestEngine& engine)
{
    std::vector<std::string> lines;
    for (int i = 0; i < engine.m_Data.GetParamCount(); ++i)
        lines.push_back(Describe(*engine.m_Data.GetParamAtIndex(i)));
    return lines;
}

// Reads the shared error container without emptying it, so a test that expects "" needs it empty
// at the start.
std::string Errors() { return CErrorsContainer::GetInstance().GetString().str(); }

} // namespace

TEST_F(EngineTest, DefinesParametersOfEveryControlKind)
{
    // The entry at position n, counted from 1, starts at ID 0x8000 + 0x10 * n: Pos is 32784, Mode
    // 32800, Plain as the thirteenth 32976. Further values of one entry count up from there, so
    // inserting an entry moves the IDs of all that follow.
    const std::string parameters = R"(
        <Pos Type="float" Class="vector" Columns="2"><UIWidget>slider</UIWidget><Name>Pos</Name>
            <UIControl>point</UIControl><UITopic>_TOPIC:Look;Look help;TWIRLC</UITopic>
            <Default v0="0.25" v1="0.75"/></Pos>
        <Mode Type="int"><UIWidget>menu</UIWidget><Name>Mode</Name><Default v0="2"/><UIItems v0="A" v1="B" v2="C"/></Mode>
        <Run Type="float"><UIWidget>slider</UIWidget><Name>Run</Name><UIControl>progress</UIControl></Run>
        <Tint Type="float" Class="vector" Columns="3"><UIWidget>color</UIWidget><Name>Tint</Name>
            <Default v0="0.1" v1="0.2" v2="0.3"/></Tint>
        <Map Type="float"><UIWidget>tarle</UIWidget><Name>Map</Name></Map>
        <More Type="float" Class="vector" Columns="2"><UIWidget>starle</UIWidget><Name>More</Name></More>
        <Pick Type="int"><UIWidget>ctarle</UIWidget><Name>Pick</Name></Pick>
        <Rnd Type="float"><UIWidget>random</UIWidget><Name>Rnd</Name><LongName>Jitter</LongName>
            <UISubTopic>_STOPIC:Rand;r help;TWIRLO</UISubTopic></Rnd>
        <Auto Type="float"><UIWidget>auto_random</UIWidget><Name>Auto</Name><LongName>Wobble</LongName>
            <UIMin>-2</UIMin><UIMax>2</UIMax></Auto>
        <On Type="int"><UIWidget>option</UIWidget><Name>On</Name><Default v0="1"/></On>
        <Turn Type="float"><UIWidget>angle</UIWidget><Name>Turn</Name><UITopic>_TOPIC:Second;;TWIRL</UITopic></Turn>
        <Size Type="float" Class="vector" Columns="2"><UIWidget>slider</UIWidget><Name>Size</Name></Size>
        <Plain Type="float"><UIWidget>slider</UIWidget><Name>Plain</Name><UITopic>_TOPIC:NoGroup</UITopic></Plain>)";
    ASSERT_EQ(LoadText(EngineEffect("", parameters)), 0) << Errors();
    // The first colour is the active one, the second the visible one. Flags are left out because
    // they vary between the parameters that share these colours. Tint keeps the visible colours
    // but has its own active one per channel, with red in the lowest byte.
    const std::string grey = " cFFC0C0C0/FFA0A0A0";
    const std::string white = " cFFFFFFFF/FFFFFFFF";
    // This includes the flags, since they are 0,0 for each marker and for the engine's own two
    // parameters.
    const std::string marker = " cFFFF00FF/FF800080 f0,0";
    // Both graph ranges reach 0.05 beyond the bounds at each end. The margin does not grow with
    // the span: Variation, from -1 to 1, gets -1.05..1.05. The integer entries Mode, Pick and On
    // have none, so Mode's 0..2 stays 0..2.
    const std::string unit = " b0..1 r0..1 g-0.05..1.05 s-0.05..1.05";
    // Each line starts with ID/group/control. Pos[1] is 32785/32784/32784 because the point
    // control joins both values, while Size, a plain slider, gives each value its own group and
    // control. Map Y shares the group of X but keeps its own control. Auto's negative minimum puts
    // Variation first and moves Speed to 32913; Rnd has no such minimum and starts with Speed.
    // TWIRLC writes 'C;' into the marker, TWIRLO and TWIRL write 'O;'.
    const std::vector<std::string> expected = {
        "1/1/0 t11 FXFile|FX Effect File =''/262" + marker + " b0..0 r0..0 g0..0 s0..0",
        "2/2/0 t4 FXCheckSum|FX Effect Check Sum =''/8" + marker + " b0..0 r0..0 g0..0 s0..0",
        // A closed topic opens with its marker; the point's two values share one control.
        "65280/65280/65280 t11 Topic|Topic Info ='C;'/80" + marker,
        "32784/32784/32784 t1 Pos[0]|Pos > Pos[0] =0.25" + grey + " f4,4" + unit,
        "32785/32784/32784 t1 Pos[1]|Pos > Pos[1] =0.75" + white + " f4,4" + unit,
        // A menu: its integer first, then the same ID again as a float.
        "32800/32800/32800 t5 Mode|Mode =2" + grey + " f0,0 b0..2 r0..2 g0..2 s0..2",
        "32800/32800/32800 t1 Mode|Mode =2" + grey + " f0,0 b0..2 r0..2 g0..2 s0..2",
        // A progress runs from the bound minimum to a key at the end with the maximum.
        "32816/32816/32816 t1 Run|Run =0" + grey + " f7,4" + unit + " keys2@1=1 active0",
        "32832/32832/32832 t1 R|Tint > R =0.1 cFF/FFA0A0A0 f4,4" + unit,
        "32833/32832/32832 t1 G|Tint > G =0.2 cFF00/FFFFFFFF f4,4" + unit,
        "32834/32832/32832 t1 B|Tint > B =0.3 cFF0000/FFFFFFFF f4,4" + unit,
        // A gradient map: X and Y share a group, R turns, the file is text.
        "32848/32848/32848 t1 Map|Map X =0.5" + grey + " f4,4" + unit,
        "32849/32848/32849 t1 Map|Map Y =0.5" + grey + " f4,4" + unit,
        "32850/32850/32850 t1 Map|Map R =0" + grey + " f4,4 b-1..1 r-10..10 g-0.05..1.05 s-0.05..1.05",
        "32851/32851/32851 t11 Map|Map File ='00000'/520" + grey + " f4,4" + unit,
        "32864/32864/32864 t11 More|More 1 ='00000'/520" + grey + " f4,4" + unit,
        "32865/32865/32865 t11 More|More 2 ='00000'/520" + grey + " f4,4" + unit,
        "32880/32880/32880 t11 Pick|Pick =''/520" + grey + " f0,0 b0..255 r0..255 g0..255 s0..255",
        "65024/65024/65024 t11 Random|Random Info ='O;'/80" + marker,
        "32896/32896/32896 t1 Speed|Jitter > Speed =0.5" + grey + " f4,4" + unit,
        "32897/32897/32897 t1 Density|Jitter > Density =0.5" + white + " f4,4" + unit,
        // A signed automatic random entry varies from -1 to 1; its style is not clamped.
        "32912/32912/32912 t1 Variation|Wobble > Variation =0" + grey + " f4,4 b-1..1 r-1..1 g-1.05..1.05 s-1.05..1.05",
        "32913/32913/32913 t1 Speed|Wobble > Speed =0.5" + white + " f4,4" + unit,
        "32914/32914/32914 t1 Density|Wobble > Density =0.5" + white + " f4,4" + unit,
        "32915/32915/32915 t1 Style|Wobble > Style =0" + white + " f0,0" + unit,
        "32928/32928/32928 t5 On|On =1" + grey + " f0,0 b0..1 r0..1 g0..1 s0..1",
        "32928/32928/32928 t1 On|On =1" + grey + " f0,0 b0..1 r0..1 g0..1 s0..1",
        "65281/65281/65281 t11 Topic|Topic Info ='O;'/80" + marker,
        "32944/32944/32944 t1 Turn|Turn =0" + grey + " f4,4" + unit,
        "32960/32960/32960 t1 Size[0]|Size > Size[0] =0" + grey + " f4,4" + unit,
        "32961/32961/32961 t1 Size[1]|Size > Size[1] =0" + white + " f4,4" + unit,
        // A topic without a twirl opens no group and takes no marker ID.
        "32976/32976/32976 t1 Plain|Plain =0" + grey + " f4,4" + unit,
    };
    // One comparison of whole lists: a missing, additional or misplaced parameter fails it just as
    // a wrong value does.
    EXPECT_EQ(Describe(*engine), expected);
    EXPECT_EQ(Errors(), "");
}

TEST_F(EngineTest, RefusedParametersAndLongNamesAreReported)
{
    // 63 characters are already too many. The entry is still defined, but its name stays empty
    // instead of being cut short.
    const std::string longName(63, 'L');
    std::string parameters = "<Long Type=\"float\"><UIWidget>slider</UIWidget><Name>" + longName + "</Name></Long>";
    // 1 + 129 sliders and the engine's 2 parameters: the set keeps 128.
    for (int i = 0; i < 129; ++i)
        parameters += "<P" + std::to_string(i) + " Type=\"float\"><UIWidget>slider</UIWidget><Name>N" +
            std::to_string(i) + "</Name></P" + std::to_string(i) + ">";
    // Neither the long name nor the refused entries make the load fail; they show up only in the
    // error text.
    ASSERT_EQ(LoadText(EngineEffect("", parameters)), 0) << Errors();
    // 2 + 1 + 129 makes 132 parameters wanted, so four are left over. The engine's own two count
    // towards the 128.
    EXPECT_EQ(engine->GetNumParams(), 128);
    EXPECT_STREQ(engine->GetName(0x8010), "");
    const std::string errors = Errors();
    EXPECT_NE(errors.find(" - Parameter name too long to keep (ID 32784): '" + longName + "'\n"), std::string::npos)
        << errors;
    // The last four entries (IDs 0x87F0 to 0x8820) found the set full.
    for (const char* id : {"34800", "34816", "34832", "34848"})
        EXPECT_NE(errors.find(std::string(" - Parameter not defined (ID ") + id + ")"), std::string::npos) << id;
    // 34784 is 0x87E0, entry P124. With 2 + 1 + 125 parameters it takes the last free place, which
    // fixes the limit from the other side.
    EXPECT_EQ(errors.find("(ID 34784)"), std::string::npos) << errors;
    // First and last match are the same only if the text does not occur twice; that it occurs at
    // all was checked above.
    EXPECT_EQ(errors.find("too long"), errors.rfind("too long")) << "one line per parameter";
    // The lines reach the error file too.
    EXPECT_NE(ReadWholeFile(CFxEngine::ErrorFilePath().str()).find(" - Parameter not defined (ID 34848)"),
        std::string::npos);
}
