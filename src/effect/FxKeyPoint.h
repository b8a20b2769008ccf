#pragma once
// One keyframe as it travels between a parameter and its callers: time (normalised, 0 the
// first frame, 1 the last), value as a double, and the key's Bezier handle word. Key editors,
// the engine and the host glue read and write keys through this record; the parameter itself
// stores keys in its packed data block.

class CFxKeyPoint {
public:
    CFxKeyPoint();
    CFxKeyPoint(double time, double value, unsigned word);
    CFxKeyPoint(const CFxKeyPoint&) = default;
    CFxKeyPoint& operator=(const CFxKeyPoint&) = default;
    virtual ~CFxKeyPoint();

    unsigned m_Bezier; // handle word; a new point carries 0x7F7F7F7F, also a straight segment
    double m_Value;
    double m_Time;
};
