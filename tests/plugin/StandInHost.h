/*
 * Stands in for the host by handing the code under test an in-data whose callbacks and suite
 * broker lead to static functions here. A test sets up the slider, streams, layers and failures as
 * public members, passes on the in-data, and then reads the log, the changed streams and the
 * counters. Since the suite functions take no host argument, they find their data through one
 * static pointer, which the constructor sets and the destructor clears. Stream and layer handles
 * are addresses inside the host object, so they are valid only while it lives.
 */
#pragma once
// The smallest host the parameter and keyframe tests need: check-out of a float slider whose
// value is a function of time, and the AEGP suites over parameter streams with keyframes, one
// effect layer and the layers of its composition. Every call that changes the host is logged;
// a named call can be made to fail. One host at a time (the suites are plain function tables).
#include "plugin/api/EffectApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Two hosts must not overlap in time: the second takes over the calls, and destroying either one
// leaves them without a host.
class StandInHost {
public:
    struct Key {
        int32_t time;  // in the in-data's time scale
        double value[4];
        int32_t inType = AEGP_KeyInterp_LINEAR, outType = AEGP_KeyInterp_LINEAR;
        AEGP_KeyframeEase in{}, out{};
    };
    // The plain value counts while there are no keys. Once there are, reads come from the keys and
    // the plain value only seeds newly inserted ones.
    struct Stream {
        double value[4] = {};
        AEGP_LayerIDVal layer = 0;
        std::vector<Key> keys;
    };
    // Another layer of the composition: in point and duration in composition time.
    struct CompLayer {
        A_Time in, duration;
    };

    // Frames of 100 units in a scale of 3000 (30 frames a second); the effect layer's own
    // scale is 600, so every layer time needs converting.
    explicit StandInHost(bool premiere = false)
    {
        current = this;
        in.appl_id = premiere ? PF_APPL_ID_PREMIERE : PF_APPL_ID_AFTER_EFFECTS;
        in.time_scale = 3000;
        in.time_step = 100;
        in.local_time_step = 100;
        in.num_params = 12;
        // Serves only as a non-null token; the callbacks here ignore it.
        in.effect_ref = reinterpret_cast<PF_EffectRef>(this);
        in.inter.checkout_param = Checkout;
        in.inter.checkin_param = Checkin;
        in.pica_basicP = &s_broker;
        in.downsample_x = { 1, 1 };
        in.downsample_y = { 1, 1 };
    }
    ~StandInHost() { current = nullptr; }
    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;

    // Turns frames into in-data time units, so 2.5 frames are 250; fractions of a unit are cut
    // off.
    static int32_t Frames(double frames) { return int32_t(frames * 100); }

    PF_InData in{};
    std::function<double(int32_t time)> slider = [](int32_t) { return 0.0; };
    // Handles point at the elements, which a map keeps in place while others are added. Asking for
    // an index that is not there creates an empty stream.
    std::map<int, Stream> streams;
    // 2000 units at 600 a second are 10000 at the in-data's 3000, hence 100 frames of 100.
    A_Time layerIn{ 0, 600 }, layerDuration{ 20 * 100, 600 };  // 100 frames
    int32_t layerStartInComp = 0;  // comp time (in-data scale) of the effect layer's time 0
    std::map<AEGP_LayerIDVal, CompLayer> compLayers;
    // Set it apart from the in-data's scale to check that the code under test converts key times.
    uint32_t keyTimeScale = 3000;  // the scale in which key times are reported
    // Holds the names passed to Fail, such as AEGP_InsertKeyframe. Calls that do not ask Fail are
    // unaffected; check-outs fail by time and suites by name through the two sets below.
    std::set<std::string> failing;  // calls that answer with an error
    std::set<std::string> missingSuites;
    std::set<int32_t> failingCheckoutTimes;
    std::vector<std::string> log;
    // Counts attempts, including those made to fail.
    int checkouts = 0;
    // Each goes up when something is handed out and down when it is given back, so they return to
    // zero if the code under test releases what it took.
    int openStreams = 0, openEffects = 0, openValues = 0, heldSuites = 0;

    static inline StandInHost* current = nullptr;

private:
    // Some callers ask this before doing anything, others do their work first and only then report
    // the error.
    static PF_Err Fail(const char* call) { return current->failing.count(call) ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE; }
    static void Log(const std::string& line) { current->log.push_back(line); }
    static std::string Text(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    static int32_t ToInScale(const A_Time& time)
    {
        // The product is formed in 64 bits, because at a scale of 3000 it would leave 32 bits from
        // a value of 715828 on. The scale of the given time must not be zero.
        return int32_t(int64_t(time.value) * current->in.time_scale / time.scale);
    }
    static Stream* StreamOf(AEGP_StreamRefH stream) { return reinterpret_cast<Stream*>(stream); }
    // The address is used as an identity that LayerInPoint and LayerDuration compare against.
    static AEGP_LayerH EffectLayer() { return reinterpret_cast<AEGP_LayerH>(&current->layerIn); }

    // Interaction callbacks.
    static PF_Err Checkout(PF_EffectRef, int32_t index, int32_t time, int32_t, uint32_t, PF_ParamDef* param)
    {
        ++current->checkouts;
        // A failed check-out leaves the caller's parameter untouched.
        if (current->failingCheckoutTimes.count(time))
            return PF_Err_BAD_CALLBACK_PARAM;
        std::memset(param, 0, sizeof *param);
        param->param_type = PF_Param_FLOAT_SLIDER;
        param->uu.id = index;
        param->u.slider.value = current->slider(time);
        return PF_Err_NONE;
    }
    static PF_Err Checkin(PF_EffectRef, PF_ParamDef*) { return Fail("checkin_param"); }

    // Suite broker.
    static PF_Err Acquire(const char* name, int32_t, const void** suite)
    {
        *suite = nullptr;
        // The version asked for is ignored. The result is nulled beforehand, so a refused suite
        // leaves a null pointer, and only a granted one is counted as held.
        const std::string n = name;
        if (current->missingSuites.count(n))
            return PF_Err_BAD_CALLBACK_PARAM;
        if (n == kAEGPPFInterfaceSuite)
            *suite = &s_pf;
        else if (n == kAEGPEffectSuite)
            *suite = &s_effect;
        else if (n == kAEGPStreamSuite)
            *suite = &s_stream;
        else if (n == kAEGPLayerSuite)
            *suite = &s_layer;
        else if (n == kAEGPKeyframeSuite)
            *suite = &s_keys;
        else
            return PF_Err_BAD_CALLBACK_PARAM;
        ++current->heldSuites;
        return PF_Err_NONE;
    }
    static PF_Err Release(const char*, int32_t)
    {
        --current->heldSuites;
        return PF_Err_NONE;
    }

    // PF interface and effect suites.
    static PF_Err NewEffect(AEGP_PluginID, PF_EffectRef, AEGP_EffectRefH* effect)
    {
        if (Fail("AEGP_GetNewEffectForEffect"))
            return PF_Err_BAD_CALLBACK_PARAM;
        *effect = reinterpret_cast<AEGP_EffectRefH>(current);
        ++current->openEffects;
        return PF_Err_NONE;
    }
    static PF_Err GetEffectLayer(PF_EffectRef, AEGP_LayerH* layer)
    {
        *layer = EffectLayer();
        return Fail("AEGP_GetEffectLayer");
    }
    static PF_Err DisposeEffect(AEGP_EffectRefH)
    {
        --current->openEffects;
        return PF_Err_NONE;
    }

    // Stream suite.
    static PF_Err StreamByIndex(AEGP_PluginID, AEGP_EffectRefH, int32_t index, AEGP_StreamRefH* stream)
    {
        if (Fail("AEGP_GetNewEffectStreamByIndex"))
            return PF_Err_BAD_CALLBACK_PARAM;
        *stream = reinterpret_cast<AEGP_StreamRefH>(&current->streams[index]);
        ++current->openStreams;
        return PF_Err_NONE;
    }
    static PF_Err DisposeStream(AEGP_StreamRefH)
    {
        --current->openStreams;
        return PF_Err_NONE;
    }
    static PF_Err StreamValue(AEGP_PluginID, AEGP_StreamRefH stream, int32_t, const A_Time*, int32_t,
                              AEGP_StreamValue* value)
    {
        // The time asked for is ignored: a stream with keys answers with its first key's value.
        // The value counts as open even when the call is set to fail.
        const Stream& s = *StreamOf(stream);
        value->streamH = stream;
        std::memcpy(value->value, s.keys.empty() ? s.value : s.keys.front().value, sizeof value->value);
        value->layer_id = s.layer;
        ++current->openValues;
        return Fail("AEGP_GetNewStreamValue");
    }
    static PF_Err DisposeValue(AEGP_StreamValue*)
    {
        --current->openValues;
        return PF_Err_NONE;
    }
    static PF_Err SetStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_StreamValue* value)
    {
        Stream& s = *StreamOf(stream);
        // A stream with keys refuses a plain value; it has to be changed through its keys.
        if (!s.keys.empty())
            return PF_Err_BAD_CALLBACK_PARAM;
        std::memcpy(s.value, value->value, sizeof s.value);
        Log("SetStreamValue " + Text(value->value[0]));
        return PF_Err_NONE;
    }
    static PF_Err Dimensions(AEGP_StreamRefH, int16_t* dimensions)
    {
        *dimensions = 1;
        return PF_Err_NONE;
    }

    // Layer suite.
    static PF_Err LayerInPoint(AEGP_LayerH layer, int32_t mode, A_Time* time)
    {
        if (layer == EffectLayer() && mode == AEGP_LTimeMode_LayerTime)
            *time = current->layerIn;
        else
            *time = reinterpret_cast<CompLayer*>(layer)->in;
        return Fail("AEGP_GetLayerInPoint");
    }
    static PF_Err LayerDuration(AEGP_LayerH layer, int32_t mode, A_Time* time)
    {
        if (layer == EffectLayer() && mode == AEGP_LTimeMode_LayerTime)
            *time = current->layerDuration;
        else
            *time = reinterpret_cast<CompLayer*>(layer)->duration;
        return Fail("AEGP_GetLayerDuration");
    }
    static PF_Err ParentComp(AEGP_LayerH, AEGP_CompH* comp)
    {
        *comp = reinterpret_cast<AEGP_CompH>(current);
        return Fail("AEGP_GetLayerParentComp");
    }
    static PF_Err LayerFromId(AEGP_CompH, AEGP_LayerIDVal id, AEGP_LayerH* layer)
    {
        // An id that the test has not entered in compLayers is an error, like a layer that no
        // longer exists.
        auto found = current->compLayers.find(id);
        if (found == current->compLayers.end())
            return PF_Err_BAD_CALLBACK_PARAM;
        *layer = reinterpret_cast<AEGP_LayerH>(&found->second);
        return PF_Err_NONE;
    }
    // Answers for the effect layer whichever layer is passed. With layerStartInComp at 500, a
    // composition time of 400/600 becomes 2000, and the layer time is 1500/3000.
    static PF_Err CompToLayer(AEGP_LayerH, const A_Time* comp, A_Time* layer)
    {
        *layer = { ToInScale(*comp) - current->layerStartInComp, current->in.time_scale };
        return PF_Err_NONE;
    }

    // Keyframe suite.
    static PF_Err NumKeys(AEGP_StreamRefH stream, int32_t* count)
    {
        *count = int32_t(StreamOf(stream)->keys.size());
        return Fail("AEGP_GetStreamNumKFs");
    }
    static PF_Err KeyTime(AEGP_StreamRefH stream, int32_t index, int32_t, A_Time* time)
    {
        const Stream& s = *StreamOf(stream);
        if (index < 0 || size_t(index) >= s.keys.size())
            return PF_Err_BAD_CALLBACK_PARAM;
        // A key at 250 is reported as 50 when this scale is 600; the division cuts off any
        // remainder.
        const uint32_t scale = current->keyTimeScale;
        *time = { int32_t(int64_t(s.keys[size_t(index)].time) * scale / current->in.time_scale), scale };
        return PF_Err_NONE;
    }
    static PF_Err InsertKey(AEGP_StreamRefH stream, int32_t, const A_Time* time, int32_t* index)
    {
        if (Fail("AEGP_InsertKeyframe"))
            return PF_Err_BAD_CALLBACK_PARAM;
        Stream& s = *StreamOf(stream);
        const int32_t at = ToInScale(*time);
        // Keeps the keys sorted by time and unique. A key already at that time is reused with its
        // value unchanged. Otherwise the new one moves later keys up: inserting 100 between 0 and
        // 200 gives index 1, and the key at 200 becomes index 2.
        auto place = std::lower_bound(s.keys.begin(), s.keys.end(), at, [](const Key& k, int32_t t) { return k.time < t; });
        if (place == s.keys.end() || place->time != at) {
            Key key{ at, {} };
            // A new key starts from the stream's plain value, not from a value interpolated
            // between its neighbours.
            std::memcpy(key.value, s.value, sizeof key.value);
            place = s.keys.insert(place, key);
        }
        *index = int32_t(place - s.keys.begin());
        Log("InsertKeyframe " + std::to_string(at));
        return PF_Err_NONE;
    }
    static PF_Err DeleteKey(AEGP_StreamRefH stream, int32_t index)
    {
        Stream& s = *StreamOf(stream);
        if (Fail("AEGP_DeleteKeyframe") || index < 0 || size_t(index) >= s.keys.size())
            return PF_Err_BAD_CALLBACK_PARAM;
        // Later keys move down by one, so a caller deleting several by index has to go from the
        // last to the first.
        s.keys.erase(s.keys.begin() + index);
        Log("DeleteKeyframe " + std::to_string(index));
        return PF_Err_NONE;
    }
    static PF_Err KeyValue(AEGP_PluginID, AEGP_StreamRefH stream, int32_t index, AEGP_StreamValue* value)
    {
        const Stream& s = *StreamOf(stream);
        if (index < 0 || size_t(index) >= s.keys.size())
            return PF_Err_BAD_CALLBACK_PARAM;
        value->streamH = stream;
        std::memcpy(value->value, s.keys[size_t(index)].value, sizeof value->value);
        // A value read from a key has to be disposed of like one read from the stream; a bad index
        // opens none.
        ++current->openValues;
        return PF_Err_NONE;
    }
    static PF_Err SetKeyValue(AEGP_StreamRefH stream, int32_t index, const AEGP_StreamValue* value)
    {
        Stream& s = *StreamOf(stream);
        if (index < 0 || size_t(index) >= s.keys.size())
            return PF_Err_BAD_CALLBACK_PARAM;
        // Replaces all four components and writes no log line, so a test sees the result in the
        // key itself.
        std::memcpy(s.keys[size_t(index)].value, value->value, sizeof value->value);
        return PF_Err_NONE;
    }
    static PF_Err SetInterpolation(AEGP_StreamRefH stream, int32_t index, int32_t inType, int32_t outType)
    {
        Stream& s = *StreamOf(stream);
        if (index < 0 || size_t(index) >= s.keys.size())
            return PF_Err_BAD_CALLBACK_PARAM;
        s.keys[size_t(index)].inType = inType;
        s.keys[size_t(index)].outType = outType;
        Log("SetKeyframeInterpolation " + std::to_string(index));
        return PF_Err_NONE;
    }
    static PF_Err SetEase(AEGP_StreamRefH stream, int32_t index, int32_t dimension, const AEGP_KeyframeEase* in,
                          const AEGP_KeyframeEase* out)
    {
        Stream& s = *StreamOf(stream);
        // Only dimension 0 exists, in line with the single dimension reported by Dimensions.
        if (index < 0 || size_t(index) >= s.keys.size() || dimension != 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        s.keys[size_t(index)].in = *in;
        s.keys[size_t(index)].out = *out;
        Log("SetKeyframeTemporalEase " + std::to_string(index));
        return PF_Err_NONE;
    }

    // These tables follow the functions because their initialisers can only name members already
    // declared. They are filled by position, so the order must match the suite structs:
    // LayerInPoint and LayerDuration, for instance, have the same signature and would compile if
    // swapped.
    static inline PF_BasicSuite s_broker{ Acquire, Release };
    static inline AEGP_PFInterfaceSuite1 s_pf{ NewEffect, GetEffectLayer };
    static inline AEGP_EffectSuite2 s_effect{ DisposeEffect };
    static inline AEGP_StreamSuite s_stream{ StreamByIndex, DisposeStream, StreamValue, DisposeValue, SetStreamValue,
                                             Dimensions };
    static inline AEGP_LayerSuite s_layer{ LayerInPoint, LayerDuration, ParentComp, LayerFromId, CompToLayer };
    static inline AEGP_KeyframeSuite3 s_keys{ NumKeys, KeyTime, InsertKey, DeleteKey, KeyValue, SetKeyValue,
                                              SetInterpolation, SetEase };
};
