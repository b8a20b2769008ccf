#pragma once
// A numbered file name of a frame sequence, as video tools name their picture files: one
// "%d" or "%0Nd" (N from 1 to 9) stands for the frame number, "%%" for a percent sign. The name
// is never handed to a printf function: only these forms are taken.
#include <string>

class FxFramePattern {
public:
    // False when the name holds no number field, more than one, or another '%' form: it then
    // names one file as it stands.
    bool Parse(const std::string& name);
    // The file name of frame `number`.
    std::string Name(int number) const;

private:
    std::string m_before, m_after;
    int m_width = 0;
};
