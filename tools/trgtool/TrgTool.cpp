// trgtool: writes generated-gradient files (".trg") and renders them to greyscale images.
//
//   trgtool write OUT.trg [FIELD=VALUE ...]
//       Starts from the default block, applies the assignments in order and writes the
//       signature and block. Setting a generator's nType also fills that kind's defaults.
//       A block that the gradient-map reader would refuse (a NaN, a zero ratio, a tile count
//       out of range) is not written.
//   trgtool render IN.trg WIDTH HEIGHT DEPTH OUT [ASPECT]
//       Renders the file; DEPTH (bits a channel) 8, 12 or 16 writes a binary PGM (maxval 255,
//       4095, 65535), 32 a greyscale PFM. WIDTH and HEIGHT from 1 to the engine's largest map
//       (16384); ASPECT is the pixel aspect, above 0, 1 when left out.
//   trgtool fields
//       Lists the field names, e.g. two1.gen1.gen.dScale or tile.aMirror[2].nFlipX.
//
// Files are written whole or not at all. Exit status: 0 done, 1 the work failed (an unreadable
// or refused file, a write failure), 2 a wrong command line (a bad assignment or one that makes
// a block the reader refuses included).
#include "pictures/FxOutputFile.h"
#include "pictures/FxToolCommand.h"
#include "tarle/FxGenPipeline.h"
#include "tarle/FxTarle.h"
#include "tarle/FxTrgFile.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns field names on the command line into byte writes on one plain tagFULL_GEN_DATA block, and
// turns such a block back into a picture. A table of names and byte offsets is measured once on a
// sample block; each assignment is looked up there, parsed in full and stored at its offset.
// Writing starts from the defaults, applies the assignments from left to right, has the finished
// block checked and only then puts the signature in front of it. Rendering checks its arguments
// first, reads and checks the block, then lets the engine draw at the asked depth and packs the
// samples behind a PGM or PFM header. Both build the whole output in memory before handing it
// over.
enum class FieldType { Double, Int, GenType, GenFit };

// A name and where its value lies, counted in bytes from the start of the block, so one entry
// serves every tagFULL_GEN_DATA and not just the one it was measured on.
struct Field {
    std::string name;
    size_t offset;
    FieldType type;
    size_t gen = 0;  // offset of the owning tagGEN_DATA for GenType and GenFit
};

// The field must lie inside b itself; a pointer to a copy of a member would give a meaningless
// offset.
size_t At(const tagFULL_GEN_DATA& b, const void* field)
{
    return static_cast<size_t>(static_cast<const unsigned char*>(field) - reinterpret_cast<const unsigned char*>(&b));
}

// Find hands out pointers into m_fields, so the table has to outlive them; nothing is added after
// the constructor.
class FieldTable {
public:
    // Each Add method puts its own prefix before the names below it, so "two1." + "gen1." + "gen."
    // + "dScale" becomes two1.gen1.gen.dScale. The order here is also the order in which the
    // fields command lists the names.
    FieldTable()
    {
        const tagFULL_GEN_DATA& b = m_layout;
        AddTile("tile.", b.tile);
        AddPost("post.", b.post);
        AddMix("mix.", b.mix);
        AddHalf("two1.", b.two1);
        AddHalf("two2.", b.two2);
    }

    // The whole name must match, case included; an unknown or empty name gives null.
    const Field* Find(std::string_view name) const
    {
        for (const Field& f : m_fields)
            if (f.name == name)
                return &f;
        return nullptr;
    }

    const std::vector<Field>& All() const { return m_fields; }

private:
    void Add(std::string name, const void* field, FieldType type, size_t gen = 0)
    {
        m_fields.push_back({std::move(name), At(m_layout, field), type, gen});
    }

    void AddTile(const std::string& p, const tagTILE_DATA& t)
    {
        Add(p + "dRamp", &t.dRamp, FieldType::Double);
        Add(p + "nCountX", &t.nCountX, FieldType::Int);
        Add(p + "nCountY", &t.nCountY, FieldType::Int);
        for (int k = 0; k < 4; ++k) {
            // The index is part of the name as plain text, brackets included, so nothing has to
            // parse it later.
            const std::string m = p + "aMirror[" + std::to_string(k) + "].";
            Add(m + "nFlipX", &t.aMirror[k].nFlipX, FieldType::Int);
            Add(m + "nFlipY", &t.aMirror[k].nFlipY, FieldType::Int);
        }
        Add(p + "nMode", &t.nMode, FieldType::Int);
        Add(p + "bExact", &t.bExact, FieldType::Int);
    }

    void AddPost(const std::string& p, const tagPOST_DATA& post)
    {
        Add(p + "bNoNoise", &post.bNoNoise, FieldType::Int);
        Add(p + "dGamma", &post.dGamma, FieldType::Double);
        const tagPOST_DATA1& n = post.noise;
        const std::string q = p + "noise.";
        Add(q + "dAmount", &n.dAmount, FieldType::Double);
        Add(q + "dGrainX", &n.dGrainX, FieldType::Double);
        Add(q + "dGrainY", &n.dGrainY, FieldType::Double);
        Add(q + "dContrast", &n.dContrast, FieldType::Double);
        Add(q + "dRelief", &n.dRelief, FieldType::Double);
        Add(q + "dReliefAngle", &n.dReliefAngle, FieldType::Double);
        Add(q + "nGrainMode", &n.nGrainMode, FieldType::Int);
    }

    void AddMix(const std::string& p, const tagMIX_DATA& m)
    {
        Add(p + "nMode", &m.nMode, FieldType::Int);
        Add(p + "dBalance", &m.dBalance, FieldType::Double);
        Add(p + "dRepeat", &m.dRepeat, FieldType::Double);
        Add(p + "dPhase", &m.dPhase, FieldType::Double);
        Add(p + "bLevels", &m.bLevels, FieldType::Int);
    }

    // The generator's own offset goes with nType and bFit because Assign needs the whole
    // tagGEN_DATA for these two, not just the bytes of one member.
    void AddGen(const std::string& p, const tagGEN_DATA& g)
    {
        const size_t gen = At(m_layout, &g);
        Add(p + "nType", &g.nType, FieldType::GenType, gen);
        // The offset recorded here is that of data1, but Assign does not use it for GenFit: it
        // picks the member by the generator's nType.
        Add(p + "bFit", &g.data1.bFit, FieldType::GenFit, gen);
        const tagGEN_DATA1& d = g.data1;
        // Several names share one member: dCurve and dPinch are dGamma, while dTwist, dAngle and
        // dRotation are dBase. Setting two names of such a group writes the same bytes twice, and
        // the later assignment wins.
        for (auto [name, field] : {std::pair<const char*, const double*>{"dRatio", &d.dRatio}, {"dCenterX", &d.dCenterX},
                                   {"dCenterY", &d.dCenterY}, {"dScale", &d.dScale}, {"dOffset", &d.dOffset},
                                   {"dGamma", &d.dGamma}, {"dCurve", &d.dGamma}, {"dPinch", &d.dGamma},
                                   {"dBase", &d.dBase}, {"dTwist", &d.dBase}, {"dAngle", &d.dBase},
                                   {"dRotation", &d.dBase}, {"dAmp1", &d.dAmp1}, {"dFreq1", &d.dFreq1},
                                   {"dPhase1", &d.dPhase1}, {"dAmp2", &d.dAmp2}, {"dFreq2", &d.dFreq2},
                                   {"dPhase2", &d.dPhase2}})
            Add(p + name, field, FieldType::Double);
        Add(p + "nNorm", &d.nNorm, FieldType::Int);
        Add(p + "bMirror", &d.bMirror, FieldType::Int);
        Add(p + "nWave", &d.nWave, FieldType::Int);
        Add(p + "nSides", &g.data4.nSides, FieldType::Int);
        Add(p + "bAlternate", &g.data4.bAlternate, FieldType::Int);
    }

    void AddCell(const std::string& p, const tagGENFX_DATA& c)
    {
        AddTile(p + "tile.", c.tile);
        AddPost(p + "post.", c.post);
        AddGen(p + "gen.", c.gen);
    }

    void AddHalf(const std::string& p, const tagTWO_GEN_DATA& h)
    {
        AddTile(p + "tile.", h.tile);
        AddPost(p + "post.", h.post);
        AddMix(p + "mix.", h.mix);
        AddCell(p + "gen1.", h.gen1);
        AddCell(p + "gen2.", h.gen2);
    }

    // Only the addresses of its members are used, never their values, and it has to stay the
    // object that the Add methods are given references into.
    tagFULL_GEN_DATA m_layout{};
    std::vector<Field> m_fields;
};

const FxToolCommand kCommand("trgtool",
    "usage: trgtool write OUT.trg [FIELD=VALUE ...]\n"
    "       trgtool render IN.trg WIDTH HEIGHT DEPTH(8|12|16|32) OUT [ASPECT]\n"
    "       trgtool fields\n"
    "Writes generated-gradient files and renders them to PGM (8, 12, 16 bits) or PFM (32).\n");

int Usage(const std::string& problem = std::string()) { return kCommand.Usage(problem); }

// The text must be a number from end to end: "12px" stops at the p and fails, as do empty text, a
// leading space or plus sign and a value too large for T. For an unsigned T a minus sign fails
// too. The double form takes "nan" and "inf", so callers have to deal with those themselves.
template <class T>
bool Parse(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool Assign(const FieldTable& table, tagFULL_GEN_DATA& block, std::string_view assignment)
{
    const size_t eq = assignment.find('=');
    // Without an '=' the lookup is skipped and the text is reported as an unknown field.
    const Field* field = eq == std::string_view::npos ? nullptr : table.Find(assignment.substr(0, eq));
    if (!field) {
        // A string_view need not end in a zero byte, so the length is passed along with the
        // pointer.
        std::fprintf(stderr, "trgtool: unknown field in '%.*s'\n", static_cast<int>(assignment.size()), assignment.data());
        return false;
    }
    // eq is a real position here, since the case without '=' has returned; npos + 1 would wrap to
    // 0 and take the whole assignment as the value.
    const std::string_view text = assignment.substr(eq + 1);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&block);
    // Only to be called for GenType and GenFit; for the other types field->gen is just the default
    // 0 and does not point at a generator.
    auto gen = [&]() -> tagGEN_DATA& { return *reinterpret_cast<tagGEN_DATA*>(bytes + field->gen); };
    double d = 0;
    int32_t i = 0;
    uint32_t u = 0;
    bool ok = false;
    switch (field->type) {
    case FieldType::Double:
        // Parsed into a local first, so a bad value leaves the block as it was.
        if ((ok = Parse(text, d)))
            std::memcpy(bytes + field->offset, &d, sizeof d);
        break;
    case FieldType::Int:
        if ((ok = Parse(text, i)))
            std::memcpy(bytes + field->offset, &i, sizeof i);
        break;
    case FieldType::GenType:
        if ((ok = Parse(text, u))) {
            // The type has to be in place before the defaults are filled, as they depend on it.
            // The fill can replace what earlier assignments set in this generator, so nType
            // belongs before the generator's other fields on the command line.
            gen().nType = u;
            fGenFillDefault(&gen());
        }
        break;
    case FieldType::GenFit:
        if ((ok = Parse(text, i))) {
            // The choice follows nType as it stands at this moment, which is another reason to
            // assign nType before bFit.
            if (gen().nType == 3)
                gen().data4.bFit = i;
            else
                gen().data1.bFit = i;
        }
        break;
    }
    if (!ok)
        std::fprintf(stderr, "trgtool: bad value in '%.*s'\n", static_cast<int>(assignment.size()), assignment.data());
    return ok;
}


int Write(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    if (!FxOutputNameFits(argv[2], {".trg"}))
        return kCommand.Refuse(std::string("trgtool writes gradient files (.trg), not ") + argv[2]);
    const FieldTable table;
    tagFULL_GEN_DATA block;
    // The block has no initialiser; this gives it the values that the assignments then change.
    fFullFillDefault(&block);
    // The first bad assignment ends the run before any output is made. When a field is given
    // twice, the last value stays.
    for (int k = 3; k < argc; ++k)
        if (!Assign(table, block, argv[k]))
            return Usage();
    // Checked once after all assignments, so a block may be invalid in between, as long as a later
    // assignment puts it right.
    const FxGenBlockCheck check = FxCheckGenBlock(block);
    if (!check.ok()) {
        std::fprintf(stderr, "trgtool: %s not written: invalid block: %s (byte %zu of the block)\n", argv[2],
                     FxGenBlockStatusText(check.status), check.offset);
        // The values came from the command line, hence the usage status; Render reports a refused
        // block as failed work, because there the file is at fault.
        return kFxToolUsage;
    }
    // The signature takes a fixed number of bytes: the header text is copied without its
    // terminator and the rest stays zero. The text must not be longer than kFxTrgSignatureSize.
    std::string bytes(kFxTrgSignatureSize, '\0');
    std::memcpy(bytes.data(), sgGGHeader1, std::strlen(sgGGHeader1));
    // The block goes out as it lies in memory, so its layout is the file format; changing a member
    // of the struct changes the files.
    bytes.append(reinterpret_cast<const char*>(&block), sizeof block);
    std::string error;
    return FxWriteOutputFile(argv[2], bytes, error) ? kFxToolDone : kCommand.Fail(error);
}

// PGM stores samples of two bytes with the high byte first, whatever the machine's own order: 1000
// is 0x03E8 and goes out as 03 E8.
template <class T>
void PutBigEndian16(std::string& out, T v)
{
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
}

int Render(int argc, char** argv)
{
    // The program name, the word render and five arguments make seven; an ASPECT makes eight.
    if (argc < 7 || argc > 8)
        return Usage();
    int width = 0, height = 0, depth = 0;
    double aspect = 1.0;
    if (!Parse(std::string_view(argv[3]), width) || !Parse(std::string_view(argv[4]), height) || width < 1
        || height < 1)
        return Usage(std::string("bad size ") + argv[3] + "x" + argv[4]);
    // The engine makes no map larger than this; the renderer's area is counted in int.
    if (width > CFxTarle::kMaxSide || height > CFxTarle::kMaxSide || !FxGenAreaFits(width, height, width, sizeof(double)))
        return Usage(std::string("size ") + argv[3] + "x" + argv[4] + " is larger than the engine's largest map, "
            + std::to_string(CFxTarle::kMaxSide) + "x" + std::to_string(CFxTarle::kMaxSide));
    if (!Parse(std::string_view(argv[5]), depth) || (depth != 8 && depth != 12 && depth != 16 && depth != 32))
        return Usage(std::string("bad depth ") + argv[5] + " (8, 12, 16 or 32 bits)");
    // Written as !(aspect > 0) so that a NaN, which fails every comparison, is refused too;
    // infinity needs the separate test.
    if (argc == 8 && (!Parse(std::string_view(argv[7]), aspect) || !(aspect > 0) || !std::isfinite(aspect)))
        return Usage(std::string("bad aspect ") + argv[7] + " (a number above 0)");

    // Has to follow the depth check, because the depth decides which extension fits.
    if (!FxOutputNameFits(argv[6], {depth == 32 ? ".pfm" : ".pgm"}))
        return kCommand.Refuse(std::string("trgtool writes a ") + (depth == 32 ? "PFM picture (.pfm)" : "PGM picture (.pgm)")
            + " at this depth, not " + argv[6]);
    tagFULL_GEN_DATA block;
    FxGenBlockCheck check;
    switch (FxReadTrgFile(argv[2], &block, &check)) {
    case 0:
        break;
    case 2: {
        // Taking an error_code keeps exists from throwing while the message is being built.
        std::error_code missing;
        std::fprintf(stderr, "trgtool: cannot read %s: %s\n", argv[2],
            std::filesystem::exists(argv[2], missing) ? "it cannot be opened" : "no such file");
        return kFxToolFailed;
    }
    default:
        // The check separates two kinds of refusal: a status that is not ok names what is wrong in
        // the block and where, otherwise the file was too short or had no signature.
        if (!check.ok())
            std::fprintf(stderr, "trgtool: %s: invalid block: %s (byte %zu of the block)\n", argv[2],
                         FxGenBlockStatusText(check.status), check.offset);
        else
            std::fprintf(stderr, "trgtool: %s: not a gradient file (short or without signature)\n", argv[2]);
        return kFxToolFailed;
    }

    // At the largest size this is 16384 x 16384 = 268435456 samples, which is 1 GiB of floats at
    // depth 32, and the output string holds the picture a second time.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::string out;
    if (depth == 32) {
        // The nothrow form gives null instead of an exception, so a map too big for memory ends in
        // an ordinary message and exit status.
        std::unique_ptr<float[]> pixels(new (std::nothrow) float[count]);
        if (!pixels)
            return kCommand.Fail("not enough memory for the map");
        GenTarle_32F(width, height, width, &block, pixels.get(), aspect, 0);
        // Pf stands for one channel, and the minus sign of the scale says the floats are
        // little-endian, which fits the raw copy below on a little-endian machine.
        out = "Pf\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
        for (int y = height - 1; y >= 0; --y)  // this format stores the bottom row first
            out.append(reinterpret_cast<const char*>(pixels.get() + static_cast<size_t>(y) * width), width * sizeof(float));
    } else if (depth == 8) {
        std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[count]);
        if (!pixels)
            return kCommand.Fail("not enough memory for the map");
        GenTarle_8(width, height, width, &block, pixels.get(), aspect, 0);
        out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        // One byte a sample and top row first, as PGM wants it, so the whole buffer goes out in
        // one piece.
        out.append(reinterpret_cast<const char*>(pixels.get()), count);
    } else {
        // Both 12 and 16 bits use 16-bit words; the maxval in the header tells a reader which
        // range the samples have.
        std::unique_ptr<uint16_t[]> pixels(new (std::nothrow) uint16_t[count]);
        if (!pixels)
            return kCommand.Fail("not enough memory for the map");
        (depth == 12 ? GenTarle_12 : GenTarle_16)(width, height, width, &block, pixels.get(), aspect, 0);
        out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + (depth == 12 ? "4095" : "65535") + "\n";
        for (size_t n = 0; n < count; ++n)
            PutBigEndian16(out, pixels[n]);
    }
    std::string error;
    return FxWriteOutputFile(argv[6], out, error) ? kFxToolDone : kCommand.Fail(error);
}

}  // namespace

int main(int argc, char** argv)
{
    if (kCommand.AnswersHelp(argc, argv))
        return kFxToolDone;
    if (argc < 2)
        return Usage();
    const std::string_view command = argv[1];
    if (command == "write")
        return Write(argc, argv);
    if (command == "render")
        return Render(argc, argv);
    // Write and Render check their own argument counts; fields is checked here, and with anything
    // after it the run falls through to the usage text.
    if (command == "fields" && argc == 2) {
        // This is the same table that write looks names up in, so every name printed is one it
        // knows, shared names such as dGamma and dCurve included.
        const FieldTable table;
        for (const Field& f : table.All())
            std::printf("%s\n", f.name.c_str());
        return 0;
    }
    return Usage();
}
