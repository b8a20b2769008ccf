// The builds that keep the instance's effect block in its sequence data: the block copied for
// every frame and hand-off, presets stored (the 3D build's effect check, the browser builds'
// mark), the "DProgress" nudge that makes the host render again, and the progress carried in
// the request's time fields.
#include "support/PanelInstance.h"

#include "foundation/FxBlockReader.h"
#include "foundation/FxZLib.h"
#include "plugin/frame/FxStoredBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The host callbacks below are plain function pointers and cannot capture an instance, so the size
// and address of the sequence data go through these two globals. They describe the StoredInstance
// built last; the sequence of an earlier one would be reported with the size of the global data.
uint64_t g_sequenceSize = 0;
const void* g_sequenceHandle = nullptr;

// One instance of a build that stores the block, without a host: the global data with a
// resource block of file-name hash 0x1234, the sequence data of the build's size filled as
// sequence set-up fills it, and the parameter array with the hidden "DProgress" slider.
struct StoredInstance {
    // The sequence is sized from row.kind, which works because row is declared before sequence and
    // is therefore initialised first.
    explicit StoredInstance(const char* build) : row(*FxFindBuild(build)), sequence(FxSequenceSize(row.kind))
    {
        std::memset(global.get(), 0, sizeof(my_global_data));
        global->loaded = 1;
        global->fxtype = 16;
        resource = Block("<Qivra><Effect/></Qivra>", 0x1234, FX_BLOCK_MULTI_FX);
        std::memcpy(global->block, resource.data(), resource.size());
        // The whole field is copied, not just the block's own bytes, so what follows the block in
        // the global data comes along.
        std::memcpy(sequence.data() + FX_STORED_BLOCK_OFFSET, global->block, FX_STORED_BLOCK_SIZE);
        g_sequenceSize = sequence.size();
        g_sequenceHandle = sequence.data();
        // Handles are the plain addresses of the data here, so locking returns the handle itself
        // and unlocking has nothing to do.
        utils.lock_handle = [](PF_Handle handle) -> void* { return handle; };
        utils.unlock_handle = [](PF_Handle) {};
        utils.get_handle_size = [](PF_Handle handle) -> uint64_t {
            return handle == g_sequenceHandle ? g_sequenceSize : sizeof(my_global_data);
        };
        in.utils = &utils;
        in.global_data = reinterpret_cast<PF_Handle>(global.get());
        in.sequence_data = reinterpret_cast<PF_Handle>(sequence.data());
        // The in-data and the parameter array point at members of this object, so it has to stay
        // where it was built.
        for (PF_ParamDef& def : defs)
            params.push_back(&def);
        defs[3].param_type = PF_Param_FLOAT_SLIDER;
    }

    // A text block of the hash with extra flags.
    static std::string Block(const std::string& text, uint32_t hash, uint32_t flags = 0)
    {
        // The text is stored with its terminating zero. The hash and flags are written into the
        // finished header afterwards, and the flags are added to those TestBlock has set.
        std::string block = TestBlock(text + '\0');
        auto* header = reinterpret_cast<tagFX_FILE_HEADER*>(block.data());
        header->nameHash = hash;
        header->flags |= flags;
        return block;
    }
    std::string Stored() const
    {
        // Reads as many bytes as the stored header claims, so it is only for a field that holds a
        // sound block.
        const auto* header = reinterpret_cast<const tagFX_FILE_HEADER*>(sequence.data() + FX_STORED_BLOCK_OFFSET);
        return std::string(reinterpret_cast<const char*>(header), header->totalSize);
    }
    int Load(std::string& block)
    {
        // A shorter text is padded with zeros to 256 bytes, the smallest size a block may have, so
        // that a full header can be read. The loader gets the caller's own bytes and may change
        // them.
        block.resize(std::max<size_t>(block.size(), 256));
        return FxLoadStoredPreset(&in, params.data(), block.data(), block.size(), row);
    }

    // Refers to the entry in the build table, whose kind decides both the sequence size and the
    // preset rules.
    const FxBuild& row;
    std::unique_ptr<my_global_data> global = std::make_unique<my_global_data>();
    std::vector<unsigned char> sequence;
    std::string resource;
    PF_UtilCallbacks utils{};
    PF_InData in{};
    PF_ParamDef defs[5]{};
    std::vector<PF_ParamDef*> params;
};

TEST(StoredBlock, EveryFrameAndHandOffGetsTheStoredBlock)
{
    StoredInstance instance("Cubrix");
    // The filler 0xee shows how far the copy writes: the block's own size is returned, and the
    // byte right after it must be untouched.
    std::vector<unsigned char> destination(FX_STORED_BLOCK_SIZE, 0xee);
    EXPECT_EQ(FxCopyStoredBlock(&instance.in, destination.data()), static_cast<int>(instance.resource.size()));
    EXPECT_EQ(std::string(destination.begin(), destination.begin() + instance.resource.size()), instance.resource);
    EXPECT_EQ(destination[instance.resource.size()], 0xee);


    EXPECT_EQ(FxCopyStoredBlock(&instance.in, nullptr), 0);
    instance.in.sequence_data = nullptr;
    EXPECT_EQ(FxCopyStoredBlock(&instance.in, destination.data()), 0);
    // Building a second instance redirects the size callback to it, so the first one is not used
    // after this point.
    StoredInstance unloaded("Cubrix");
    unloaded.global->loaded = 0;
    EXPECT_EQ(FxCopyStoredBlock(&unloaded.in, destination.data()), 0);
}

// A saved record that lost its stored block renders from the build's resource block.
TEST(StoredBlock, ARecordThatLostItsStoredBlockGivesTheResourceBlock)
{
    struct Case {
        const char* build;
        const char* loss;
        bool shortRecord;  // else the field is all zeros
    };
    const Case cases[] = {
        {"Cubrix", "only the record's head", true},
        {"Cubrix", "a field of zeros", false},
        {"Transcope", "only the record's head", true},
        {"Transcope", "a field of zeros", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.build << ", " << c.loss);
        StoredInstance instance(c.build);
        // Only the size reported for the handle shrinks, to the record's head; the buffer keeps
        // its length. The next StoredInstance sets the size again.
        if (c.shortRecord)
            g_sequenceSize = FX_SEQUENCE_HEAD_SIZE;
        else
            std::memset(instance.sequence.data() + FX_STORED_BLOCK_OFFSET, 0, FX_STORED_BLOCK_SIZE);
        std::vector<unsigned char> destination(FX_STORED_BLOCK_SIZE, 0xee);
        ASSERT_EQ(FxCopyStoredBlock(&instance.in, destination.data()), static_cast<int>(instance.resource.size()));
        EXPECT_EQ(std::string(destination.begin(), destination.begin() + instance.resource.size()), instance.resource);
        EXPECT_EQ(destination[instance.resource.size()], 0xee);
    }
}

// A saved project brings the stored block back from outside: a block the strict reader refuses
// never reaches a renderer, a preset file or the browser.
TEST(StoredBlock, AStoredBlockOfASavedProjectIsCheckedBeforeItIsHandedOn)
{
    struct Case {
        const char* fault;
        size_t offset;   // the header word changed
        uint32_t value;
    };
    // Each case changes one header word of an otherwise sound block and sits close to the limit
    // where there is one: 255 is one byte short of the header, and the size and version cases are
    // one above their maximum. A missing magic word is refused although a field of zeros falls
    // back to the resource block, because the rest of this header is still filled.
    const Case cases[] = {
        {"no magic", offsetof(tagFX_FILE_HEADER, magic), 0},
        {"host version above the engine's", offsetof(tagFX_FILE_HEADER, hostVersion), kFxMaxHostVersion + 1},
        {"size beyond the field", offsetof(tagFX_FILE_HEADER, totalSize), FX_STORED_BLOCK_SIZE + 1},
        {"size below the header", offsetof(tagFX_FILE_HEADER, totalSize), 255},
        {"payload past the block", offsetof(tagFX_FILE_HEADER, payloadStoredSize), 60000},
    };
    for (const Case& c : cases) {
        StoredInstance instance("Transcope");
        std::memcpy(instance.sequence.data() + FX_STORED_BLOCK_OFFSET + c.offset, &c.value, sizeof c.value);
        std::vector<unsigned char> destination(FX_STORED_BLOCK_SIZE, 0xee);
        EXPECT_EQ(FxCopyStoredBlock(&instance.in, destination.data()), 0) << c.fault;
        // A refused block must leave the destination unwritten, not merely return 0.
        EXPECT_EQ(destination[0], 0xee) << c.fault;
    }
}

TEST(StoredBlock, ThreeDBuildTakesItsOwnEffectOrABlockCarryingItsEffect)
{
    struct Case {
        uint32_t hash;
        uint32_t flags;
        int taken;
    };
    // The instance's resource block has hash 0x1234. The same hash is enough; a foreign hash is
    // taken only with the multi-effect flag.
    const Case cases[] = {{0x1234, 0, 1}, {0x9999, 0, 0}, {0x9999, FX_BLOCK_MULTI_FX, 1}};
    for (const Case& c : cases) {
        StoredInstance instance("Cubrix");
        std::string preset = StoredInstance::Block("<Qivra><Effect><Globals/></Effect></Qivra>", c.hash, c.flags);
        // Kept from before the load, because the loader works on the caller's own buffer.
        const std::string given = preset;
        EXPECT_EQ(instance.Load(preset), c.taken) << std::hex << c.hash;
        EXPECT_EQ(instance.Stored(), c.taken ? given : instance.resource);
        // A preset that is taken moves the slider from 0 to 1 and flags the change, which makes
        // the host render again. A refused one must do neither.
        EXPECT_EQ(instance.defs[3].u.slider.value, c.taken ? 1.0 : 0.0);
        EXPECT_EQ(instance.defs[3].uu.change_flags, c.taken ? PF_ChangeFlag_CHANGED_VALUE : 0);
    }
}

TEST(StoredBlock, BrowserBuildsTakeAnyEffectAndMarkIt)
{
    for (const char* build : {"Transcope", "Effscope"}) {
        StoredInstance instance(build);
        // The hash is foreign and the multi-effect flag is not set, so the 3D build would refuse
        // this block.
        std::string preset = StoredInstance::Block("<Qivra><Effect><Globals/></Effect></Qivra>", 0x9999);
        ASSERT_EQ(instance.Load(preset), 1) << build;
        // The header is looked up after the load, since Load may resize the string and move its
        // bytes.
        const auto* given = reinterpret_cast<const tagFX_FILE_HEADER*>(preset.data());
        // The mark is written into the caller's buffer as well as into the stored copy, so the two
        // still match below.
        EXPECT_NE(given->flags & FX_BLOCK_MULTI_FX, 0u);
        EXPECT_EQ(instance.Stored(), preset.substr(0, given->totalSize));
        // The library name behind the block is left alone.
        EXPECT_EQ(instance.sequence[FX_LIBRARY_NAME_OFFSET], 0);
    }
}

TEST(StoredBlock, AShorterPresetLeavesNoBytesOfTheOneBefore)
{
    StoredInstance instance("Transcope");
    std::string large = StoredInstance::Block(std::string(3000, 'x'), 1);
    std::string small = StoredInstance::Block("y", 2);
    ASSERT_EQ(instance.Load(large), 1);
    ASSERT_EQ(instance.Load(small), 1);
    // The whole field is taken rather than the stored block's size, because remains of the longer
    // preset would lie behind the short one.
    const std::string field(instance.sequence.begin() + FX_STORED_BLOCK_OFFSET,
        instance.sequence.begin() + FX_STORED_BLOCK_OFFSET + FX_STORED_BLOCK_SIZE);
    EXPECT_EQ(field.find('x'), std::string::npos);
    // Two presets taken make two nudges.
    EXPECT_EQ(instance.defs[3].u.slider.value, 2.0);
}

TEST(StoredBlock, ForgedOrBrokenBlocksAreRefusedAndChangeNothing)
{
    // Each fault breaks one thing. The last one sets the compressed flag on a payload that is
    // plain text, so the header passes as such and the refusal has to come from inflating it.
    std::vector<std::pair<const char*, std::function<void(std::string&)>>> faults = {
        {"no EFX word", [](std::string& b) { b[0] = 'X'; }},
        {"version above 0x40000000", [](std::string& b) { reinterpret_cast<tagFX_FILE_HEADER*>(b.data())->hostVersion = 0x40000001; }},
        {"size word beyond the bytes", [](std::string& b) { reinterpret_cast<tagFX_FILE_HEADER*>(b.data())->totalSize = 0x10001; }},
        {"payload past the block", [](std::string& b) { reinterpret_cast<tagFX_FILE_HEADER*>(b.data())->payloadStoredSize = 0x8000; }},
        {"payload that does not inflate", [](std::string& b) { reinterpret_cast<tagFX_FILE_HEADER*>(b.data())->flags |= FX_BLOCK_COMPRESSED; }},
    };
    for (const char* build : {"Cubrix", "Transcope"}) {
        for (auto& [what, fault] : faults) {
            StoredInstance instance(build);
            // The hash matches the resource block, so the 3D build would take this preset if it
            // were not for the fault.
            std::string preset = StoredInstance::Block("<Qivra><Effect/></Qivra>", 0x1234);
            fault(preset);
            const std::string given = preset;
            EXPECT_EQ(instance.Load(preset), 0) << build << ": " << what;
            // The caller's bytes stay as they were too: a browser build must not mark a block it
            // refuses.
            EXPECT_EQ(preset, given) << build << ": " << what;
            EXPECT_EQ(instance.Stored(), instance.resource) << build << ": " << what;
            EXPECT_EQ(instance.defs[3].uu.change_flags, 0) << build << ": " << what;
        }
    }
    StoredInstance instance("Cubrix");
    EXPECT_EQ(FxLoadStoredPreset(&instance.in, instance.params.data(), nullptr, 0, instance.row), 0);
    // Without loaded global data even a sound preset with the right hash is refused.
    instance.global->loaded = 0;
    std::string preset = StoredInstance::Block("<Qivra><Effect/></Qivra>", 0x1234);
    EXPECT_EQ(instance.Load(preset), 0);
}

TEST(StoredBlock, DProgressCountsUpToNinetyNineThenStartsAgain)
{
    StoredInstance instance("Cubrix");
    // One is added while the value is below 99; from 99 on it returns to 0. So 98.5 still becomes
    // 99.5, and 99.5 becomes 0.
    const std::pair<double, double> steps[] = {{0, 1}, {42, 43}, {98.5, 99.5}, {99, 0}, {99.5, 0}};
    for (const auto& [before, after] : steps) {
        instance.defs[3].u.slider.value = before;
        // Cleared in each round, so that the flag seen afterwards comes from this call.
        instance.defs[3].uu.change_flags = 0;
        EXPECT_EQ(FxNudgeProgress(&instance.in, instance.params.data()), 0);
        EXPECT_EQ(instance.defs[3].u.slider.value, after);
        EXPECT_EQ(instance.defs[3].uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
    }
    // Without sequence data the call still returns 0 but leaves the slider alone.
    instance.in.sequence_data = nullptr;
    instance.defs[3].u.slider.value = 5;
    EXPECT_EQ(FxNudgeProgress(&instance.in, instance.params.data()), 0);
    EXPECT_EQ(instance.defs[3].u.slider.value, 5);
}

TEST(StoredBlock, RenderProgressFollowsTheSliderOrThePremiereCurves)
{
    struct Case {
        const char* what;
        double t0;
        uint32_t index;
        bool premiere;
        FxProgressReading reading;
        double progress;
    };
    // A reading is slider read, slider value, pop-up read, pop-up choice. At 0.25 the full ease is
    // about 0.14645, that is (1 - cos 45°)/2. The two mixed curves blend it with the straight line
    // by time: Linear to Ease weights the ease by 0.25 and gives about 0.2241, Ease to Linear
    // weights it by 0.75 and gives about 0.1723. Where the slider or, in Premiere, the pop-up
    // cannot be read, or the index is 0, time decides.
    const Case cases[] = {
        {"Linear", 0.25, 5, true, {true, 80, true, 3}, 0.25},
        {"Ease to Ease", 0.25, 5, true, {true, 80, true, 4}, 0.1464464},
        {"Linear to Ease", 0.25, 5, true, {true, 80, true, 5}, 0.1464464 * 0.25 + 0.25 * 0.75},
        {"Ease to Linear", 0.25, 5, true, {true, 80, true, 6}, 0.75 * 0.1464464 + 0.0625},
        {"curve over a time past the end", 1.5, 5, true, {true, 80, true, 3}, 1.0},
        {"Via Progress Slider", 0.25, 5, true, {true, 80, true, 1}, 0.8},
        {"After Effects ignores the pop-up", 0.25, 5, false, {true, 40, true, 4}, 0.4},
        {"slider above its range", 0.25, 5, false, {true, 140, false, 0}, 1},
        {"slider unreadable", 0.25, 5, false, {false, 40, false, 0}, 0.25},
        {"pop-up unreadable in Premiere", 0.25, 5, true, {true, 40, false, 0}, 0.25},
        {"no progress parameter", 0.25, 0, false, {true, 0, true, 3}, 0.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FxRenderProgress(c.t0, c.index, c.premiere, c.reading), c.progress, 1e-6) << c.what;
    EXPECT_EQ(FxTimeProgress(30, 120), 0.25);
    // A total of zero frames gives the middle of the effect instead of a division by zero.
    EXPECT_EQ(FxTimeProgress(30, 0), 0.5);

    EXPECT_EQ(FxSmartRenderProgress(5, true, 30), 0.3);
    EXPECT_EQ(FxSmartRenderProgress(5, true, 130), 1.0);
    // No time is passed here to fall back on, so an unreadable slider or an index of 0 gives one
    // half.
    EXPECT_EQ(FxSmartRenderProgress(5, false, 30), 0.5);
    EXPECT_EQ(FxSmartRenderProgress(0, true, 30), 0.5);
}

TEST(StoredBlock, TimeFieldsCarryTheProgressScaledBelowTwoToTheThirtyFirst)
{
    struct Case {
        uint32_t rate, frames;
        double progress;
        uint32_t expectedRate, duration, position;
    };
    const double ease = FxRenderProgress(0.25, 5, true, {true, 80, true, 4});
    // Rate and duration are multiplied by the same factor, which drops in steps as the frame count
    // grows: 10000 for 120 frames, 1000 for 70000, 100 for 2000000 and 1 for 20000000. The
    // position is progress times the scaled duration with the fraction cut off, so the ease's
    // 175735.9 becomes 175735. A negative progress is held at 0.
    const Case cases[] = {
        {30, 120, 0.25, 300000, 1200000, 300000},
        {30, 120, ease, 300000, 1200000, 175735},
        {25, 70000, 0.5, 25000, 70000000, 35000000},
        {25, 2000000, 0.5, 2500, 200000000, 100000000},
        {25, 20000000, 0.5, 25, 20000000, 10000000},
        {30, 120, -0.5, 300000, 1200000, 0},
    };
    for (const Case& c : cases) {
        const FxTimeFields fields = FxScaledTimeFields(c.rate, c.frames, c.progress);
        EXPECT_EQ(fields.rate, c.expectedRate) << c.frames;
        EXPECT_EQ(fields.duration, c.duration) << c.frames;
        EXPECT_EQ(fields.position, c.position) << c.frames << " at " << c.progress;
    }
}

} // namespace
