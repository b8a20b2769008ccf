/*
 * Constructs a keyframe record, by default at time 0 with value 0.
 */
#include "effect/FxKeyPoint.h"

CFxKeyPoint::CFxKeyPoint() : m_Bezier(0x7F7F7F7F), m_Value(0.0), m_Time(0.0) {}

CFxKeyPoint::CFxKeyPoint(double time, double value, unsigned word) : m_Bezier(word), m_Value(value), m_Time(time) {}

CFxKeyPoint::~CFxKeyPoint() = default;
