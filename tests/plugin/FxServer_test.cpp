// The transport's pieces that need no renderer: IPC names, command words, the Win32-named
// semaphore helpers, and the requests a renderer that cannot be had must refuse.
#include "renderlink/client/FxServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Each of the 28 characters is a base-32 digit. Its low four bits are one of the first 28
// hexadecimal digits, and for the first sixteen characters the fifth bit comes from the last four
// digits. A 0 with that bit set is 16, written G, and an F with it is 31, written V.
TEST(SGUID, FoldsAUuidIntoTwentyEightCharacters)
{
    const struct {
        const char* uuid;
        const char* id;
    } cases[] = {
        {"00000000-0000-0000-0000-00000000FFFF", "GGGGGGGGGGGGGGGG000000000000"},
        {"00000000-0000-0000-0000-000000000000", "0000000000000000000000000000"},
        {"0123456789ABCDEF0123456789AB0000", nullptr},  // 32 characters: not a UUID string
        {"01234567-89ab-cdef-0123-456789AB0000", "0123456789ABCDEF0123456789AB"},
        // Only the last four digits' bits reach the first sixteen: 0x8421 sets digits 0, 5, 10, 15.
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFF1248", "VFFFFVFFFFVFFFFVFFFFFFFFFFFF"},
        {"zz000000-0000-0000-0000-000000001000", "G000000000000000000000000000"},  // not hexadecimal: 0
        {"------------------------------------", "0000000000000000000000000000"},  // no digits: all 0
    };
    for (const auto& c : cases) {
        const CFxString id = SGUID(c.uuid);
        // A null id marks a text that is not folded. Its digits are not fixed by the test, so only
        // the leading word is compared.
        if (c.id)
            EXPECT_EQ(id.str(), c.id) << c.uuid;
        else
            EXPECT_EQ(id.str().substr(0, 8), "Velquin-") << c.uuid;
    }
}

TEST(SGUID, AnyOtherTextGivesTheMakerWordAndTwentyDecimalDigits)
{
    // The last two texts are 35 and 37 characters long, one off the 36 of a UUID string on either
    // side.
    for (const char* text : {static_cast<const char*>(nullptr), "", "00000000-0000-0000-0000-00000000FFF",
                             "00000000-0000-0000-0000-00000000FFFFF"}) {
        const std::string id = SGUID(text).str();
        ASSERT_EQ(id.size(), 28u) << (text ? text : "null");
        EXPECT_EQ(id.substr(0, 8), "Velquin-");
        EXPECT_EQ(id.find_first_not_of("0123456789", 8), std::string::npos) << id;
    }
}

// The lowest hexadecimal digit is the input count and the next one is the pixel size divided by 4,
// so two inputs of 8 bytes end in 22 and none of 16 bytes ends in 40.
TEST(FxRenderCommand, CarriesPixelSizeAndInputCount)
{
    EXPECT_EQ(FxRenderCommand(1, 4), 0x1000011u);
    EXPECT_EQ(FxRenderCommand(2, 8), 0x1000022u);
    EXPECT_EQ(FxRenderCommand(0, 16), 0x1000040u);
    EXPECT_EQ(FxRenderCommand(2, 12), 0x1000012u);  // any other size travels as 4 bytes
}

TEST(Win32Helpers, PostTakeAndWaitOnASemaphore)
{
    const std::string name = "Velquin-test-events-" + std::to_string(getpid());
    sem_t* semaphore = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(semaphore, SEM_FAILED);
    // The name is removed at once, so a test that stops early leaves nothing behind. The open
    // semaphore stays usable until sem_close.
    sem_unlink(name.c_str());
    // The count starts at 0. A wait that runs out answers 1 and a successful one 0; a timeout of 0
    // only polls.
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), 1u);
    EXPECT_EQ(WaitForSingleObject(semaphore, 3), 1u);
    EXPECT_EQ(SetEvent(semaphore), 1);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), 0u);
    EXPECT_EQ(SetEvent(semaphore), 1);
    // Resetting takes the pending post away, so the next poll finds nothing.
    EXPECT_EQ(ResetEvent(semaphore), 1);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), 1u);
    // A null handle is answered without being used: posting and resetting report 0, waiting
    // reports a timeout, and terminating reports success.
    EXPECT_EQ(SetEvent(nullptr), 0);
    EXPECT_EQ(ResetEvent(nullptr), 0);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), 1u);
    EXPECT_EQ(TerminateProcess(nullptr, 0), 1);
    sem_close(semaphore);
}

TEST(CFxServer, WithoutAServerPathNothingIsReadyInEitherMode)
{
    for (unsigned mode : {CFxServer::modeProcess, CFxServer::modeLibrary}) {
        CFxServer server;
        server.SetServerMode(mode);
        // The library path alone does not make the server ready, not even in library mode.
        server.SetDll("/nowhere/libQivServer.so");
        EXPECT_EQ(server.GetView(200000), nullptr);
        EXPECT_EQ(server.Process(), 0);
    }
}

TEST(CFxServer, ARendererThatCannotBeHadFailsTheRequest)
{
    CFxServer process;
    process.SetServerMode(CFxServer::modeProcess);
    process.SetServer("/nowhere/QivServer");
    // In process mode the view is handed out although the executable does not exist; the failure
    // first shows when the request is sent.
    ASSERT_NE(process.GetView(200000), nullptr);
    EXPECT_EQ(process.Process(), 0);

    // A library renderer is ready only once its library is loaded: no view is handed out.
    CFxServer library;
    // No mode is set here, so this also fixes that a new server behaves as a library renderer.
    library.SetServer("/nowhere/QivServer");
    library.SetDll("/nowhere/libQivServer.so");
    EXPECT_EQ(library.GetView(200000), nullptr);
    EXPECT_EQ(library.GetSegmentSize(), 0u);
    EXPECT_EQ(library.Process(), 0);
}

TEST(CFxServer, AViewOfTheClientHeaderAloneIsNoRequest)
{
    CFxServer server;
    server.SetServerMode(CFxServer::modeProcess);
    server.SetServer("/nowhere/QivServer");
    // 32 bytes is the client header with nothing behind it. The view is still given at that size,
    // and only Process refuses it.
    uint8_t* view = server.GetView(32);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(server.GetViewSize(), 32u);
    EXPECT_EQ(server.Process(), 0);
}

TEST(CFxServer, ViewBlockIsKeptWhileLargeEnough)
{
    // A library renderer hands out views once its library is loaded: the stand-in library.
    CFxServer server;
    // The server path must be set even though nothing exists there, because without one no view is
    // given in either mode.
    server.SetServer("/nowhere/QivServer");
    server.SetDll(FX_STANDIN_RENDER_LIBRARY);
    uint8_t* first = server.GetView(1000);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, 1000);
    // A smaller request returns the same block with its contents, and the reported size stays 1000
    // rather than dropping to 600.
    EXPECT_EQ(server.GetView(600), first);
    EXPECT_EQ(server.GetViewSize(), 1000u);
    EXPECT_EQ(first[999], 0x5A);
    // From here on first is not read again, since the larger request may have replaced the block.
    uint8_t* second = server.GetView(2000);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(server.GetViewSize(), 2000u);
}

}  // namespace
