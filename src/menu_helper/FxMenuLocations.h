#pragma once
// The menu helper's fixed locations: built-in absolute folders, each taken below the root
// prefix (FxRootPath) where it is used. None of them is configurable.
#include <array>

// Folder of the result file "sel.qivo".
constexpr char lpSelO[] = "/Users/Shared/Velquin/Tavelline/System";
// Machine file of the recent-list stores, opened read-only; no value is read from it.
constexpr char lpRegD[] = "/Library/Application Support/Velquin/Tavelline/System/lmd.reg";
// The shared family folder, start of every recent-list path.
constexpr char lpTempLocation[] = "/Users/Shared/Velquin/Tavelline";
// Folder of the recent lists below the shared family folder.
constexpr char lpDataSysFxFolder[] = "/System/Fx";
// What a preset folder's path holds before the part that names its recent list.
constexpr char lpFolderBase[] = "/Velquin/Tavelline/";
// Folder of the installed plug-in bundles ("<bundle name>.plugin").
constexpr char lpPluginFolder[] = "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp/";

// One installed product: its plug-in bundle's name and the title that is also the name of
// its preset folder.
struct FxProduct {
    const char* bundle;
    const char* title;
};

constexpr std::array<FxProduct, 18> kProducts = { {
    { "Cubrix", "Cubrix" },
    { "Brumelo", "Brumelo" },
    { "Fondelle", "Fondelle" },
    { "Tessaro", "Tessaro" },
    { "SmirloPro", "Smirlo Pro" },
    { "HazwitPro", "Hazwit Pro" },
    { "KenloPro", "Kenlo Pro" },
    { "Cinevra", "Cinevra" },
    { "CinevraPro", "Cinevra Pro" },
    { "Tintolo", "Tintolo" },
    { "Stepova", "Stepova" },
    { "Fuzzan", "Fuzzan" },
    { "Mossivo", "Mossivo" },
    { "Rillan", "Rillan" },
    { "Aubrel", "Aubrel" },
    { "Granzo", "Granzo" },
    { "Splodi", "Splodi" },
    { "Mirrane", "Mirrane" },
} };
