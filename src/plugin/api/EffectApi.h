#pragma once
// The host effect interface in one include: the entry point, commands, records, parameter
// definitions, worlds, suites and the suite helpers.
#include "plugin/api/EffectCommands.h"
#include "plugin/api/EffectEntry.h"
#include "plugin/api/EffectExtras.h"
#include "plugin/api/EffectKit.h"
#include "plugin/api/EffectParams.h"
#include "plugin/api/EffectRecords.h"
#include "plugin/api/EffectSuites.h"
#include "plugin/api/EffectTypes.h"
#include "plugin/api/EffectWorld.h"
