#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace orvo::kestil::ui
{

/** A mover's recent path: the last 160 published values, about 13 s at the window's timer rate. */
class MoveView : public juce::Component
{
public:
    static constexpr int ringSize = 160;

    MoveView() { setInterceptsMouseClicks(false, false); }

    void push(float value);
    int getWriteIndex() const noexcept { return writeIndex; }
    float valueAt(int i) const noexcept { return ring[(size_t)((i % ringSize + ringSize) % ringSize)]; }

    void paint(juce::Graphics&) override;
    /** The recessed field the path is drawn in; nothing is drawn outside it. */
    juce::Rectangle<float> field() const;

private:
    std::array<float, ringSize> ring{};
    int writeIndex = 0;
};

} // namespace orvo::kestil::ui
