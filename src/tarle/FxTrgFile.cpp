#include "tarle/FxTrgFile.h"

#include "foundation/FxFile.h"

#include <sys/stat.h>

#include <cstring>

const char sgGGHeader1[] = "TRG Gradient Generator C2.0";
const char sgGGHeader2[] = "Mirabellion Gradient 1.0";

static_assert(sizeof sgGGHeader1 <= kFxTrgSignatureSize && sizeof sgGGHeader2 <= kFxTrgSignatureSize);

bool FxTrgSignatureMatches(const unsigned char* field)
{
    // sizeof includes the terminating zero byte, which must be present in the field.
    return std::memcmp(field, sgGGHeader1, sizeof sgGGHeader1) == 0 ||
           std::memcmp(field, sgGGHeader2, sizeof sgGGHeader2) == 0;
}

bool FxIsRegularFile(const char* path)
{
    struct stat info;
    return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

int FxReadTrgFile(const char* path, tagFULL_GEN_DATA* block, FxGenBlockCheck* check)
{
    if (!path || !*path)
        return 1;
    if (!FxIsRegularFile(path))
        return 2;
    CFxFile file;
    if (!file.Open(path, CFxFile::modeRead))
        return 2;
    unsigned char signature[kFxTrgSignatureSize];
    if (file.Read(signature, sizeof signature) != sizeof signature || !FxTrgSignatureMatches(signature))
        return 3;
    tagFULL_GEN_DATA read;
    if (file.Read(&read, sizeof read) != sizeof read)
        return 3;
    const FxGenBlockCheck verdict = FxCheckGenBlock(read);
    if (check)
        *check = verdict;
    if (!verdict.ok())
        return 3;
    *block = read;
    return 0;
}
