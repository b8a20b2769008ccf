// Stand-ins for the preset side of the shell until it is built: the resource effect's block
// stands for the current settings and for every frame's block, a preset file is checked but not applied, and a gradient
// map is remembered by its path. Replace this file as a whole with the preset side's own.
#include "plugin/FxPresetRoutes.h"

#include "engine/FxBlockReader.h"
#include "plugin/FxPresetFile.h"
#include "plugin/FxSequenceData.h"
#include "plugin/FxShell.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int LoadPresetFile(PF_InData*, PF_OutData*, PF_ParamDef*[], const char* path)
{
    if (!path || !*path)
        return 0;
    // A regular file only: a folder (what a cancelled chooser leaves) is no preset.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat status {};
    std::string bytes;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        bytes.resize(FX_PRESET_SIGNATURE_SIZE + FX_SETTINGS_BUFFER);
        const ssize_t got = read(fd, bytes.data(), bytes.size());
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    close(fd);
    FxBlockView view;
    return bytes.size() > FX_PRESET_SIGNATURE_SIZE && bytes.compare(0, 5, "Qivra") == 0 &&
                   FxReadBlock(bytes.data() + FX_PRESET_SIGNATURE_SIZE, bytes.size() - FX_PRESET_SIGNATURE_SIZE,
                       view) == FX_BLOCK_OK
               ? 1
               : 0;
}

int LoadTarleFile(PF_InData* in_data, void*, void*, const char* path)
{
    if (!in_data || !in_data->sequence_data || !in_data->utils || !path || !*path || std::strlen(path) > 259)
        return 0;
    // Gradient-map references and pictures, by extension; anything else (a folder) is none.
    std::string extension = std::strrchr(path, '.') ? std::strrchr(path, '.') : "";
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kExtensions[] = {".qivs", ".bmp", ".dib", ".jpg", ".tga", ".tif", ".png", ".pct", ".trg",
        ".jpeg", ".tiff"};
    if (std::none_of(std::begin(kExtensions), std::end(kExtensions),
            [&](const char* known) { return extension == known; }))
        return 0;
    auto* record = static_cast<my_sequence_data*>(in_data->utils->lock_handle(in_data->sequence_data));
    if (!record)
        return 0;
    std::memset(record->tarle, 0, sizeof record->tarle);
    std::memcpy(record->tarle, path, std::strlen(path));
    in_data->utils->unlock_handle(in_data->sequence_data);
    return 1;
}
