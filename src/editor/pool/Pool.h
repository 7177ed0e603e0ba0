#pragma once

#include "editor/look/CachedLayer.h"
#include "editor/pool/PoolDisc.h"
#include "editor/pool/PoolSim.h"
#include "editor/pool/WaterPicture.h"
#include "processor/WindowSurface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo::kestil::ui
{

/** One frame of what the water reads: the engine's published values and a few parameters. */
PoolInput readPoolInput(const WindowSurface::Readings& now, const OrvoKestilProcessor& processor);

/** The round picture of the POOL page: the water the sound drives, struck by a click and stirred
    by a drag. It reads the engine's published values and writes nothing but the two STIR targets
    (during a drag) and the engine's pending strike. */
class Pool : public juce::Component, private juce::Timer, public juce::SettableTooltipClient
{
public:
    explicit Pool(OrvoKestilProcessor& processor);
    ~Pool() override;

    void paint(juce::Graphics& g) override;
    void visibilityChanged() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    const PoolSim& simulation() const noexcept { return *sim; }
    PoolDisc disc() const noexcept { return {(float)getWidth(), (float)getHeight()}; }
    bool isDragging() const noexcept { return dragging; }

    /** The parameter a STIR target choice moves (SPREAD for anything unknown). */
    static int stirParameter(float targetChoice) noexcept;
    /** The line under the disc: the set's name, the root (one decimal below 100 Hz, whole hertz from
        there up) and STILL while the room is held. */
    static juce::String captionText(int ratioSet, float rootHz, bool still);

private:
    void timerCallback() override;
    void advance();
    void matchSkin();
    void beginStir();
    void endStir();
    void paintWater(juce::Graphics& g, const juce::Rectangle<float>& square);
    void paintRimLetters(juce::Graphics& g, const PoolDisc& d, const PoolInput& in);
    void paintCaption(juce::Graphics& g);

    OrvoKestilProcessor& processor;
    WindowSurface surface;
    WindowSurface::Readings readings;
    std::unique_ptr<PoolSim> sim;
    WaterPicture water;
    ImagePieces waterPieces; // share the picture's pixels, so they follow its updates
    bool waterStale = true;  // the simulation moved since the picture was scaled
    juce::Colour shownWell;
    struct Clips
    {
        int width = -1, height = -1;
        juce::RectangleList<int> halo, basin, water;
    } clips;
    PoolInput lastInput;
    CachedLayer haloLayer, basinLayer;
    int shownSkin = -1;
    bool everStepped = false;

    juce::Point<float> pressPoint, lastRipple{-10.0f, -10.0f};
    bool dragging = false;
    juce::RangedAudioParameter* stirring[2] = {nullptr, nullptr};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Pool)
};

} // namespace orvo::kestil::ui
