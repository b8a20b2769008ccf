/*
 * Turns the frames an effect is working on into two small bitmap files of equal size.
 * UpdatePreviewP borrows the input layer, and for some effect types a second layer, from the host,
 * brings the second to the first one's size and format, and passes both to GetPreview. GetPreviewF
 * derives the reduction steps from the first frame alone, then has Decimate fill one pixel buffer
 * twice, writing a file after each pass. Layers and the temporary world go back to the host before
 * UpdatePreviewP returns its result.
 */
#include "plugin/helpers/FxPreview.h"

#include "foundation/FxExchangeFile.h"
#include "plugin/helpers/FxDllUI.h"
#include "plugin/FxLocations.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/commands/FxShell.h"
#include "plugin/commands/FxSuiteHandler.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Low byte first, as BMP fields are stored. The string must already reach past the field, since
// indexing does not grow it.
void PutWord16(std::string& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

void PutWord32(std::string& bytes, size_t at, uint32_t value)
{
    PutWord16(bytes, at, value & 0xffff);
    PutWord16(bytes, at + 2, value >> 16);
}

int Magnitude(int32_t pitch) { return pitch < 0 ? -pitch : pitch; }

// The pixel size of a frame: the Premiere tag in `reserved` decides when the rows hold pixels
// of that size, else the caller's size.
int PixelSize(const PF_EffectWorld& frame, int callerSize, bool second)
{
    // Held in 64 bits so that the products with the width below cannot overflow an int.
    const int64_t pitch = Magnitude(frame.rowbytes);
    if (frame.reserved == PrPixelFormat_BGRA_4444_32f && (pitch >= 16LL * frame.width || (second && callerSize == 16)))
        return 16;
    if (frame.reserved == PrPixelFormat_BGRA_4444_16u && pitch >= 8LL * frame.width)
        return 8;
    return callerSize;
}

// A 16-bit channel as 8 bits: After Effects' 0..32768 scaled, Premiere's full 16 bits by their
// high byte.
uint8_t Channel16(uint16_t value, bool fullRange)
{
    // 511 / 65536 is just under 255 / 32704, so 32768 gives 255 and 16384 gives 127. A full-range
    // 65535 would not fit that scale and takes its high byte, 255.
    return fullRange ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>((static_cast<uint32_t>(value) * 511) >> 16);
}

uint8_t ChannelFloat(float value)
{
    // Written as a negated comparison so that NaN, which fails any comparison, also becomes 0
    // instead of reaching the cast.
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint8_t>(value * 255.0f);
}

// Samples the frame into the W x H output, bottom row first.
void Decimate(const PF_EffectWorld& frame, int pixelSize, int columnStep, int rowStep, int outWidth, int outHeight,
    bool swap, uint8_t* out)
{
    const auto* base = static_cast<const uint8_t*>(frame.data);
    const bool fullRange = frame.reserved == PrPixelFormat_BGRA_4444_16u;
    for (int i = 0; i < outHeight; ++i) {
        // Output row 0 is the last source row, as a positive BMP height demands. With 1080 rows
        // and a step of 3 the rows read are 1079, 1076 and so on down to 2, so the index stays
        // inside the frame.
        const int64_t row = static_cast<int64_t>(frame.height) - 1 - static_cast<int64_t>(rowStep) * i;
        const uint8_t* source = base + row * frame.rowbytes;
        uint8_t* target = out + static_cast<size_t>(i) * outWidth * 4;
        for (int j = 0; j < outWidth; ++j) {
            const int64_t column = static_cast<int64_t>(j) * columnStep;
            uint8_t pixel[4];
            if (pixelSize == 16) {
                float channels[4];
                // Copied out instead of read through a cast pointer, so the row data needs no
                // particular alignment.
                std::memcpy(channels, source + column * 16, sizeof channels);
                for (int c = 0; c < 4; ++c)
                    pixel[c] = ChannelFloat(channels[c]);
            } else if (pixelSize == 8) {
                uint16_t channels[4];
                std::memcpy(channels, source + column * 8, sizeof channels);
                for (int c = 0; c < 4; ++c)
                    pixel[c] = Channel16(channels[c], fullRange);
            } else {
                std::memcpy(pixel, source + column * 4, 4);
            }
            // Reversal turns alpha, red, green, blue into blue, green, red, alpha. It follows the
            // reduction to 8 bits, so one swap serves all three depths.
            if (swap) {
                target[0] = pixel[3];
                target[1] = pixel[2];
                target[2] = pixel[1];
                target[3] = pixel[0];
            } else {
                std::memcpy(target, pixel, 4);
            }
            target += 4;
        }
    }
}

void WritePreview(const CFxString& folder, const char* name, const std::string& header, const uint8_t* pixels,
    size_t size)
{
    // Header and pixels are joined first so that the file is replaced in a single call.
    std::string file = header;
    file.append(reinterpret_cast<const char*>(pixels), size);
    FxReplaceFile(folder + "/" + name, file.data(), file.size(), FX_EXCHANGE_FILE_MODE);
}

bool HasPixels(const PF_EffectWorld* world) { return world && world->data; }

} // namespace

std::string FxPreviewHeader(int width, int height)
{
    // Zero filling supplies the fields not set below. A width of 640 is stored at offset 18 as the
    // bytes 128, 2, 0, 0.
    std::string header(FX_BMP_HEADER_SIZE, '\0');
    header[0] = 'B';
    header[1] = 'M';
    PutWord32(header, 10, FX_BMP_HEADER_SIZE);
    PutWord32(header, 14, 40);
    PutWord32(header, 18, static_cast<uint32_t>(width) & 0xffff);
    PutWord32(header, 22, static_cast<uint32_t>(height) & 0xffff);
    PutWord16(header, 26, 1);
    PutWord16(header, 28, 32);
    return header;
}

int GetPreview(int targetWidth, int bytesPerPixel, const PF_EffectWorld* first, const PF_EffectWorld* second,
    int swap)
{
    if (!HasPixels(first))
        return 0;
    return GetPreviewF(targetWidth, bytesPerPixel, first, second, swap);
}

int GetPreviewF(int targetWidth, int bytesPerPixel, const PF_EffectWorld* first, const PF_EffectWorld* second,
    int swap)
{
    if (!HasPixels(first))
        return 0;
    // Where the browser reads them, whatever an install override says of the shared folder.
    const CFxString folder = FxUserExchangeFolder().c_str();
    if (folder.IsEmpty())
        return 0;
    const int width = first->width;
    const int height = first->height;
    // A row shorter than its pixels would let Decimate read past the row's end.
    if (width < 1 || height < 1 || Magnitude(first->rowbytes) < static_cast<int64_t>(bytesPerPixel) * width)
        return 0;
    // Both files share one header and one pair of steps, so a second frame of another size is
    // treated as absent.
    const bool useSecond = HasPixels(second) && second->width == width && second->height == height;
    // Wide frames are sampled twice as coarsely across as down, so their preview is squeezed to
    // half width. 2048 x 858 has a ratio of 2.39: the limit becomes 1918, the step 2, and the
    // result 512 x 429.
    const int aspect = static_cast<float>(width) / static_cast<float>(height) >= 2.34f ? 2 : 1;
    const int limit = targetWidth * aspect;
    int step = 1;
    if (width >= limit) {
        // Step 1 is already ruled out here. For 1920 x 1080 and a target of 959, step 2 leaves
        // 960, still too wide, so step 3 gives 640 x 360.
        step = 2;
        while (width / step >= limit)
            ++step;
    }
    const int outWidth = width / (aspect * step);
    const int outHeight = height / step;
    // A very flat frame can lose its whole height: 4000 x 2 gets step 3, and 2 / 3 is 0.
    if (outWidth < 1 || outHeight < 1)
        return 0;
    const size_t size = static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * 4;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]);
    if (!pixels)
        return 0;
    const std::string header = FxPreviewHeader(outWidth, outHeight);
    Decimate(*first, PixelSize(*first, bytesPerPixel, false), aspect * step, step, outWidth, outHeight, swap != 0,
        pixels.get());
    // Must be written before the buffer is reused for the second frame.
    WritePreview(folder, "hp1.bmp", header, pixels.get(), size);
    if (useSecond) {
        if (Magnitude(second->rowbytes) < static_cast<int64_t>(bytesPerPixel) * width)
            return 0;
        Decimate(*second, PixelSize(*second, bytesPerPixel, true), aspect * step, step, outWidth, outHeight,
            swap != 0, pixels.get());
    } else {
        // Without a second frame the other file is still replaced, with zero pixels, so no picture
        // from an earlier capture stays in it.
        std::memset(pixels.get(), 0, size);
    }
    WritePreview(folder, "hp2.bmp", header, pixels.get(), size);
    return 1;
}

int UpdatePreview(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[])
{
    return UpdatePreviewP(in_data, out_data);
}

PF_Err UpdatePreviewP(PF_InData* in_data, PF_OutData* out_data)
{
    uint32_t effectType = 0;
    {
        // The scope releases the global data before the host is called; only the effect type is
        // kept.
        FxGlobalLock global(in_data);
        if (!global)
            return PF_Err_NONE;
        effectType = global->fxtype;
    }
    int32_t moment = in_data->current_time < 0 ? 0 : in_data->current_time;
    // A time past the end falls back to the middle: 400 of 300 becomes 150.
    if (moment > in_data->total_time)
        moment = in_data->total_time / 2;
    FxSuiteHandler suites(in_data, out_data);
    const auto* worlds = suites.TryAcquire<PF_WorldSuite2>(kPFWorldSuite, kPFWorldSuiteVersion2);
    // Tested before any checkout, so this return leaves no layer to give back.
    if (!worlds || !in_data->inter.checkout_param)
        return PF_Err_BAD_CALLBACK_PARAM;

    PF_ParamDef layer1{};
    PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, 0, moment, in_data->time_step,
        in_data->time_scale, &layer1);
    if (err)
        return err;
    PF_ParamDef layer2{};
    bool second = false;
    PF_EffectWorld* first = &layer1.u.layer.world;
    if (first->data) {
        if (effectType == 16 || effectType == 2) {
            // A second layer that cannot be had counts as none.
            second = in_data->inter.checkout_param(in_data->effect_ref, 4, moment, in_data->time_step,
                         in_data->time_scale, &layer2) == PF_Err_NONE;
        }
        PF_EffectWorld* other = second && layer2.u.layer.world.data ? &layer2.u.layer.world : nullptr;
        PF_PixelFormat format = PF_PixelFormat_INVALID;
        if (!err)
            err = worlds->PF_GetPixelFormat(first, &format);
        const int bytes = PF_PixelFormatBytes(format);
        if (!err && bytes == 0)
            err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        PF_EffectWorld scaled{};
        bool madeScaled = false;
        if (!err && other) {
            PF_PixelFormat otherFormat = PF_PixelFormat_INVALID;
            err = worlds->PF_GetPixelFormat(other, &otherFormat);
            // GetPreviewF ignores a second frame of another size and reads both with one pixel
            // size and swap flag, so a differing layer is first copied into a world shaped like
            // the first. The null rectangles stand for the whole worlds.
            if (!err && (other->width != first->width || other->height != first->height || otherFormat != format)) {
                err = worlds->PF_NewWorld(in_data->effect_ref, first->width, first->height, 0, format, &scaled);
                madeScaled = err == PF_Err_NONE;
                if (!err)
                    err = in_data->utils->copy(in_data->effect_ref, other, &scaled, nullptr, nullptr);
                other = &scaled;
            }
        }
        if (!err) {
            // A BMP file holds blue, green, red, alpha: alpha-first frames are turned around,
            // blue-first ones written as they are, in every host.
            const bool swap = PF_PixelFormatIsARGB(format);
            GetPreview(FX_PREVIEW_WIDTH, bytes, first, other, swap ? 1 : 0);
        }
        // Depends on the creation alone, so the world is also released when the copy into it
        // failed.
        if (madeScaled)
            worlds->PF_DisposeWorld(in_data->effect_ref, &scaled);
    }
    // Checked in even if the layer had no pixels or a later step failed. The first error met is
    // the one returned; a check-in error counts only if there was none before.
    if (second) {
        const PF_Err checkin = in_data->inter.checkin_param(in_data->effect_ref, &layer2);
        err = err ? err : checkin;
    }
    const PF_Err checkin = in_data->inter.checkin_param(in_data->effect_ref, &layer1);
    return err ? err : checkin;
}
