/*
 * Starts with an empty path and an instance block of zeros.
 */
#include "effect/FxDialogRetryData.h"

tagDialogRetryData::tagDialogRetryData() : m_sPath(), m_Data() {}

tagDialogRetryData::~tagDialogRetryData() = default;
