// The "Presets" arbitrary-data value through the host's arbitrary-data calls on a build.
#include "support/BuildSession.h"

#include <array>

namespace {

// The refcon that the build accepts as its own. With another one, new, dispose, print, print size
// and scan return an error, copy and interpolate report success but make no value, and flatten,
// unflatten and compare work even with 0.
constexpr uint64_t kRefcon = 0x564951;
using Bytes = std::array<uint8_t, 8>;

// Gives each test its own session and wraps the arbitrary-data selectors. Each helper must fill
// the union member that belongs to its which_function. Helpers that receive a value set the handle
// to null first, so a call that makes none can be told from one that does.
class ArbData : public testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<BuildSession>(FxHostKind::AfterEffects, BuiltBundle("TessaroG"));
        ASSERT_EQ(session->SetUp(), PF_Err_NONE);
    }

    FxHost& Host() { return session->host; }

    PF_Err Call(PF_ArbParamsExtra& extra) { return Host().Arbitrary(session->instance, extra); }

    // Returns whatever the call left in the slot, which stays null if nothing was written. The
    // error goes out through result only when the caller passes one.
    PF_ArbitraryH New(uint64_t refcon = kRefcon, PF_Err* result = nullptr)
    {
        PF_ArbParamsExtra extra{};
        extra.which_function = PF_Arbitrary_NEW_FUNC;
        extra.u.new_func.refcon = refcon;
        PF_ArbitraryH value = nullptr;
        extra.u.new_func.value_slot = &value;
        const PF_Err err = Call(extra);
        if (result)
            *result = err;
        return value;
    }
    // Overwrites the bytes of a value made by the build's own new call, so it relies on that call
    // succeeding with at least eight bytes.
    PF_ArbitraryH Value(const Bytes& bytes)
    {
        PF_ArbitraryH value = New();
        std::memcpy(Host().LockHandle(value), bytes.data(), 8);
        return value;
    }
    // A handle of another size fails the expectation, and the copy is still limited to eight
    // bytes. Bytes that a shorter handle lacks read as zero.
    Bytes Read(PF_ArbitraryH value)
    {
        Bytes bytes{};
        const std::vector<uint8_t> held = Host().HandleBytes(value);
        EXPECT_EQ(held.size(), 8u);
        std::memcpy(bytes.data(), held.data(), std::min<size_t>(held.size(), 8));
        return bytes;
    }
    PF_Err Print(PF_ArbitraryH value, char* buffer, uint32_t size, int32_t flags = 0, uint64_t refcon = kRefcon)
    {
        PF_ArbParamsExtra extra{};
        extra.which_function = PF_Arbitrary_PRINT_FUNC;
        extra.u.print_func = {refcon, flags, value, size, buffer};
        return Call(extra);
    }
    PF_Err Flatten(PF_ArbitraryH value, uint8_t* flat, uint32_t size)
    {
        PF_ArbParamsExtra extra{};
        extra.which_function = PF_Arbitrary_FLATTEN_FUNC;
        extra.u.flatten_func = {0, value, size, flat};
        return Call(extra);
    }
    // In this union member the size comes before the flat pointer, the reverse of print_func,
    // where the size also precedes the buffer but follows the value.
    PF_Err Unflatten(const uint8_t* flat, uint32_t size, PF_ArbitraryH& value)
    {
        PF_ArbParamsExtra extra{};
        extra.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
        value = nullptr;
        extra.u.unflatten_func = {0, size, flat, &value};
        return Call(extra);
    }
    PF_Err Scan(const char* text, uint32_t size, PF_ArbitraryH& value, uint64_t refcon = kRefcon)
    {
        PF_ArbParamsExtra extra{};
        extra.which_function = PF_Arbitrary_SCAN_FUNC;
        value = nullptr;
        extra.u.scan_func = {refcon, text, size, &value};
        return Call(extra);
    }

    std::unique_ptr<BuildSession> session;
};

TEST_F(ArbData, NewValueIsEightZeroBytesAndOnlyForOurRefcon)
{
    PF_Err result = PF_Err_NONE;
    PF_ArbitraryH value = New(kRefcon, &result);
    EXPECT_EQ(result, PF_Err_NONE);
    EXPECT_EQ(Read(value), Bytes{});
    EXPECT_EQ(New(1, &result), nullptr);
    EXPECT_EQ(result, PF_Err_INTERNAL_STRUCT_DAMAGED);

    PF_ArbParamsExtra dispose{};
    dispose.which_function = PF_Arbitrary_DISPOSE_FUNC;
    // A dispose with a foreign refcon must leave the handle alive, so that the call with the right
    // one still has it to free.
    dispose.u.dispose_func = {2, value};
    EXPECT_EQ(Call(dispose), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(Host().KnownHandle(value));
    dispose.u.dispose_func = {kRefcon, value};
    EXPECT_EQ(Call(dispose), PF_Err_NONE);
    EXPECT_FALSE(Host().KnownHandle(value));
}

// Each byte prints as two letters, low nibble first, with A for 0 up to P for 15. So 0x01 gives
// "BA", 0x23 gives "DC" and 0xEF gives "PO".
TEST_F(ArbData, PrintsSixteenLettersAndScansEveryByteBack)
{
    struct Case {
        Bytes bytes;
        uint32_t size;       // the print buffer the host offers
        const char* text;
        Bytes scanned;
    };
    const Bytes mixed{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // Only the high nibble of the last byte is set, so the single P must come out as the sixteenth
    // letter.
    const Bytes top{0, 0, 0, 0, 0, 0, 0, 0xF0};
    const Case cases[] = {
        {mixed, 17, "BADCFEHGJILKNMPO", mixed},
        {top, 17, "AAAAAAAAAAAAAAAP", top},
        {{}, 17, "AAAAAAAAAAAAAAAA", {}},
        // A buffer of 16 bytes holds fifteen letters: byte 7's high nibble stays out.
        {mixed, 16, "BADCFEHGJILKNMP", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0x0F}},
    };
    for (const Case& c : cases) {
        // One byte more than the largest size offered, 17. The byte after the offered size must
        // keep its 'x', which shows that the print stays within its limit.
        char buffer[18];
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(Print(Value(c.bytes), buffer, c.size), PF_Err_NONE);
        // The string is built with an explicit length because it runs past the terminator: for
        // size 16 it compares fifteen letters, the zero and the 'x', 17 bytes in all.
        EXPECT_EQ(std::string(buffer, c.size + 1), std::string(c.text) + '\0' + 'x');
        PF_ArbitraryH scanned = nullptr;
        ASSERT_EQ(Scan(buffer, c.size, scanned), PF_Err_NONE);
        EXPECT_EQ(Read(scanned), c.scanned) << c.text;
    }
}

TEST_F(ArbData, PrintRules)
{
    PF_ArbitraryH value = Value({1, 2, 3, 4, 5, 6, 7, 8});
    char buffer[16];
    // The fill makes a refused print visible as one that left the whole buffer alone.
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 15 is refused while 16 is accepted, although 16 has no room for the last letter
    // and the terminator together.
    EXPECT_EQ(Print(value, buffer, 15), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(Print(value, nullptr, 16), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(Print(value, buffer, 16, 0, 7), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, 'x'));
    // A null value is no error, but nothing is written either, not even a terminator.
    EXPECT_EQ(Print(nullptr, buffer, 16), PF_Err_NONE);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, 'x'));
    // With a flag of 1 the call succeeds and gives an empty string instead of the letters.
    EXPECT_EQ(Print(value, buffer, 16, 1), PF_Err_NONE);
    EXPECT_EQ(buffer[0], '\0');

    PF_ArbParamsExtra size{};
    uint32_t printSize = 0;
    size.which_function = PF_Arbitrary_PRINT_SIZE_FUNC;
    size.u.print_size_func = {kRefcon, value, &printSize};
    EXPECT_EQ(Call(size), PF_Err_NONE);
    // Sixteen letters and the terminator.
    EXPECT_EQ(printSize, 17u);
    size.u.print_size_func.refcon = 0;
    EXPECT_EQ(Call(size), PF_Err_UNRECOGNIZED_PARAM_TYPE);
}

TEST_F(ArbData, ScanRules)
{
    PF_ArbitraryH value = nullptr;
    ASSERT_EQ(Scan("", 16, value), PF_Err_NONE);
    EXPECT_EQ(Read(value), Bytes{});
    // The terminator ends the scan, so the x letters after it have no effect. The one B sets the
    // low nibble of byte 0 to 1 and the rest stays zero.
    ASSERT_EQ(Scan("B\0xxxxxxxxxxxxx", 16, value), PF_Err_NONE);
    EXPECT_EQ(Read(value), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    // Fewer than 16 bytes offered: the new value stays zero.
    ASSERT_EQ(Scan("BADCFEHGJILKNM", 15, value), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(Read(value), Bytes{});
    // A foreign refcon gives the same error as a short text, but here no value is made at all, so
    // callers cannot tell from the error alone whether they hold a handle.
    EXPECT_EQ(Scan("BADCFEHGJILKNMP", 16, value, 3), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(value, nullptr);
    // Only the 16 bytes offered are read, however long the text would run on.
    const std::string unterminated(16, 'P');
    // P stands for 15, so each pair gives 0xFF. The sixteenth letter counts here, although a print
    // into 16 bytes produces only fifteen.
    ASSERT_EQ(Scan(unterminated.data(), 16, value), PF_Err_NONE);
    EXPECT_EQ(Read(value), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ArbData, CopyInterpolateAndCompare)
{
    PF_ArbitraryH left = Value({1, 1, 1, 1, 1, 1, 1, 1});
    PF_ArbitraryH right = Value({9, 8, 7, 6, 5, 4, 3, 2});

    PF_ArbParamsExtra copy{};
    PF_ArbitraryH copied = nullptr;
    copy.which_function = PF_Arbitrary_COPY_FUNC;
    copy.u.copy_func = {kRefcon, right, &copied};
    ASSERT_EQ(Call(copy), PF_Err_NONE);
    // The copy must be a handle of its own with the same bytes, not the source handed back.
    EXPECT_NE(copied, right);
    EXPECT_EQ(Read(copied), Read(right));
    PF_ArbitraryH untouched = nullptr;
    // With a foreign refcon the call still reports success, so the handle left at null is the only
    // sign that nothing was copied.
    copy.u.copy_func = {5, right, &untouched};
    EXPECT_EQ(Call(copy), PF_Err_NONE);
    EXPECT_EQ(untouched, nullptr);

    PF_ArbParamsExtra interp{};
    PF_ArbitraryH result = nullptr;
    interp.which_function = PF_Arbitrary_INTERP_FUNC;
    // At fraction 0.0 a blend would give the left value, but the right one is expected.
    interp.u.interp_func = {kRefcon, left, right, 0.0, &result};
    ASSERT_EQ(Call(interp), PF_Err_NONE);
    EXPECT_EQ(Read(result), Read(right));
    PF_ArbitraryH none = nullptr;
    interp.u.interp_func = {0, left, right, 0.5, &none};
    EXPECT_EQ(Call(interp), PF_Err_NONE);
    EXPECT_EQ(none, nullptr);

    struct Case {
        PF_ArbitraryH a, b;
        int32_t expected;
    };
    // Values are compared by their bytes, so a copy equals its source though the handles differ.
    // Null equals only null, not a value.
    const Case cases[] = {
        {right, copied, PF_ArbCompare_EQUAL},
        {left, right, PF_ArbCompare_NOT_EQUAL},
        {left, nullptr, PF_ArbCompare_NOT_EQUAL},
        {nullptr, right, PF_ArbCompare_NOT_EQUAL},
        {nullptr, nullptr, PF_ArbCompare_EQUAL},
    };
    for (const Case& c : cases) {
        PF_ArbParamsExtra compare{};
        // Starts at a number that no case expects, so a call that succeeds without writing an
        // answer fails the test.
        int32_t answer = -1;
        compare.which_function = PF_Arbitrary_COMPARE_FUNC;
        compare.u.compare_func = {0, c.a, c.b, &answer};
        EXPECT_EQ(Call(compare), PF_Err_NONE);
        EXPECT_EQ(answer, c.expected);
    }
}

TEST_F(ArbData, FlattenWritesEightBytesAndOtherSavedSizesOpenAsTheDefault)
{
    PF_ArbitraryH value = Value({1, 2, 3, 4, 5, 6, 7, 8});
    PF_ArbParamsExtra size{};
    uint32_t flatSize = 0;
    size.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
    size.u.flat_size_func = {0, value, &flatSize};
    ASSERT_EQ(Call(size), PF_Err_NONE);
    EXPECT_EQ(flatSize, 8u);

    // The ninth byte keeps the calls with size 9 inside the array, and after the flatten of eight
    // it must still hold the fill.
    uint8_t flat[9];
    std::memset(flat, 0xEE, sizeof flat);
    // A larger buffer is refused too, not filled in part, so the first byte keeps the fill.
    EXPECT_EQ(Flatten(value, flat, 9), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(flat[0], 0xEE);
    ASSERT_EQ(Flatten(value, flat, 8), PF_Err_NONE);
    EXPECT_EQ(flat[7], 8);
    EXPECT_EQ(flat[8], 0xEE);

    // Saved data of another size (another plug-in's, or damaged) opens as the default value.
    const std::pair<uint32_t, Bytes> cases[] = {{8, {1, 2, 3, 4, 5, 6, 7, 8}}, {0, {}}, {7, {}}, {9, {}}};
    for (const auto& [saved, bytes] : cases) {
        PF_ArbitraryH restored = nullptr;
        // A wrong size is not reported as an error; the caller gets a value of eight zero bytes.
        EXPECT_EQ(Unflatten(flat, saved, restored), PF_Err_NONE) << saved;
        EXPECT_EQ(Read(restored), bytes) << saved;
    }
}

// A value handle the host made shorter than 8 bytes: flatten, compare and print read only the
// bytes it holds and take zeros for the rest.
TEST_F(ArbData, AShortValueHandleIsReadOnlyAsFarAsItReaches)
{
    PF_ArbitraryH shortValue = Host().NewHandle(3);
    std::memcpy(Host().LockHandle(shortValue), "\x21\x43\x65", 3);
    Host().UnlockHandle(shortValue);

    uint8_t flat[8];
    std::memset(flat, 0xEE, sizeof flat);
    ASSERT_EQ(Flatten(shortValue, flat, 8), PF_Err_NONE);
    EXPECT_EQ(std::vector<uint8_t>(flat, flat + 8), (std::vector<uint8_t>{0x21, 0x43, 0x65, 0, 0, 0, 0, 0}));

    PF_ArbParamsExtra compare{};
    int32_t answer = -1;
    compare.which_function = PF_Arbitrary_COMPARE_FUNC;
    // The other side is a full eight bytes, so equality here means that the missing five count as
    // zeros and the difference in size does not matter.
    compare.u.compare_func = {0, shortValue, Value({0x21, 0x43, 0x65, 0, 0, 0, 0, 0}), &answer};
    ASSERT_EQ(Call(compare), PF_Err_NONE);
    EXPECT_EQ(answer, PF_ArbCompare_EQUAL);

    char buffer[17];
    ASSERT_EQ(Print(shortValue, buffer, sizeof buffer), PF_Err_NONE);
    // 0x21, 0x43 and 0x65 give BC, DE and FG with the low nibble first, and the five missing bytes
    // give ten times A.
    EXPECT_EQ(std::string(buffer), "BCDEFGAAAAAAAAAA");
}

TEST_F(ArbData, UnknownSelectorsDoNothing)
{
    // An equal count afterwards shows that these selectors neither leave a new handle behind nor
    // free one.
    const size_t handles = Host().LiveHandles();
    for (const int32_t selector : {11, 12, 100}) {
        PF_ArbParamsExtra extra{};
        extra.which_function = selector;
        EXPECT_EQ(Call(extra), PF_Err_NONE);
    }
    EXPECT_EQ(Host().LiveHandles(), handles);
}

} // namespace
