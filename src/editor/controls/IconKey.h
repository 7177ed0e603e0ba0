#pragma once

#include "editor/controls/Learnable.h"

class OrvoKestilProcessor;

namespace orvo::kestil::ui
{

/** A header key drawn as one of the seven icons; its name is its tooltip. */
class IconKey : public juce::Button
{
public:
    IconKey(int icon, const juce::String& nameAndTip);
    int getIcon() const noexcept { return icon; }
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    const int icon;
};

/** HUSH: lets every drone go; a second click (or a click while the transport hushed them) wakes them. */
class HushKey : public Learnable<IconKey>
{
public:
    HushKey(OrvoKestilProcessor& processor, const juce::String& nameAndTip);
    using Learnable<IconKey>::clicked;
    void clicked() override;
    bool keyPressed(const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    OrvoKestilProcessor& processor;
};

} // namespace orvo::kestil::ui
