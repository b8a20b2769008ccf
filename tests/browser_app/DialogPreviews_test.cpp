#include "common/BrowserFixture.h"
#include "foundation/FxExchangeFile.h"

#include "foundation/FxFileHeader.h"
#include "foundation/FxXML.h"
#include "foundation/FxZLib.h"
#include "tarle/FxGenData.h"
#include "tarle/FxImage.h"
#include "tarle/FxTrgFile.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QIcon>
#include <QImage>
#include <QGraphicsView>
#include <QListView>
#include <QComboBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QTreeView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace {

// An effect description with the named parameters, each holding one static value.
std::string Description(std::initializer_list<std::pair<const char*, const char*>> values)
{
    CFxXML document;
    for (const auto& [name, value] : values)
        document.SetParameterData(name, 0, value);
    std::string text;
    document.GetText(&text);
    return text;
}

// Copies the value in the machine's own byte order and does no bounds check: offset + 4 must lie
// within bytes.
void Word(std::string& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

// A preset file: the signature, then a block of the effect type with the text raw or packed.
std::string PresetFile(const std::string& text, bool packed, uint32_t effectType = 16, const char* effect = "Sample.pqiv")
{
    // The terminating NUL is part of the payload, so it is packed with the text and counted in
    // both payload lengths below.
    std::string payload = text + '\0';
    uint32_t flags = 0x10;
    if (packed) {
        // The capacity goes in as the worst-case size and comes back as the packed size, so the
        // resize afterwards cuts off the unused tail that would otherwise be counted as payload.
        unsigned capacity = FxCompressBound(static_cast<unsigned>(payload.size()));
        std::string packedBytes(capacity, '\0');
        FxCompress(reinterpret_cast<unsigned char*>(packedBytes.data()), &capacity,
                   reinterpret_cast<const unsigned char*>(payload.data()), static_cast<unsigned>(payload.size()));
        packedBytes.resize(capacity);
        payload.swap(packedBytes);
        flags |= 0x20;
    }
    // The block starts as 256 zero bytes, so the fields not set below read as zero and the effect
    // name, copied without its NUL, is still terminated.
    std::string block(256, '\0');
    Word(block, offsetof(tagFX_FILE_HEADER, magic), kFxFileMagic);
    // The total covers the block and the payload but not the 32-byte signature. A raw text of 99
    // characters gives a payload of 100, a total of 356 and a file of 388 bytes.
    Word(block, offsetof(tagFX_FILE_HEADER, totalSize), static_cast<uint32_t>(256 + payload.size()));
    Word(block, offsetof(tagFX_FILE_HEADER, flags), flags);
    Word(block, offsetof(tagFX_FILE_HEADER, hostVersion), 3);
    Word(block, offsetof(tagFX_FILE_HEADER, effectType), effectType);
    Word(block, offsetof(tagFX_FILE_HEADER, mediaCaps), 1);
    Word(block, offsetof(tagFX_FILE_HEADER, sourceMask), 0x48); // OpenGL sources, direct and not
    std::memcpy(block.data() + offsetof(tagFX_FILE_HEADER, effectName), effect, std::strlen(effect));
    // The stored size is what lies in the file and the text length is what unpacking must yield.
    // For a raw payload the two are equal; for a packed one only the stored size follows the
    // compression.
    Word(block, offsetof(tagFX_FILE_HEADER, payloadStoredSize), static_cast<uint32_t>(payload.size()));
    Word(block, offsetof(tagFX_FILE_HEADER, payloadTextLength), static_cast<uint32_t>(text.size() + 1));
    std::string signature("Qivra Setings V1.0");
    // Padding to 32 bytes fixes where the block begins, which is why the merge tests expect it at
    // bytes + 32.
    signature.resize(32, '\0');
    return signature + block + payload;
}

// Reads back what Description writes: the value at index 0 of the parameter with that name.
std::string ParameterValue(const char* text, const char* name)
{
    CFxXML document;
    document.Load(text);
    std::string value;
    document.GetParameterData(document.GetParameterByName(name), 0, &value);
    return value;
}

// The lines the stand-in render library logged, as key=value maps.
std::vector<std::map<std::string, std::string>> RenderLog(const std::string& path)
{
    std::vector<std::map<std::string, std::string>> lines;
    std::istringstream log(ReadWholeFile(path));
    for (std::string line; std::getline(log, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream words(line);
        // Words are split at blanks and then at their first '=', so a value cannot contain a
        // space. "frame=0 fps=30" gives frame → 0 and fps → 30. A word without '=' becomes its own
        // key and value, because npos + 1 wraps to 0.
        for (std::string word; words >> word;)
            fields[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
        lines.push_back(fields);
    }
    return lines;
}

// Installs the stand-in library as both renderer bundles' render library and logs to a file.
struct StandInRenderer {
    // Tests create this after BrowserLibrary and before Open, so that the library, the pictures
    // and the log variable are in place before a dialog starts to render.
    StandInRenderer()
    {
        for (const char* renderer : { "CG", "OGL" }) {
            const QString folder = InstallFolder() + "/System/CR/" + renderer + "/QivServer.bundle/Contents/Frameworks";
            QDir().mkpath(folder);
            // QFile::copy does not overwrite, so a library left by an earlier test has to go first
            // or the copy would fail and the old one would stay.
            QFile::remove(folder + "/libQivServer.so");
            QFile::copy(FX_STANDIN_RENDER_LIBRARY, folder + "/libQivServer.so");
        }
        for (const char* picture : { "dwp1.bmp", "dwp2.bmp", "dp1.bmp", "dp2.bmp" }) {
            QFile::remove(ImageFolder() + picture);
            QFile::copy(QString(FX_PREVIEW_PICTURES_DIR) + "/" + picture, ImageFolder() + picture);
        }
        log = Utf8(SharedSystemFolder()) + "/render.log";
        // Each test counts log lines from zero; lines left by an earlier renderer object would
        // break the exact counts.
        std::remove(log.c_str());
        setenv("FX_STANDIN_RENDER_LOG", log.c_str(), 1);
    }
    // Only the variable is cleared. The log file stays on disk until the next StandInRenderer
    // removes it.
    ~StandInRenderer() { unsetenv("FX_STANDIN_RENDER_LOG"); }
    std::string log;
};

// Holds the stand-in's frames of presets marked "standin-hold" for as long as the object lives
// or until Release, as a renderer busy with a heavy shader would.
struct HeldRenders {
    HeldRenders()
    {
        // The existence of this file is the gate: frames are held while it is there. It is written
        // before the variable names it, so the library cannot see the variable without the gate.
        WriteWholeFile(hold, "");
        // A leftover ".entered" file would make Holding() true before any frame of this test had
        // been reached.
        std::remove((hold + ".entered").c_str());
        setenv("FX_STANDIN_HOLD", hold.c_str(), 1);
    }
    // Opens the gate before anything else, so a test that ends early on a failed assertion does
    // not leave a render thread stuck. Releasing twice is harmless, since removing an absent file
    // merely fails.
    ~HeldRenders()
    {
        Release();
        unsetenv("FX_STANDIN_HOLD");
        std::remove((hold + ".entered").c_str());
    }
    void Release() { std::remove(hold.c_str()); }
    // Nothing here creates the ".entered" file, so its presence shows that the render library
    // itself has arrived at a held frame.
    bool Holding() const { return QFileInfo::exists(QString::fromStdString(hold + ".entered")); }
    // Initialised before the constructor's body runs, although it is declared last, so the body
    // can already use the path.
    std::string hold = Utf8(SharedSystemFolder()) + "/hold";
};

// A preset the stand-in holds while HeldRenders lives.
std::string HeldPreset() { return PresetFile(Description({ { "standin-hold", "1" } }), false); }

// True once an event posted to the window's thread now has been handled there (at most 10 s).
bool WindowAnswers()
{
    // The zero timer fires only when this thread returns to its event loop. If the thread were
    // blocked on the renderer, the flag would stay false until the wait ran out.
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    SettleUntil([&answered] { return answered; });
    return answered;
}

} // namespace

TEST(BrowserPreviews, PremultiplyKeepsOpaquePixelsAndScalesTheRest)
{
    uint32_t pixels[] = { 0xFFFFFFFFu, 0x80FF8040u, 0x00FFFFFFu, 0xFF102030u };
    premultiply(pixels, 4);
    EXPECT_EQ(0xFFFFFFFFu, pixels[0]);
    // Each channel becomes channel * alpha / 256, rounded down. With alpha 0x80 (128), 0xFF gives
    // 127 = 0x7F, 0x80 gives 64 = 0x40 and 0x40 gives 32 = 0x20; the alpha byte itself is kept.
    EXPECT_EQ(0x807F4020u, pixels[1]);
    EXPECT_EQ(0x00000000u, pixels[2]);
    // An opaque pixel must skip that formula: 0x10 * 255 / 256 would round down to 0x0F and darken
    // it.
    EXPECT_EQ(0xFF102030u, pixels[3]);
    // A null buffer must be accepted even with a count above zero. There is no result to compare;
    // the test passes if the call returns.
    premultiply(nullptr, 4);
}

// The current effect is tried both raw and packed, and the merged block must come out the same
// way, as raw text with the preset's values laid over the current ones.
TEST(BrowserPreviews, MergesThePresetsValuesIntoTheCurrentEffect)
{
    for (bool packedCurrent : { false, true }) {
        BrowserLibrary library;
        auto dialog = library.Open("TW");
        const std::string current = PresetFile(Description({ { "Softness", "0.250" }, { "Angle", "0.125" } }), packedCurrent);
        std::string preset = PresetFile(Description({ { "Softness", "0.900" } }), false);
        // The buffer is far larger than the file and zero-filled, so the bytes behind the preset's
        // text read as zeros instead of lying outside the string.
        preset.resize(32 + 65536, '\0');

        auto* bytes = reinterpret_cast<unsigned char*>(preset.data());
        unsigned char* block = dialog->get_preset_data(QByteArray(current.data(), int(current.size())), bytes);
        // A pointer other than bytes + 32 means a newly allocated merged block, which the caller
        // must free. The fallback pointer lies inside the preset buffer and must not be freed.
        ASSERT_NE(bytes + 32, block) << packedCurrent;
        const char* text = reinterpret_cast<const char*>(block + 256);
        const uint32_t length = static_cast<uint32_t>(std::strlen(text));
        // 257 is the 256-byte block plus the text's NUL. A merged text of 99 characters gives a
        // total of 356 and both payload lengths as 100.
        EXPECT_EQ(length + 257, FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, totalSize)));
        // The packed bit 0x20 must be clear even when the current effect was packed, because the
        // text that follows the block is plain.
        EXPECT_EQ(0x10u, FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, flags)));
        EXPECT_EQ(length + 1, FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, payloadStoredSize)));
        EXPECT_EQ(length + 1, FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, payloadTextLength)));
        // Softness is in both descriptions and the preset's value wins. Angle is in the current
        // effect alone and must survive the merge.
        EXPECT_EQ("0.900", ParameterValue(text, "Softness"));
        EXPECT_EQ("0.125", ParameterValue(text, "Angle"));
        std::free(block);
    }
}

// The link points at a perfectly good preset, so empty data can come only from refusing the link
// and not from its content.
TEST(BrowserPreviews, HandOffIsReadOnlyFromARegularFileOfThisUser)
{
    BrowserLibrary library;
    const std::string current = PresetFile(Description({ { "Softness", "0.250" } }), false);
    const std::string elsewhere = Utf8(library.lib) + "/elsewhere.qivi";
    WriteWholeFile(elsewhere, current);
    const std::string handOff = FxUserExchangeFile("preset.qivi");
    // symlink() fails if the name already exists, so any hand-off from an earlier run is removed
    // first.
    std::remove(handOff.c_str());
    ASSERT_EQ(0, symlink(elsewhere.c_str(), handOff.c_str()));
    EXPECT_TRUE(library.Open("TW")->current_data.isEmpty());

    // The link must go before the write; writing through it would change the file it points to and
    // leave a link at the hand-off path.
    std::remove(handOff.c_str());
    WriteWholeFile(handOff, current);
    EXPECT_EQ(int(current.size()), library.Open("TW")->current_data.size());
    // Left in place, the hand-off would become the current effect of dialogs opened by later
    // tests.
    std::remove(handOff.c_str());
}

TEST(BrowserPreviews, CurrentDataThatIsNotAWholeBlockLeavesThePresetsOwnBlock)
{
    BrowserLibrary library;
    auto dialog = library.Open("TW");
    std::string preset = PresetFile(Description({ { "Softness", "0.900" } }), false);
    preset.resize(32 + 65536, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(preset.data());
    // A 100-byte "preset.qivi": the magic is there, the block it announces is not.
    std::string shortCurrent = PresetFile(Description({ { "Softness", "0.250" } }), false).substr(0, 100);
    // The 100 bytes hold the 32-byte signature and just 68 of the block's 256 bytes. With nothing
    // whole to merge, the preset's own block comes back, inside the caller's buffer, so there is
    // nothing to free.
    EXPECT_EQ(bytes + 32, dialog->get_preset_data(QByteArray(shortCurrent.data(), 100), bytes));
    EXPECT_EQ(bytes + 32, dialog->get_preset_data(QByteArray(), bytes));
}

TEST(BrowserPreviews, ThumbnailsAndAnimationAskTheRendererForTheirFrames)
{
    for (const char* mode : { "TW", "FW" }) {
        BrowserLibrary library;
        StandInRenderer renderer;
        const bool transitions = mode[0] == 'T';
        const QString extension = transitions ? ".qivt" : ".qiva";
        // The current effect is packed on purpose: the flags logged below must still be 0x10,
        // which shows that the renderer is given the merged, unpacked block. The effect type is 16
        // for transitions and 1 otherwise.
        const std::string current = PresetFile(Description({ { "Softness", "0.250" } }), true, transitions ? 16 : 1);
        WriteWholeFile(FxUserExchangeFile("preset.qivi"), current);
        for (const char* name : { "01 A", "02 B" })
            WriteWholeFile(Utf8(library.AddPreset("Wipes", name + extension)),
                           PresetFile(Description({ { "Softness", "0.900" } }), false, transitions ? 16 : 1));

        auto dialog = library.Open(mode);
        // Rows and frames are checked before the log, so a listing fault is not mistaken for a
        // rendering one.
        ASSERT_EQ(2, dialog->list_model->rowCount());
        AwaitThumbnails(*dialog);
        EXPECT_EQ(30, dialog->frames.size());
        // The thumbnails come after the window shows, at the size the list shows them.
        for (int row = 0; row < 2; ++row) {
            const QIcon icon = dialog->list_model->item(row)->icon();
            // An icon's cache key identifies its content, so a different key means that the
            // placeholder has been replaced.
            EXPECT_NE(dialog->placeholder_icon().cacheKey(), icon.cacheKey()) << row;
            EXPECT_EQ(QList<QSize> { dialog->ui->listView->iconSize() }, icon.availableSizes()) << row;
        }

        // The selected preset's first frame, then the two thumbnails, then its other frames.
        const auto lines = RenderLog(renderer.log);
        // Thirty animation frames plus one frame for each of the two thumbnails. More lines would
        // mean that a frame was rendered twice.
        ASSERT_EQ(30u + 2u, lines.size()) << mode;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& line = lines[i];
            EXPECT_EQ(i == 0 ? "0" : i < 3 ? "15" : std::to_string(i - 2), line.at("frame")) << i;
            EXPECT_EQ("30", line.at("fps"));
            EXPECT_EQ("30", line.at("duration"));
            EXPECT_EQ(transitions ? "0x10008" : "0x10001", line.at("filter"));
            EXPECT_EQ("256", line.at("rendererflags"));
            EXPECT_EQ("1", line.at("host"));
            const uint32_t total = static_cast<uint32_t>(std::stoul(line.at("total")));
            EXPECT_EQ("0x10", line.at("flags"));
            // Stored size and text length both equal the total less the 256-byte block, which
            // holds only for a payload that is not packed.
            EXPECT_EQ(std::to_string(total - 256), line.at("stored"));
            EXPECT_EQ(std::to_string(total - 256), line.at("text"));
        }
    }
}

TEST(BrowserPreviews, ThumbnailsInViewOfTheEffectDrawnLastComeFirst)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    // Two effects taking turns in the list; the first preset is selected, so its effect's
    // renderer is the warm one when the thumbnails begin.
    const char* effects[] = { "Sample.pqiv", "Other.pqiv" };
    // Odd-numbered presets use the first effect and even-numbered ones the second, so rows 0, 2
    // and 4 share one effect and rows 1 and 3 the other.
    for (int i = 1; i <= 5; ++i)
        WriteWholeFile(Utf8(library.AddPreset("Mixed", QString("0%1 P.qivt").arg(i))),
                       PresetFile(Description({ { "Softness", "0.9" } }), false, 16, effects[(i - 1) % 2]));
    auto dialog = library.Open("TW");
    ASSERT_TRUE(AwaitThumbnails(*dialog));
    ASSERT_EQ(5, dialog->list_model->rowCount());
    ASSERT_TRUE(dialog->current_item.endsWith("/01 P.qivt")) << Utf8(dialog->current_item);
    // Listed again, every thumbnail is made anew; the order they are made in is kept.
    std::vector<int> made;
    QObject::connect(dialog->list_model, &QStandardItemModel::dataChanged, [&](const QModelIndex& index) {
        const QStandardItem* item = dialog->list_model->itemFromIndex(index);
        // dataChanged also fires for changes that do not finish a thumbnail and may fire several
        // times for a row. A row is therefore noted once, the first time it is seen without its
        // pending mark.
        if (item && !item->data(thumbnail_pending_role).toBool() &&
            std::find(made.begin(), made.end(), index.row()) == made.end())
            made.push_back(index.row());
    });
    // The handler is connected after the first round of thumbnails is done, so the list holds the
    // order of this second round alone.
    dialog->refresh();
    ASSERT_TRUE(AwaitPreviews(*dialog));
    ASSERT_TRUE(AwaitThumbnails(*dialog));
    // The selected preset's effect is the one drawn last, so its rows 0, 2 and 4 come first and
    // the other effect follows. Plain row order would switch effects between each pair of
    // thumbnails.
    EXPECT_EQ((std::vector<int> { 0, 2, 4, 1, 3 }), made);
    EXPECT_EQ(30, dialog->frames.size());
}

TEST(BrowserPreviews, WithNoStateKeptThePreviewAndTheListShareTheHeight)
{
    BrowserLibrary library;
    library.AddPreset("Wipes", "01 A.qivt");
    auto dialog = library.Open("TW");
    const int preview = dialog->ui->graphicsView->height(), list = dialog->ui->listView->height();
    EXPECT_GT(preview, 100);
    // The tolerance of 20 pixels leaves room for layout details; an exact match would tie the test
    // to the widget style.
    EXPECT_LE(std::abs(preview - list), 20) << preview << " " << list;
}

// The wide picture tests the limit on a side's length and the flat one the limit on pixels for
// each byte of file. The small ramp shows that an ordinary map still passes.
TEST(BrowserPreviews, GradientMapsBeyondTheLargestFrameOrOutOfProportionShowNothing)
{
    BrowserLibrary library;
    struct Case {
        const char* name;
        QImage picture;
    } cases[] = {
        { "ramp.png", QImage(64, 48, QImage::Format_Grayscale8) },
        { "wide.png", QImage(8193, 2, QImage::Format_Grayscale8) },
        { "flat.png", QImage(4096, 4096, QImage::Format_Mono) },
    };
    for (Case& c : cases) {
        // QImage leaves its pixels uninitialised. A uniform fill also makes the pictures compress
        // well, which the flat case depends on.
        c.picture.fill(0);
        const QString path = library.lib + "/" + c.name;
        ASSERT_TRUE(c.picture.save(path, "PNG"));
        // A gradient map preset is no effect block but the path of a picture followed by a NUL.
        WriteWholeFile(Utf8(library.AddPreset("Maps", QString(c.name) + ".qivs")), Utf8(path) + '\0');
    }
    // The flat picture is a few kilobytes declaring 16 million pixels.
    ASSERT_LT(QFileInfo(library.lib + "/flat.png").size(), 4096 * 4096 / kFxImageMaxPixelsPerByte);

    auto dialog = library.Open("S");
    dialog->update_listView_dir(library.lib + "/Maps");
    AwaitThumbnails(*dialog); // the thumbnails in view are made after the listing
    ASSERT_EQ(3, dialog->list_model->rowCount());
    for (int row = 0; row < 3; ++row) {
        const QString preset = dialog->list_model->item(row)->data(Qt::AccessibleDescriptionRole).toString();
        const bool shown = preset.endsWith("ramp.png.qivs"); // the only picture in proportion
        SCOPED_TRACE(preset.toStdString());
        EXPECT_EQ(!shown, dialog->list_model->item(row)->data(cannot_show_role).toBool());
        // A refused picture also loses the placeholder, so in the list it differs from one whose
        // thumbnail is still to come.
        EXPECT_NE(dialog->placeholder_icon().cacheKey(), dialog->list_model->item(row)->icon().cacheKey());
        EXPECT_EQ(shown, !dialog->update_icon(preset).isNull());
        // The return value is the number of frames made, with 0 for a map that cannot be shown.
        EXPECT_EQ(shown ? 30 : 0, dialog->update_animation(preset));
    }
}

TEST(BrowserPreviews, GradientMapAnimationSweepsTheMapFromBlackToWhite)
{
    BrowserLibrary library;
    QImage map(64, 48, QImage::Format_Grayscale8);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            map.scanLine(y)[x] = static_cast<uchar>(x * 4);
    // The upper-case extension is deliberate: the map must be recognised whatever the case of its
    // suffix.
    const QString mapPath = library.lib + "/ramp.PNG";
    ASSERT_TRUE(map.save(mapPath, "PNG"));
    const QString preset = library.AddPreset("Maps", "01 Ramp.qivs");
    WriteWholeFile(Utf8(preset), Utf8(mapPath) + '\0');
    // A generated-gradient file too short to hold its block gives an empty icon, nothing else.
    const QString shortTrg = library.lib + "/short.trg";
    WriteWholeFile(Utf8(shortTrg), std::string(64, 'x'));
    WriteWholeFile(Utf8(library.AddPreset("Maps", "02 Short.qivs")), Utf8(shortTrg) + '\0');

    // A preset naming a pipe gives an empty icon at once instead of waiting on it.
    const QString pipe = library.lib + "/pipe.png";
    // Opening a pipe for reading blocks until a writer appears, and none ever does here, so a
    // dialog that tried it would hang the test.
    ASSERT_EQ(0, mkfifo(QFile::encodeName(pipe).constData(), 0600));
    WriteWholeFile(Utf8(library.AddPreset("Maps", "03 Pipe.qivs")), Utf8(pipe) + '\0');

    auto dialog = library.Open("S");
    dialog->update_listView_dir(library.lib + "/Maps");
    AwaitThumbnails(*dialog);
    ASSERT_EQ(3, dialog->list_model->rowCount());
    const qint64 placeholder = dialog->placeholder_icon().cacheKey();
    EXPECT_NE(placeholder, dialog->list_model->item(0)->icon().cacheKey());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(row != 0, dialog->list_model->item(row)->data(cannot_show_role).toBool()) << row;
    EXPECT_EQ(0, dialog->update_animation(dialog->list_model->item(1)->data(Qt::AccessibleDescriptionRole).toString()));

    ASSERT_EQ(30, dialog->update_animation(preset));
    // Fast scaling repeats source pixels instead of blending them, so every source pixel covers a
    // 10 by 10 square and the expected values stay exact.
    const QImage scaled = map.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The offset is added to the map's grey and clamped. At x = 320 the map holds column 32, grey
    // 128: frame 0 gives 128 - 255, clamped to 0; frame 14 gives 129; frame 29 gives 403, clamped
    // to 255. The map's greys end at 63 * 4 = 252, so the first frame is black and the last white
    // everywhere.
    for (const auto& [frame, offset] : { std::pair { 0, -255 }, std::pair { 14, 1 }, std::pair { 29, 275 } }) {
        const QImage shown = dialog->frames[frame].toImage().convertToFormat(QImage::Format_ARGB32);
        for (int x : { 0, 100, 320, 639 }) {
            const int expected = std::clamp(scaled.constScanLine(10)[x] + offset, 0, 255);
            EXPECT_EQ(expected, qRed(shown.pixel(x, 10))) << "frame " << frame << " x " << x;
        }
    }
}

TEST(BrowserPreviews, PresetsWithoutAThumbnailKeepTheGridsCellSize)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    for (const char* name : { "01 A", "02 B", "04 D" })
        WriteWholeFile(Utf8(library.AddPreset("Wipes", QString(name) + ".qivt")),
                       PresetFile(Description({ { "Softness", "0.900" } }), false));
    // Last in name order: an empty preset, which gives no thumbnail.
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "05 Empty.qivt")), "");
    auto dialog = library.Open("TW");
    // Another icon size has the thumbnails made again, so the cells are measured after a change of
    // size and not just as first laid out.
    dialog->ui->comboBox->setCurrentIndex(1);
    AwaitThumbnails(*dialog);
    Settle(); // the list lays out its cells again for the new pictures
    ASSERT_EQ(4, dialog->list_model->rowCount());
    EXPECT_TRUE(dialog->list_model->item(3)->data(cannot_show_role).toBool());
    const QSize icon = dialog->ui->listView->iconSize();
    // The first preset has a picture, so its cell is the measure for the others, including the one
    // for the empty preset in row 3.
    const QSize first = dialog->ui->listView->visualRect(dialog->list_model->index(0, 0)).size();
    for (int row = 0; row < 4; ++row) {
        const QSize cell = dialog->ui->listView->visualRect(dialog->list_model->index(row, 0)).size();
        EXPECT_EQ(first, cell) << row;
        EXPECT_GE(cell.width(), icon.width()) << row;
        EXPECT_GT(cell.height(), icon.height()) << row; // the name below the picture
    }
}

TEST(BrowserPreviews, APresetThatCannotBeShownSaysSoInsteadOfKeepingTheLastFrame)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "01 A.qivt")), PresetFile(Description({ { "Softness", "0.9" } }), false));
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "02 Broken.qivt")), "");
    auto dialog = library.Open("TW");
    ASSERT_EQ(30, dialog->frames.size());
    // Moving the timeline puts a frame on screen. Without it the check for an empty picture
    // further down would not show that an old frame had been cleared.
    dialog->timeline_framechanged(3);
    EXPECT_FALSE(dialog->pixmap_item->pixmap().isNull());
    EXPECT_FALSE(dialog->preview_message->isVisible());

    dialog->ui->listView->setCurrentIndex(dialog->list_model->index(1, 0));
    AwaitPreviews(*dialog);
    EXPECT_TRUE(dialog->pixmap_item->pixmap().isNull());
    EXPECT_TRUE(dialog->preview_message->isVisible());
    EXPECT_EQ("cannot show this preset", Utf8(dialog->preview_message->text()));

    // Going back to a good preset must also take the message away; otherwise it would lie over the
    // new animation.
    dialog->ui->listView->setCurrentIndex(dialog->list_model->index(0, 0));
    AwaitPreviews(*dialog);
    EXPECT_FALSE(dialog->preview_message->isVisible());
}

// Both the effect modes and the gradient map mode are tried, since they read a preset's file in
// different ways.
TEST(BrowserPreviews, ALinkToAPipeIsListedAsUnusableAndNeverOpened)
{
    for (const char* mode : { "TW", "S" }) {
        BrowserLibrary library;
        const QString extension = mode[0] == 'S' ? ".qivs" : ".qivt";
        const QString good = library.AddPreset("Wipes", "01 A" + extension);
        const QString pipe = library.lib + "/pipe";
        ASSERT_EQ(0, mkfifo(QFile::encodeName(pipe).constData(), 0600));
        // The link carries a proper preset extension, so its name alone does not keep it out of
        // the list; what it points to has to be examined.
        const QString link = library.lib + "/Wipes/02 Pipe" + extension;
        ASSERT_EQ(0, symlink(QFile::encodeName(pipe).constData(), QFile::encodeName(link).constData()));

        auto dialog = library.Open(mode);
        dialog->update_listView_dir(library.lib + "/Wipes");
        ASSERT_EQ(2, dialog->list_model->rowCount()) << mode;
        const QStandardItem* item = dialog->list_model->item(1);
        EXPECT_EQ("Pipe [Unusable]", Utf8(item->text()));
        // Without item flags the row can be neither selected nor activated, so the good preset in
        // row 0 remains the current one.
        EXPECT_EQ(Qt::NoItemFlags, item->flags());
        EXPECT_EQ(dialog->placeholder_icon().cacheKey(), item->icon().cacheKey());
        EXPECT_EQ(good, dialog->current_item);
        // Asked directly, the previews give nothing at once instead of waiting on the pipe.
        EXPECT_TRUE(dialog->update_icon(link).isNull());
        EXPECT_EQ(0, dialog->update_animation(link));
        // Emitting the signal directly bypasses the item's flags, so the handler itself has to
        // refuse the row and write no result.
        emit dialog->ui->listView->doubleClicked(dialog->list_model->index(1, 0));
        EXPECT_FALSE(QFileInfo::exists(BrowserLibrary::ResultPath())) << mode;
    }
}

// Opening the dialog is enough to remove an old result, and this holds for all three modes tried.
// Otherwise a dialog closed without a choice would leave the previous choice to be read as the new
// one.
TEST(BrowserPreviews, GradientMapModeRemovesAStaleResult)
{
    for (const char* mode : { "S", "TW", "F" }) {
        BrowserLibrary library;
        library.AddPreset("Maps", "01 A.qivs");
        ASSERT_TRUE(WriteWholeFile(Utf8(BrowserLibrary::ResultPath()), std::string("/old/choice") + '\0'));
        library.Open(mode);
        EXPECT_FALSE(QFileInfo::exists(BrowserLibrary::ResultPath())) << mode;
    }
}

TEST(BrowserPreviews, AFolderOfManyPresetsRendersOnlyTheThumbnailsInViewAtTheSizeShown)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    const std::string preset = PresetFile(Description({ { "Softness", "0.900" } }), false);
    const int count = 300;
    // Four digits with leading zeros make name order equal to number order, so row i is preset i.
    for (int i = 0; i < count; ++i)
        WriteWholeFile(Utf8(library.AddPreset("Many", QString("P%1.qivt").arg(i, 4, 10, QChar('0')))), preset);
    auto dialog = library.Open("TW");
    dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library.lib + "/Many"));
    ASSERT_EQ(count, dialog->list_model->rowCount());
    QListView& list = *dialog->ui->listView;
    // A row counts as rendered once its pending mark is gone. That mark, and not the icon, tells a
    // waiting thumbnail from a finished one.
    auto rendered = [&dialog](int row) {
        return !dialog->list_model->item(row)->data(thumbnail_pending_role).toBool();
    };
    // A row partly inside the viewport is in view as well, since the rectangles need only
    // intersect.
    auto inView = [&list, &dialog](int row) {
        return list.visualRect(dialog->list_model->index(row, 0)).intersects(list.viewport()->rect());
    };
    auto fillView = [&dialog] { AwaitThumbnails(*dialog); };
    fillView();
    int made = 0;
    for (int row = 0; row < count; ++row) {
        EXPECT_EQ(inView(row), rendered(row)) << row;
        made += rendered(row);
    }
    EXPECT_GT(made, 0);
    // Fewer than 75 of the 300 may be made. The bound is loose because the number in view depends
    // on the window and the style.
    EXPECT_LT(made, count / 4);
    // A thumbnail costs one frame, so the log holds the selected preset's 30 frames and one line
    // for each row made. A row rendered and thrown away would show up here.
    EXPECT_EQ(size_t(30 + made), RenderLog(renderer.log).size()); // the animation and what is in view
    EXPECT_EQ(QList<QSize> { list.iconSize() }, dialog->list_model->item(0)->icon().availableSizes());

    // Scrolled to the end, the last presets get theirs; a new icon size makes the ones in view again.
    list.scrollToBottom();
    fillView();
    EXPECT_TRUE(rendered(count - 1));
    dialog->ui->comboBox->setCurrentIndex(4);
    fillView();
    // Larger cells make the list longer, so the old scroll position may no longer be its end and
    // has to be set again.
    list.scrollToBottom();
    fillView();
    EXPECT_TRUE(rendered(count - 1));
    // The new size puts every row back to pending. Row 0 had its thumbnail at the old size but is
    // out of view now, so it is not made again.
    EXPECT_FALSE(rendered(0));
    EXPECT_EQ(QList<QSize> { QSize(320, 180) }, dialog->list_model->item(count - 1)->icon().availableSizes());
}

TEST(BrowserPreviews, ThePreviewPictureIsFittedWholeIntoItsView)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "01 A.qivt")), PresetFile(Description({ { "Softness", "0.9" } }), false));
    auto dialog = library.Open("TW");
    // The second, smaller window checks that the picture is fitted again on a resize and not just
    // when the dialog opens.
    for (const QSize window : { QSize(1080, 800), QSize(700, 560) }) {
        dialog->resize(window);
        Settle(50);
        dialog->timeline_framechanged(7);
        QGraphicsView& view = *dialog->ui->graphicsView;
        ASSERT_FALSE(dialog->pixmap_item->pixmap().isNull());
        const QRect shown = view.mapFromScene(dialog->pixmap_item->sceneBoundingRect()).boundingRect();
        // One pixel of slack on each side absorbs the rounding when scene coordinates are mapped
        // to whole pixels.
        const QRect area = view.viewport()->rect().adjusted(-1, -1, 1, 1);
        EXPECT_TRUE(area.contains(shown)) << shown.width() << "x" << shown.height();
        // It fills the view on one side (the view keeps a margin of a few pixels).
        EXPECT_TRUE(shown.width() >= area.width() - 8 || shown.height() >= area.height() - 8)
            << shown.width() << "x" << shown.height() << " in " << area.width() << "x" << area.height();
        // A visible scroll bar would mean that part of the scene lies outside the view, even if
        // the picture itself seems to fit.
        EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
        EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    }
}

TEST(BrowserPreviews, TheWindowAnswersWhileAPreviewRendersAndABigFolderFills)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "01 A.qivt")), PresetFile(Description({ { "Softness", "0.9" } }), false));
    for (int i = 1; i <= 400; ++i)
        WriteWholeFile(Utf8(library.AddPreset("Many", QString("P%1.qivt").arg(i, 4, 10, QChar('0')))), HeldPreset());
    auto dialog = library.Open("TW");
    dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library.lib + "/Wipes"));
    ASSERT_TRUE(AwaitPreviews(*dialog));
    // Taken after the first preset's previews are complete, so that the growth measured at the end
    // belongs to the two cases alone.
    const size_t before = RenderLog(renderer.log).size();
    // The folder is listed a slice of the least size at a time.
    dialog->listing_slice_ms = 0;
    const struct {
        const char* work;
        bool lists;
        std::function<void()> start;
    } cases[] = {
        { "the listing and the selected preset's animation", true,
          [&] { dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library.lib + "/Many")); } },
        // A new icon size has the thumbnails in view made again.
        { "the thumbnails of a big folder", false, [&] { dialog->ui->comboBox->setCurrentIndex(3); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        // A new gate for each round, in place before the work starts. It is destroyed at the end
        // of the round, which clears the ".entered" file for the next one.
        HeldRenders held;
        c.start();
        if (c.lists) {
            // An event posted once the listing began is handled while it goes on, with part of
            // the folder listed.
            ASSERT_TRUE(dialog->listing());
            // -1 stands for both a timer that never fired and a listing already over when it did,
            // so either fails the first check below.
            int listedThen = -1;
            QTimer::singleShot(0, [&] { listedThen = dialog->listing() ? dialog->ui->progressBar->value() : -1; });
            ASSERT_TRUE(SettleUntil([&] { return !dialog->listing(); }));
            // A value strictly between 0 and 400 proves that the timer's event was handled in the
            // middle of the listing, neither before its first slice nor after its last.
            EXPECT_GT(listedThen, 0);
            EXPECT_LT(listedThen, 400);
            EXPECT_EQ(400, dialog->list_model->rowCount());
        }
        ASSERT_TRUE(SettleUntil([&held] { return held.Holding(); }))
            << Utf8(dialog->current_item);
        // The window's thread handles its events while the renderer is held: nothing it waited
        // for has come back (a frame is logged only once it is let go).
        EXPECT_TRUE(WindowAnswers());
        // Both checks together show that the window answered during the render: work is still
        // outstanding and the library is still inside a held frame.
        EXPECT_TRUE(dialog->previews_busy());
        EXPECT_TRUE(held.Holding());
        // The gate has to open before the waits below, because the held frame cannot come back
        // while it is closed.
        held.Release();
        EXPECT_TRUE(AwaitPreviews(*dialog));
        EXPECT_TRUE(AwaitThumbnails(*dialog));
    }
    // The big folder's selected preset adds 30 frames and its thumbnails add more, so the log must
    // have grown by over 30 lines.
    EXPECT_GT(RenderLog(renderer.log).size(), before + 30);
    EXPECT_EQ(30, dialog->frames.size());
}

// File names are bytes on this platform. The dialog may show them as decoded text, but it must
// open and return the bytes themselves, or one preset could be taken for another.
TEST(BrowserPreviews, NamesThatAreNotUtf8AreListedPreviewedAndHandedBackByteForByte)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    ASSERT_TRUE(QDir().mkpath(library.lib + "/Wipes"));
    // Two names that decode to the same text; the second preset is one the renderer refuses.
    const std::string folder = Utf8(library.lib) + "/Wipes/";
    const std::string files[] = { folder + "01 Caf\xff.qivt", folder + "02 Caf\xff.qivt" };
    // The bytes 0xFE and 0xFF are both invalid in UTF-8 and decode to the same replacement
    // character, so this name and the second of the files above look identical as text.
    const std::string refused = folder + "02 Caf\xfe.qivt";
    ASSERT_TRUE(WriteWholeFile(files[0], PresetFile(Description({ { "Softness", "0.9" } }), false)));
    ASSERT_TRUE(WriteWholeFile(refused, PresetFile(Description({ { "standin-refuse", "1" } }), false)));
    ASSERT_TRUE(WriteWholeFile(files[1], PresetFile(Description({ { "Softness", "0.5" } }), false)));
    auto dialog = library.Open("TW");
    ASSERT_TRUE(AwaitThumbnails(*dialog));
    ASSERT_EQ(3, dialog->list_model->rowCount());
    EXPECT_EQ(30, dialog->frames.size());
    // The two names that look alike are ordered by their bytes, 0xFE before 0xFF, so the refused
    // preset stands in row 1.
    const std::string listed[] = { files[0], refused, files[1] };
    for (int row = 0; row < 3; ++row) {
        const QStandardItem* item = dialog->list_model->item(row);
        SCOPED_TRACE(row);
        EXPECT_TRUE(item->text().contains(QChar::ReplacementCharacter)) << Utf8(item->text());
        EXPECT_EQ(listed[row], item->data(file_path_role).toByteArray().toStdString());
        EXPECT_FALSE(item->data(thumbnail_pending_role).toBool());
        // The mark on row 1 alone shows that each row was rendered from its own file. Opening by
        // decoded text could not tell rows 1 and 2 apart.
        EXPECT_EQ(row == 1, item->data(cannot_show_role).toBool());
    }
    dialog->ui->listView->setCurrentIndex(dialog->list_model->index(2, 0));
    ASSERT_TRUE(AwaitPreviews(*dialog));
    EXPECT_EQ(30, dialog->frames.size());
    dialog->ui->pushButton->click();
    // The result is the chosen path's exact bytes followed by one NUL.
    EXPECT_EQ(files[1] + std::string(1, '\0'), ReadWholeFile(Utf8(BrowserLibrary::ResultPath())));
    // A double click also hands back a preset that cannot be shown: the failed preview does not
    // bar it from being chosen.
    emit dialog->ui->listView->doubleClicked(dialog->list_model->index(1, 0));
    EXPECT_EQ(refused + std::string(1, '\0'), ReadWholeFile(Utf8(BrowserLibrary::ResultPath())));
}

TEST(BrowserPreviews, APreviewThatOverrunsItsTimeCannotBeShownAndANewRendererTakesOver)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "01 Good.qivt")), PresetFile(Description({ { "Softness", "0.9" } }), false));
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "02 Heavy.qivt")), HeldPreset());
    auto dialog = library.Open("TW");
    ASSERT_TRUE(AwaitThumbnails(*dialog));
    ASSERT_EQ(30, dialog->frames.size());
    // Far below the program's own limit, so that the test need not wait it out.
    const int ownLimit = dialog->preview_limit_ms;
    dialog->preview_limit_ms = 400;

    // Created after the first thumbnails are done, so the heavy preset's own thumbnail was drawn
    // unhindered and only its animation is held.
    HeldRenders held;
    dialog->ui->listView->setCurrentIndex(dialog->list_model->index(1, 0));
    // The message appears when the limit passes, with the gate still closed. The dialog gives up
    // by its own clock and not because the renderer returned.
    ASSERT_TRUE(SettleUntil([&] { return dialog->preview_message->isVisible(); }));
    EXPECT_TRUE(held.Holding());
    EXPECT_EQ("cannot show this preset", Utf8(dialog->preview_message->text()));
    EXPECT_TRUE(dialog->frames.isEmpty());
    EXPECT_TRUE(dialog->pixmap_item->pixmap().isNull());
    // A thread inside the render library cannot be stopped from outside, so it is left behind and
    // counted until it returns.
    EXPECT_EQ(1, PreviewThread::StillRunning());
    // The renderer that takes over keeps the program's own limit: a loaded machine's frames of the
    // good preset must not count as an overrun.
    dialog->preview_limit_ms = ownLimit;

    // The render library draws on one thread at a time: the new renderer takes the other preset
    // once the given-up one lets go, and the window answers meanwhile.
    dialog->ui->listView->setCurrentIndex(dialog->list_model->index(0, 0));
    // Gives the new renderer time to start wrongly. After these 200 ms the gate must still be
    // closed and the good preset's clock not yet running.
    Settle(200);
    EXPECT_TRUE(held.Holding());
    // Its time has not started while it waits: the wait is no part of the good preset's time.
    EXPECT_FALSE(dialog->preview_time_running());
    held.Release();
    ASSERT_TRUE(AwaitPreviews(*dialog));
    EXPECT_EQ(30, dialog->frames.size());
    EXPECT_FALSE(dialog->preview_message->isVisible());
    // Its thumbnail, made again at another size, says so without trying it again.
    dialog->ui->comboBox->setCurrentIndex(2);
    ASSERT_TRUE(AwaitThumbnails(*dialog));
    EXPECT_TRUE(dialog->list_model->item(1)->data(cannot_show_role).toBool());
    EXPECT_FALSE(dialog->list_model->item(0)->data(cannot_show_role).toBool());

    dialog.reset();
    // Both threads must end: the abandoned one, now released, and the one that took over, once the
    // dialog is gone.
    EXPECT_TRUE(SettleUntil([] { return PreviewThread::StillRunning() == 0; }));
}

TEST(BrowserPreviews, ClosingWhileAPreviewRendersDoesNotWaitForTheRenderer)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "01 Good.qivt")), PresetFile(Description({ { "Softness", "0.9" } }), false));
    for (int i = 1; i <= 40; ++i)
        WriteWholeFile(Utf8(library.AddPreset("Heavy", QString("%1 Heavy.qivt").arg(i, 2, 10, QChar('0')))), HeldPreset());
    auto dialog = library.Open("TW");
    HeldRenders held;
    dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library.lib + "/Heavy"));
    ASSERT_TRUE(SettleUntil([&held] { return held.Holding(); }));
    // Frames are logged once let go, so an unchanged count after closing shows that no frame was
    // finished in the meantime.
    const size_t logged = RenderLog(renderer.log).size();
    dialog->close();
    // Destroying the dialog must not join the render thread, which cannot finish while the gate is
    // closed; a join here would hang.
    dialog.reset();
    // Closed and gone while the thumbnail's frame is still held.
    EXPECT_TRUE(held.Holding());
    EXPECT_EQ(logged, RenderLog(renderer.log).size());
    EXPECT_EQ(1, PreviewThread::StillRunning());
    // The thread outlives its dialog, so the gate has to open before the wait for the count to
    // reach 0.
    held.Release();
    EXPECT_TRUE(SettleUntil([] { return PreviewThread::StillRunning() == 0; }));
}

TEST(BrowserPreviews, ADamagedPresetSaysItCannotBeShownInItsThumbnailAndPreview)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    const std::string good = PresetFile(Description({ { "Softness", "0.9" } }), false);
    // The first case keeps the 32-byte signature and 8 bytes of the block, the second is a whole
    // file that the renderer turns down, and the third has no bytes at all.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "02 Truncated.qivt", good.substr(0, 40) },
        { "03 Refused.qivt", PresetFile(Description({ { "standin-refuse", "1" } }), false) },
        { "04 Empty.qivt", "" },
    };
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "01 Good.qivt")), good);
    for (const auto& c : cases)
        WriteWholeFile(Utf8(library.AddPreset("Wipes", c.name)), c.bytes);
    auto dialog = library.Open("TW");
    ASSERT_TRUE(AwaitThumbnails(*dialog));
    ASSERT_EQ(4, dialog->list_model->rowCount());
    EXPECT_FALSE(dialog->list_model->item(0)->data(cannot_show_role).toBool());
    // Row 0 is the good preset, so row r belongs to cases[r - 1]. The numbers at the start of the
    // names keep the list in that order.
    for (int row = 1; row < 4; ++row) {
        SCOPED_TRACE(cases[row - 1].name);
        EXPECT_TRUE(dialog->list_model->item(row)->data(cannot_show_role).toBool());
        EXPECT_NE(dialog->placeholder_icon().cacheKey(), dialog->list_model->item(row)->icon().cacheKey());
        // Each damaged preset is also selected, because the thumbnail and the large preview report
        // failure separately.
        dialog->ui->listView->setCurrentIndex(dialog->list_model->index(row, 0));
        ASSERT_TRUE(AwaitPreviews(*dialog));
        EXPECT_TRUE(dialog->preview_message->isVisible());
        EXPECT_TRUE(dialog->frames.isEmpty());
    }
}

namespace {

// Counts the paint events an object receives.
struct PaintCounter : QObject {
    int painted = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for a paint event and 0 for any other. Returning false lets the
        // event go on to its receiver, so counting does not alter what is painted.
        painted += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

TEST(BrowserPreviews, TheWindowPaintsAtOnceWhileItsFirstPreviewRenders)
{
    BrowserLibrary library;
    StandInRenderer renderer;
    WriteWholeFile(Utf8(library.AddPreset("Wipes", "01 Heavy.qivt")), HeldPreset());
    // The gate is closed before Open, so even the first preset's first frame is held.
    HeldRenders held;
    PaintCounter counter;
    // A filter on the application sees the events of all objects in its thread, so no window has
    // to exist yet and the very first paint is counted.
    QApplication::instance()->installEventFilter(&counter);
    // Open has to come back without waiting for previews here, since with the gate closed they
    // cannot finish.
    auto dialog = library.Open("TW", false, false);
    ASSERT_TRUE(SettleUntil([&] { return held.Holding() && counter.painted > 0; }));
    QApplication::instance()->removeEventFilter(&counter);
    // Painted, with its list, while the first preset's first frame is still being made.
    EXPECT_EQ(1, dialog->list_model->rowCount());
    EXPECT_TRUE(dialog->previews_busy());
    // Painting came first: the log has no line, so no frame had been completed when the window was
    // drawn.
    EXPECT_TRUE(RenderLog(renderer.log).empty());
    held.Release();
    EXPECT_TRUE(AwaitPreviews(*dialog));
    EXPECT_EQ(30, dialog->frames.size());
}
