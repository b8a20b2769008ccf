#include "engine/FxParamUpdate.h"

#include "effect/FxParam.h"
#include "engine/FxRandomSignal.h"
#include "engine/FxTarleText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Gradient maps: the engine's own map and the row of further maps behind it.
constexpr int kTarleMaps = 5;
// Engine parameters per plain entry, per further-gradient-map entry and per choice entry.
constexpr uint32_t kMaxEntryValues = 4;

// Styles of the automatic random kind: (bipolar, shared) by style number, for an unsigned
// and a signed entry. Other style numbers switch both off.
struct RandomModes {
    bool bipolar;
    bool shared;
};
constexpr RandomModes kStyleModes[4][2] = {
    { { false, false }, { true, false } },
    { { false, true }, { false, false } },
    { { true, false }, { true, true } },
    { { true, true }, { false, true } },
};

// A signed random value onto the bounds: a negative one scales the lower bound, a positive
// one the upper.
double ScaleSigned(double v, const float bounds[2])
{
    return v < 0.0 ? std::fabs(v) * bounds[0] : v * bounds[1];
}

// Values reach the parameter set from presets, blocks and hosts: before they reach a shader
// they are held inside the entry's bounds, widened to take the effect's own default (an
// effect may declare a default outside the range it offers), and a NaN becomes that default.
double Bounded(double v, double low, double high, double fallback)
{
    if (!(v == v))
        v = fallback;
    if (low <= high) {
        if (fallback == fallback) {
            low = std::min(low, fallback);
            high = std::max(high, fallback);
        }
        v = v == v ? std::clamp(v, low, high) : low;
    }
    return v == v ? v : 0.0;
}

double Bounded(double v, const float bounds[2], double fallback)
{
    return Bounded(v, static_cast<double>(bounds[0]), static_cast<double>(bounds[1]), fallback);
}

// The integral over normalised time 0 to c (at most 1) of a value held in [low, high] lies
// between min(0, low) and max(0, high).
double BoundedIntegral(double v, double low, double high)
{
    if (!(v == v))
        return 0.0;
    return low <= high ? std::clamp(v, std::min(0.0, low), std::max(0.0, high)) : v;
}

// A menu or option value within its item range (the entry's bounds), or its default.
int BoundedInt(int v, const float bounds[2], int fallback)
{
    if (!(bounds[0] <= bounds[1]))
        return v;
    const double low = std::min(std::ceil(static_cast<double>(bounds[0])), static_cast<double>(fallback));
    const double high = std::max(std::floor(static_cast<double>(bounds[1])), static_cast<double>(fallback));
    return static_cast<int>(std::clamp(static_cast<double>(v), low, high));
}

} // namespace

CFxParamUpdater::CFxParamUpdater(CFxEffect& effect, bool destinationTopDown, CFxParamSink& sink)
    : m_Effect(effect)
    , m_bTopDown(destinationTopDown)
    , m_Sink(sink)
{
}

template <class T>
T CFxParamUpdater::ValueAs(int id, double c) const
{
    // The query writes as many bytes as the parameter's value takes, whatever its type.
    unsigned char bytes[kFxMaxValueSize] = {};
    T v {};
    if (m_Effect.GetParamValue(id, c, bytes))
        std::memcpy(&v, bytes, sizeof(v));
    return v;
}

double CFxParamUpdater::Value(int id, double c) const { return ValueAs<double>(id, c); }

int CFxParamUpdater::IntValue(int id, double c) const { return ValueAs<int>(id, c); }

double CFxParamUpdater::Integral(int id, double c) const
{
    double v = 0.0;
    if (!m_Effect.GetIntegralValue(id, c, &v))
        return 0.0;
    return v;
}

CFxString CFxParamUpdater::Text(int id) const
{
    // The value comes from stored instance data and need not hold a terminator: the text ends
    // at the first zero byte or at the end of the parameter's value buffer.
    const unsigned char* bytes = m_Effect.GetValuePtr(id);
    if (!bytes)
        return CFxString();
    const void* end = std::memchr(bytes, 0, kFxMaxValueSize);
    const size_t length = end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes) : kFxMaxValueSize;
    return CFxString(std::string(reinterpret_cast<const char*>(bytes), length));
}

double CFxParamUpdater::RandomComponent(
    const SParamInfo& entry, int k, double speed, double density, bool signedForm) const
{
    // The components run along one signal, 1000 steps apart per column.
    const double position
        = speed * m_Effect.GetFrames() + static_cast<double>(k) / static_cast<double>(entry.columns) * 1000.0;
    const uint32_t seed = kFxRandomSeeds[k] + entry.id;
    return FxRandomSignal(position, seed, density, signedForm);
}

bool CFxParamUpdater::UpdateEntry(const SParamInfo& entry, double c)
{
    if (entry.hostClass == 0)
        return true;
    const int id = static_cast<int>(entry.id);
    switch (entry.controlKind) {
    case kControlKind_Menu:
    case kControlKind_Option:
        m_Sink.SetParamValue(entry, BoundedInt(IntValue(id, c), entry.bounds, entry.defaultInt));
        return true;
    case kControlKind_Random:
        UpdateRandom(entry, c);
        return true;
    case kControlKind_AutoRandom:
        UpdateAutoRandom(entry, c);
        return true;
    case kControlKind_Tarle:
        UpdateTarle(entry, c);
        return true;
    case kControlKind_STarle:
        UpdateSTarle(entry);
        return true;
    case kControlKind_CTarle:
        UpdateCTarle(entry);
        return true;
    default:
        return UpdatePlain(entry, c);
    }
}

bool CFxParamUpdater::UpdatePlain(const SParamInfo& entry, double c)
{
    if (entry.columns >= 5 || entry.valueCount > kMaxEntryValues)
        return false;
    const int id = static_cast<int>(entry.id);
    double v[4] = { 0.0, 0.0, 0.0, 0.0 };
    for (uint32_t k = 0; k < entry.valueCount; ++k) {
        const int p = id + static_cast<int>(k);
        if (entry.interpolation == 0)
            v[k] = Bounded(Value(p, c), entry.bounds, static_cast<double>(entry.defaultValue[k]));
        else if (entry.interpolation == 1)
            v[k] = BoundedIntegral(Integral(p, c), entry.bounds[0], entry.bounds[1]);
    }
    // One value edited for a vector ("1_3", "1_4"): every component takes it.
    if (entry.valueCount == 1 && entry.componentCount > 1)
        v[1] = v[2] = v[3] = v[0];
    m_Sink.SetParamValue(entry,
        D3DXVECTOR4(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
            static_cast<float>(v[3])));
    return true;
}

void CFxParamUpdater::UpdateRandom(const SParamInfo& entry, double c)
{
    // Engine values: Speed at the entry's ID, Density after it.
    const int id = static_cast<int>(entry.id);
    // Speed and density are engine parameters of bounds 0 to 1.
    const double speed = BoundedIntegral(Integral(id, c), 0.0, 1.0);
    const double density = Bounded(Value(id + 1, c), 0.0, 1.0, 0.5);
    const bool signedEntry = entry.bounds[0] < 0.0f && entry.bounds[1] > 0.0f;
    float out[4];
    for (int k = 0; k < 4; ++k) {
        double v = RandomComponent(entry, k, speed, density, signedEntry);
        if (signedEntry) {
            v = ScaleSigned(v, entry.bounds);
        } else {
            const double width = static_cast<double>(entry.bounds[1]) - entry.bounds[0];
            if (width >= 0.0)
                v = entry.bounds[0] + v * width;
        }
        out[k] = static_cast<float>(v);
    }
    m_Sink.SetParamValue(entry, D3DXVECTOR4(out));
}

void CFxParamUpdater::UpdateAutoRandom(const SParamInfo& entry, double c)
{
    // Engine values: Variation, Speed, Density and Style from the entry's ID on.
    const int id = static_cast<int>(entry.id);
    // Variation has bounds 0 to 1 (-1 to 1 for a signed entry), speed and density 0 to 1.
    const bool signedEntry = entry.range[0] < 0.0f && entry.range[1] > 0.0f;
    const double variation = Bounded(Value(id, c), signedEntry ? -1.0 : 0.0, 1.0, 0.0);
    const double speed = BoundedIntegral(Integral(id + 1, c), 0.0, 1.0);
    const double density = Bounded(Value(id + 2, c), 0.0, 1.0, 0.5);
    // The style number (0 to 3) is an animated double: 0.1 absorbs a value just under a whole
    // number. It stays a double, so no stored value can overflow a conversion to int.
    const double style = std::trunc(Value(id + 3, c) + 0.1);

    const bool several = entry.valueCount > 1;
    RandomModes modes { signedEntry, several };
    if (entry.control.Find("menu") >= 0) {
        modes = RandomModes { false, false };
        for (int s = 0; s < 4; ++s)
            if (style == s)
                modes = kStyleModes[s][signedEntry ? 1 : 0];
    }

    // Component 4 is the envelope that a shared signal multiplies the others by; shared
    // components keep the neutral density and leave the shaping to the envelope.
    double v[5];
    for (int k = 0; k < 5; ++k)
        v[k] = RandomComponent(entry, k, speed, modes.shared && k < 4 ? 0.5 : density, modes.bipolar);
    float out[4];
    for (int k = 0; k < 4; ++k) {
        double x = v[k];
        if (modes.shared)
            x *= v[4];
        if (signedEntry && modes.bipolar)
            x = ScaleSigned(x, entry.bounds);
        else if (entry.bounds[1] >= 0.0f)
            x *= entry.bounds[1];
        out[k] = static_cast<float>(x * variation);
    }
    m_Sink.SetParamValue(entry, D3DXVECTOR4(out));
}

void CFxParamUpdater::UpdateTarle(const SParamInfo& entry, double c)
{
    // Engine values: centre X and Y (0 to 1), rotation in turns, then the text.
    const int id = static_cast<int>(entry.id);
    const double x = Bounded(Value(id, c), entry.bounds, 0.5);
    const double y = Bounded(Value(id + 1, c), entry.bounds, 0.5);
    const double r = Bounded(Value(id + 2, c), -1.0, 1.0, 0.0);
    FxTarleText text;
    if (!FxReadTarleText(Text(id + 3), text))
        return;
    m_Sink.SetTarleInfo(
        0, text.path, text.mode, 2.0 * x - 1.0, 1.0 - 2.0 * y, 360.0 * r, text.flags[3], text.flags[4], text.flags[2]);
}

void CFxParamUpdater::UpdateSTarle(const SParamInfo& entry)
{
    // One text per further map; there are four of them, so a fifth value has no map.
    const int id = static_cast<int>(entry.id);
    for (uint32_t b = 0; b < entry.valueCount && b < kTarleMaps - 1; ++b) {
        FxTarleText text;
        if (FxReadTarleText(Text(id + static_cast<int>(b)), text))
            m_Sink.SetTarleInfo(
                static_cast<int>(b) + 1, text.path, text.mode, 0.0, 0.0, 0.0, 0, text.flags[4], text.flags[2]);
    }
}

void CFxParamUpdater::UpdateCTarle(const SParamInfo& entry)
{
    const CFxString path = FxExpandTarlePath(Text(static_cast<int>(entry.id)));
    const int mode = m_bTopDown ? 2 : 0;
    for (uint32_t i = 0; i < entry.valueCount && i < kMaxEntryValues; ++i)
        m_Sink.SetTarleInfo(0, path, mode, 0.0, 0.0, 0.0, 0, 0, 0);
}
