#pragma once
// The menu helper's fixed locations: built-in absolute folders, each taken below the root
// prefix (FxRootPath) where it is used. None of them is configurable.
#include <array>

// Machine file of the recent-list stores, opened read-only; no value is read from it.
constexpr char lpRegD[] = "/Library/Application Support/Velquin/Tavelline/System/lmd.reg";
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
