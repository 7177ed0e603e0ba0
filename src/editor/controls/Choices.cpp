/*
 * ChoiceControl ties a component to one choice parameter through a ParameterAttachment. The
 * attachment's callback keeps `current` as the rounded choice number and repaints, while choose
 * and chooseAsGesture send a new choice back through the attachment. Chip and Segmented share that
 * state and differ only in how a choice is picked and drawn: Chip opens a pop-up menu on a click
 * or RETURN, and Segmented takes the segment under a released click. Arrow keys and the
 * accessibility handler both go through chooseAsGesture, and every shown text comes from
 * choiceText.
 */
#include "editor/controls/Choices.h"

#include "editor/controls/Accessibility.h"
#include "editor/look/TextStyles.h"
#include "params/HelpTexts.h"
#include "processor/OrvoKestilProcessor.h"

#include <cmath>

namespace orvo::kestil::ui
{

// The index is clamped to 0..kNumParams-1 before `names` is read from its spec, so an out-of-range
// index binds the nearest parameter.
ChoiceControl::ChoiceControl(OrvoKestilProcessor& processor, int i)
    : index(juce::jlimit(0, kNumParams - 1, i)), names(getParamSpec(index).choices)
{
    bindParam(*this, index);
    setTooltip(getHelp(index));
    setWantsKeyboardFocus(true);
    attachment = std::make_unique<juce::ParameterAttachment>(
        *processor.params[(size_t)index],
        [this](float value)
        {
            // The parameter reports a float, and lrint rounds it to the nearest choice, so 1.9999
            // becomes 2.
            const int next = (int)std::lrint(value);
            const bool changed = next != current;
            current = next;
            repaint();
            // Screen readers hear a new choice as they hear a slider move.
            if (changed)
                if (auto* handler = getAccessibilityHandler())
                    handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
        },
        &processor.undoManager);
    // This runs the callback once with the parameter's present value, so `current` matches the
    // parameter before the first paint instead of staying 0.
    attachment->sendInitialUpdate();
}

ChoiceControl::~ChoiceControl() = default;

juce::String ChoiceControl::choiceText(int choice) const
{
    if (nameFunction)
        return nameFunction(choice);
    // StringArray's operator[] gives an empty string for an index outside the list.
    return names[choice];
}

void ChoiceControl::choose(int choice)
{
    attachment->setValueAsCompleteGesture((float)choice);
}

void ChoiceControl::chooseAsGesture(int choice)
{
    // Keyboard, assistive and menu picks go through here so that the window's gesture surrounds
    // the parameter change.
    runAsGesture(*this, [this, choice] { choose(choice); });
}

bool ChoiceControl::keyPressed(const juce::KeyPress& key)
{
    bool fine = false;
    const int direction = arrowStep(key, fine);
    if (direction == 0 || !isEnabled())
        return false;
    // The upper bound never drops below 0, even with no names. With 3 names and current 2, a right
    // arrow gives jlimit(0, 2, 3) = 2, so nothing is chosen.
    const int next = juce::jlimit(0, juce::jmax(0, names.size() - 1), current + direction);
    if (next != current)
        chooseAsGesture(next);
    // The arrow is consumed even at an end, so it does not pass on to a parent.
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> ChoiceControl::createAccessibilityHandler()
{
    ParamAccess access;
    access.index = index;
    access.text = [this] { return choiceText(current); };
    access.get = [this] { return (double)current; };
    access.set = [this](double v) { chooseAsGesture((int)std::lrint(v)); };
    // Text matches either the shown text or the parameter's name, ignoring case and surrounding
    // spaces. Unknown text keeps the current choice.
    access.fromText = [this](const juce::String& text)
    {
        for (int i = 0; i < names.size(); ++i)
            if (choiceText(i).equalsIgnoreCase(text.trim()) || names[i].equalsIgnoreCase(text.trim()))
                return (double)i;
        return (double)current;
    };
    // A single choice still gets a maximum of 1, so the range never has zero width.
    access.maximum = (double)juce::jmax(1, names.size() - 1);
    access.interval = 1.0;
    juce::AccessibilityActions actions;
    // Only a Chip gets press and show-menu actions, and both open its menu. A Segmented row gets
    // none.
    if (auto* chip = dynamic_cast<Chip*>(this))
    {
        // An action that arrives after the chip is deleted does nothing.
        juce::Component::SafePointer<Chip> safe(chip);
        const auto open = [safe]
        {
            if (safe != nullptr)
                safe->showMenu();
        };
        actions.addAction(juce::AccessibilityActionType::press, open)
            .addAction(juce::AccessibilityActionType::showMenu, open);
    }
    return makeParamHandler(*this, juce::AccessibilityRole::comboBox, std::move(access), std::move(actions));
}

void Chip::mouseDown(const juce::MouseEvent& e)
{
    if (isPopupClick(e))
        return;
    showMenu();
}

bool Chip::keyPressed(const juce::KeyPress& key)
{
    if (isReturn(key) && isEnabled())
    {
        showMenu();
        return true;
    }
    return ChoiceControl::keyPressed(key);
}

void Chip::showMenu()
{
    juce::PopupMenu menu;
    for (int i = 0; i < names.size(); ++i)
        menu.addItem(i + 1, choiceText(i), true, i == current);
    juce::Component::SafePointer<Chip> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth()),
                       [safe](int result)
                       {
                           // Picked long after the click: the window names the step around the choice itself.
                           if (safe != nullptr && result >= 1)
                               safe->chooseAsGesture(result - 1);
                       });
}

void Chip::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const int w = getWidth(), h = getHeight();
    LookAndFeel::drawField(g, juce::Rectangle<float>(0.5f, 0.5f, (float)w - 1.0f, (float)h - 1.0f),
                           isMouseOver(true));
    g.setColour(isDisabledHere(*this) ? p.dimText : p.text);
    g.setFont(type::control());
    // The text starts at x = 8 and stops 25 px short of the right edge to leave room for the
    // arrow. At w = 100 it spans 8..83, and the arrow is centred at 89.
    g.drawFittedText(choiceText(current), 8, 0, juce::jmax(w - 25, 0), h, juce::Justification::centred, 1,
                     0.8f);
    // The arrow sits 11 px from the right edge, centred vertically. For h = 24, y = 23 / 2 + 0.5 =
    // 12.
    const float x = (float)w - 11.0f, y = ((float)h - 1.0f) / 2.0f + 0.5f;
    juce::Path triangle;
    triangle.addTriangle(x - 3.5f, y - 1.5f, x + 3.5f, y - 1.5f, x, y + 2.5f);
    g.setColour(p.dimText);
    g.fillPath(triangle);
}

int Segmented::segmentAt(int x) const
{
    const int n = names.size();
    const int w = juce::jmax(getWidth(), 1);
    // Returns floor(n * x / w), clamped. With n = 3 and w = 90, x = 45 gives 1, while x = 90 gives
    // 3 and clamps to 2. A width of at least 1 prevents division by zero.
    return juce::jlimit(0, juce::jmax(0, n - 1), (int)std::floor((double)n * x / (double)w));
}

void Segmented::mouseUp(const juce::MouseEvent& e)
{
    // Pop-up clicks, empty lists, drags and releases outside the row all pick nothing.
    if (isPopupClick(e) || names.isEmpty() || !e.mouseWasClicked() ||
        !getLocalBounds().contains(e.getPosition()))
        return;
    choose(segmentAt(e.x));
}

void Segmented::paint(juce::Graphics& g)
{
    const auto& p = palette();
    const float w = (float)getWidth() - 1.0f, h = (float)getHeight() - 1.0f;
    const int n = names.size();
    // Each segment is s wide. An empty list divides by 1.
    const float s = w / (float)juce::jmax(n, 1);
    const auto segment = juce::Rectangle<float>((float)current * s + 0.5f, 0.5f, s, h);
    if (p.glow)
    {
        LookAndFeel::drawField(g, juce::Rectangle<float>(0.5f, 0.5f, w, h), false);
        g.setColour(p.accent.withAlpha((juce::uint8)0x2E));
        g.fillRoundedRectangle(segment, 3.0f);
        g.setColour(p.accent);
        g.drawRoundedRectangle(segment, 3.0f, 1.2f);
    }
    else
    {
        g.setColour(p.raised);
        g.fillRoundedRectangle(0.5f, 0.5f, w, h, h / 2.0f);
        g.setColour(p.accent);
        g.fillRoundedRectangle(segment, h / 2.0f);
    }
    // A segment is narrower than a pill: its name is set half a size smaller than a control's text.
    g.setFont(font(12.0f));
    for (int i = 0; i < n; ++i)
    {
        // The current choice's text contrasts with its highlight: accent on the glow outline, well
        // on the filled accent.
        g.setColour(i == current ? (p.glow ? p.accent : p.well) : p.dimText);
        g.drawFittedText(choiceText(i), juce::roundToInt((float)i * s + 0.5f), 0, juce::roundToInt(s),
                         getHeight(), juce::Justification::centred, 1, 0.75f);
    }
}

} // namespace orvo::kestil::ui
