#include "tarle/FxImage.h"

#include "foundation/FxFile.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_MAX_DIMENSIONS kFxImageMaxSide
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// PNM headers are read here before the image reader sees them: its header parser overflows a
// signed integer on numbers of more than nine digits, and it takes 16-bit samples for 16-bit but
// neither orders their bytes nor widens their channels correctly (it reads past its own buffer
// doing so). A PNM picture with such a header, with 16-bit samples, or with a header that does
// not end within its first 256 bytes is refused.
bool IsRefusedPnm(FILE* file)
{
    char head[256];
    const size_t size = std::fread(head, 1, sizeof head, file);
    if (size < 2 || head[0] != 'P' || (head[1] != '5' && head[1] != '6'))
        return false;
    size_t at = 2;
    long numbers[3] = {};
    for (long& number : numbers) {
        while (at < size && (std::isspace(static_cast<unsigned char>(head[at])) || head[at] == '#')) {
            if (head[at] == '#')
                while (at < size && head[at] != '\n' && head[at] != '\r')
                    ++at;
            else
                ++at;
        }
        int digits = 0;
        while (at < size && std::isdigit(static_cast<unsigned char>(head[at]))) {
            if (++digits > 9)
                return true;
            number = number * 10 + (head[at++] - '0');
        }
        if (digits == 0)
            return true;
    }
    return numbers[2] > 255;
}

// A PNG whose first data chunk is empty makes the image reader copy zero bytes to a buffer it
// has not allocated yet (a null pointer handed to memcpy). No encoder writes such a file; it is
// refused. The chunks before the first data chunk are walked by their lengths.
bool IsRefusedPng(FILE* file)
{
    unsigned char head[8];
    if (std::fread(head, 1, sizeof head, file) != sizeof head || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    unsigned char chunk[8];
    while (std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
        const uint32_t length = uint32_t{chunk[0]} << 24 | uint32_t{chunk[1]} << 16 | uint32_t{chunk[2]} << 8 | chunk[3];
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0)
            return length == 0;
        // The chunk's data and its check sum.
        if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0)
            return false;
    }
    return false;
}

// A JPEG Huffman table (a DHT segment) whose code counts add up to more than 256 makes the
// image reader write past its tables. Every segment is walked by its length, and the coded data
// after each scan header up to the next marker, so each table of the file is checked.
bool IsRefusedJpeg(FILE* in)
{
    if (std::fgetc(in) != 0xFF)
        return false;
    // The start marker, after as many fill bytes as there are: the reader takes that too.
    int byte = std::fgetc(in);
    while (byte == 0xFF)
        byte = std::fgetc(in);
    if (byte != 0xD8)
        return false;
    byte = std::fgetc(in);
    for (;;) {
        // A marker: 0xFF (repeated as fill), then its code.
        while (byte != EOF && byte != 0xFF)
            byte = std::fgetc(in);
        while (byte == 0xFF)
            byte = std::fgetc(in);
        if (byte == EOF || byte == 0xD9)
            return false;
        const int marker = byte;
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            byte = std::fgetc(in);  // stuffed byte, restart or stand-alone marker: no length
            continue;
        }
        const int high = std::fgetc(in);
        const int low = std::fgetc(in);
        if (high == EOF || low == EOF)
            return false;
        long left = (long{high} << 8 | low) - 2;
        if (marker == 0xC4) {
            while (left > 0) {
                // Read as the reader reads it: 17 bytes whatever the length says, and bytes past
                // the end of the file as 0.
                unsigned char table[17] = {};
                const size_t got = std::fread(table, 1, sizeof table, in);
                int symbols = 0;
                for (int i = 1; i < 17; ++i)
                    symbols += table[i];
                if (symbols > 256)
                    return true;
                if (got != sizeof table)
                    return false;
                left -= 17 + symbols;
                if (std::fseek(in, symbols, SEEK_CUR) != 0)
                    return false;
            }
        } else if (left > 0 && std::fseek(in, left, SEEK_CUR) != 0) {
            return false;
        }
        // After a scan header comes coded data up to the next marker; elsewhere the next marker.
        byte = std::fgetc(in);
    }
}

// Files the image reader must not see, whatever their size. The checks read the bytes as a
// stream, each from the start.
bool IsRefused(const std::string& bytes)
{
    if (bytes.empty())
        return true;
    for (bool (*check)(FILE*) : {IsRefusedPnm, IsRefusedPng, IsRefusedJpeg}) {
        std::unique_ptr<FILE, int (*)(FILE*)> stream(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"),
            std::fclose);
        if (!stream || check(stream.get()))
            return true;
    }
    return false;
}

const stbi_uc* Bytes(const std::string& bytes) { return reinterpret_cast<const stbi_uc*>(bytes.data()); }

// The image reader takes a length of type int.
bool Decodable(const std::string& bytes) { return bytes.size() <= kFxImageMaxFileBytes && !IsRefused(bytes); }

}  // namespace

void FxImageDeleter::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
void FxImageDeleter::operator()(uint16_t* pixels) const { stbi_image_free(pixels); }

bool FxReadImageFile(const char* path, std::string& bytes)
{
    // One byte more than the largest file tells one that is too long.
    if (FxReadRegularFile(path, kFxImageMaxFileBytes + 1, bytes) && bytes.size() <= kFxImageMaxFileBytes)
        return true;
    bytes.clear();
    return false;
}

FxImagePixels FxDecodeImageRGBA(const std::string& bytes, int* width, int* height)
{
    *width = *height = 0;
    if (!Decodable(bytes))
        return nullptr;
    int channels = 0;
    FxImagePixels pixels(stbi_load_from_memory(Bytes(bytes), static_cast<int>(bytes.size()), width, height, &channels, 4));
    if (!pixels)
        *width = *height = 0;
    return pixels;
}

FxImagePixels16 FxDecodeImageRGBA16(const std::string& bytes, int* width, int* height)
{
    *width = *height = 0;
    if (!Decodable(bytes) || !stbi_is_16_bit_from_memory(Bytes(bytes), static_cast<int>(bytes.size())))
        return nullptr;
    int channels = 0;
    FxImagePixels16 pixels(
        stbi_load_16_from_memory(Bytes(bytes), static_cast<int>(bytes.size()), width, height, &channels, 4));
    if (!pixels)
        *width = *height = 0;
    return pixels;
}

FxImagePixels FxDecodeImageRGBA(const char* path, int* width, int* height)
{
    std::string bytes;
    FxReadImageFile(path, bytes);
    return FxDecodeImageRGBA(bytes, width, height);
}

FxImagePixels16 FxDecodeImageRGBA16(const char* path, int* width, int* height)
{
    std::string bytes;
    FxReadImageFile(path, bytes);
    return FxDecodeImageRGBA16(bytes, width, height);
}

bool FxImageSize(const std::string& bytes, int* width, int* height)
{
    *width = *height = 0;
    int channels = 0;
    if (Decodable(bytes) && stbi_info_from_memory(Bytes(bytes), static_cast<int>(bytes.size()), width, height, &channels))
        return true;
    *width = *height = 0;
    return false;
}

bool FxImageSize(const char* path, int* width, int* height)
{
    std::string bytes;
    FxReadImageFile(path, bytes);
    return FxImageSize(bytes, width, height);
}

bool FxImageFitsToDecode(const std::string& bytes)
{
    int width = 0, height = 0;
    if (!FxImageSize(bytes, &width, &height))
        return false;
    if (width < 1 || height < 1 || width > kFxImageMaxPictureSide || height > kFxImageMaxPictureSide)
        return false;
    return int64_t{width} * height <= static_cast<int64_t>(bytes.size()) * kFxImageMaxPixelsPerByte;
}

bool FxImageFitsToDecode(const char* path)
{
    std::string bytes;
    return FxReadImageFile(path, bytes) && FxImageFitsToDecode(bytes);
}
