// kestil-block-timeline: the real processor along what a session does (prepare, play, preset
// changes, ECHO and SPACE kind switches, a long silence until the chain rests, a wake), timing every
// block. A block's time is the least of several rounds of the same timeline, so that a neighbour's
// burst on a shared machine does not count against it; per event the median and the worst block
// are reported, the worst also as a share of the block's real-time budget.
//
//   kestil-block-timeline [--rate 96000] [--block 64] [--rounds 5] [--each]
//
// --each lists every preset change and kind switch on its own row.
#include "processor/OrvoKestilProcessor.h"
#include "sound/FactoryBank.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace orvo::kestil;

namespace
{
// Reports 120 BPM and playing at every query. play() moves ppq forward after each block.
struct PlayingHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setPpqPosition(ppq);
        info.setIsPlaying(true);
        return info;
    }
    double ppq = 0.0;
};

// first is the index in times of the event's first block; count is how many blocks it rendered.
struct Event
{
    std::string group, name;
    size_t first = 0, count = 0;
};

struct Settings
{
    double rate = 96000.0;
    int block = 64;
    int rounds = 5;
    bool each = false;
};

/** One run of the timeline; `times` gets every block's duration in microseconds. */
class Round
{
public:
    // Only references are kept, so settings, times and events must outlive the Round.
    Round(const Settings& s, std::vector<double>& t, std::vector<Event>& e) : settings(s), times(t), events(e)
    {
    }

    // The processor is local to run, so processor is valid only while run executes; set and play
    // must be called from inside it.
    void run()
    {
        OrvoKestilProcessor p;
        processor = &p;
        p.setPlayHead(&head);
        p.setRateAndBufferSizeDetails(settings.rate, settings.block);
        p.prepareToPlay(settings.rate, settings.block);
        buffer.setSize(2, settings.block);

        // The note goes in at sample 0 of the first block; play clears midi after every block, so
        // it is sent once.
        midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8)100), 0);
        play("prepare", "first blocks after prepare", 0.25);
        play("steady", "default sound", 1.0);

        const auto& bank = getFactoryPresets();
        // Starts at preset 1, so index 0 is never loaded here.
        for (size_t i = 1; i < bank.size(); ++i)
        {
            p.loadFactoryPreset((int)i);
            play("preset change", bank[i].name.toStdString(), 0.5);
        }

        set(pid::echoOn, 1.0f);
        set(pid::spaceOn, 1.0f);
        play("steady", "echo and space on", 0.5);
        // kind % count visits 1, 2, ... count - 1 and then 0, ending back on kind 0. With four
        // kinds the order is 1, 2, 3, 0.
        for (int kind = 1; kind <= echotype::count; ++kind)
        {
            set(pid::echoType, (float)(kind % echotype::count));
            play("echo kind switch", echotype::names[(size_t)(kind % echotype::count)], 0.6);
        }
        for (int kind = 1; kind <= spacetype::count; ++kind)
        {
            set(pid::spaceType, (float)(kind % spacetype::count));
            play("space kind switch", spacetype::names[(size_t)(kind % spacetype::count)], 0.6);
        }

        for (int l = 0; l < kNumLines; ++l)
            set(lineParam(l, slot::on), 0.0f);
        const size_t before = times.size();
        // Because done is given, the 40 s limit sets the block count; at 96 kHz in blocks of 64
        // that is 60000 blocks. The loop stops early once the chain rests.
        play(
            "silence", "until the chain rests", 0.0, [&] { return p.engine.master.isResting(); }, 40.0);
        // The message converts the blocks rendered in the silence into seconds.
        if (!p.engine.master.isResting())
            std::fprintf(stderr, "the chain did not rest within %.0f s\n",
                         (double)(times.size() - before) * settings.block / settings.rate);
        play("silence", "resting", 1.0);

        for (int l = 0; l < kNumLines; ++l)
            set(lineParam(l, slot::on), 1.0f);
        midi.addEvent(juce::MidiMessage::noteOn(1, 55, (juce::uint8)100), 0);
        play("wake", "lines back on, a note", 0.5);
        // The head is detached before the processor is destroyed at the end of run.
        p.setPlayHead(nullptr);
    }

private:
    void set(int index, float value)
    {
        // Takes a plain value and converts it into the parameter's 0 to 1 range before setting it.
        auto* param = processor->params[(size_t)index];
        param->setValueNotifyingHost(param->convertTo0to1(value));
    }

    /** Renders `seconds` (or until `done`, at most `limit` seconds) as one event. */
    void play(const std::string& group, const std::string& name, double seconds,
              const std::function<bool()>& done = {}, double limit = 0.0)
    {
        Event event{group, name, times.size(), 0};
        // Blocks are rounded up: 0.25 s at 96 kHz in blocks of 64 is 375 blocks.
        const int blocks = (int)std::ceil((done ? limit : seconds) * settings.rate / settings.block);
        for (int b = 0; b < blocks; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            processor->processBlock(buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            // Only processBlock is inside the timing; the bookkeeping after it is not.
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            midi.clear();
            // At 120 BPM there are 2 beats per second, so one 64-sample block at 96 kHz moves ppq
            // by about 0.00133.
            head.ppq += settings.block / settings.rate * 2.0;
            rendered += settings.block;
            // The processor's 100 ms timer, in rendered time, as the renderer runs it.
            if (rendered >= nextTimer)
            {
                processor->runTimerWork();
                // rendered and nextTimer carry over between events. The first timer call comes
                // after the very first block, because nextTimer starts at 0; later calls come
                // every 9600 samples at 96 kHz.
                nextTimer += (long)(settings.rate * 0.1);
            }
            // done is checked after the block, so the block on which the chain comes to rest
            // belongs to the event.
            if (done && done())
                break;
        }
        event.count = times.size() - event.first;
        events.push_back(event);
    }

    const Settings& settings;
    std::vector<double>& times;
    std::vector<Event>& events;
    OrvoKestilProcessor* processor = nullptr;
    PlayingHead head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long rendered = 0, nextTimer = 0;
};

// Takes a copy, so sorting leaves the caller's order intact. An even count returns the upper
// middle (index 2 of 4), and an empty vector returns 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i)
    {
        // A flag that needs a value but comes last, or any unknown argument, prints the usage and
        // exits with status 2.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--rate") == 0 && hasValue)
            settings.rate = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--block") == 0 && hasValue)
            settings.block = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && hasValue)
            settings.rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--each") == 0)
            settings.each = true;
        else
        {
            std::fprintf(stderr, "usage: %s [--rate HZ] [--block SAMPLES] [--rounds N] [--each]\n", argv[0]);
            return 2;
        }
    }
    const juce::ScopedJuceInitialiser_GUI juce;

    // least ends up with the smallest time across rounds for each block; the events come from the
    // first round only.
    std::vector<double> least;
    std::vector<Event> events;
    for (int r = 0; r < settings.rounds; ++r)
    {
        std::vector<double> times;
        std::vector<Event> roundEvents;
        Round(settings, times, roundEvents).run();
        if (r == 0)
        {
            least = times;
            events = roundEvents;
            continue;
        }
        // The silence lasts as long as the chain takes to rest: rounds compare block by block only
        // while they agree on the timeline.
        if (times.size() != least.size())
            std::fprintf(stderr, "round %d ran %zu blocks, the first %zu\n", r + 1, times.size(),
                         least.size());
        // Only the blocks that both rounds share are compared; any extra blocks in later rounds
        // are dropped.
        for (size_t b = 0; b < std::min(times.size(), least.size()); ++b)
            least[b] = std::min(least[b], times[b]);
    }

    // Real time for one block in microseconds: 64 / 96000 × 1e6, about 666.7 µs.
    const double budget = settings.block / settings.rate * 1.0e6;
    std::printf("%.0f Hz, blocks of %d (budget %.1f us), least of %d rounds per block\n\n", settings.rate,
                settings.block, budget, settings.rounds);
    std::printf("%-20s %-28s %7s %10s %10s %8s %s\n", "event", "", "blocks", "median us", "worst us",
                "budget", "worst at");
    // Each row shows the median and the worst of the least times for the given blocks, and the
    // worst as a percentage of the budget.
    const auto row = [&](const std::string& group, const std::string& name, const std::vector<size_t>& blocks,
                         const std::string& worstName, size_t worstOffset)
    {
        std::vector<double> t;
        double worst = 0.0;
        for (const auto b : blocks)
        {
            t.push_back(least[b]);
            worst = std::max(worst, least[b]);
        }
        std::printf("%-20s %-28s %7zu %10.1f %10.1f %7.1f%% %s block %zu\n", group.c_str(), name.c_str(),
                    blocks.size(), median(t), worst, 100.0 * worst / budget, worstName.c_str(), worstOffset);
    };
    // Groups keep the order in which they first appear on the timeline.
    std::vector<std::string> groups;
    for (const auto& e : events)
        if (std::find(groups.begin(), groups.end(), e.group) == groups.end())
            groups.push_back(e.group);
    for (const auto& group : groups)
    {
        std::vector<const Event*> members;
        for (const auto& e : events)
            if (e.group == group)
                members.push_back(&e);
        // Each event gets its own row with --each, in a group of one, and always in the steady and
        // silence groups.
        if (settings.each || members.size() == 1 || group == "steady" || group == "silence")
        {
            for (const auto* e : members)
            {
                std::vector<size_t> blocks;
                size_t worstAt = 0;
                for (size_t b = e->first; b < e->first + e->count && b < least.size(); ++b)
                {
                    blocks.push_back(b);
                    // worstAt is an offset within the event, measured against the event's first
                    // block.
                    if (least[b] > least[e->first + worstAt])
                        worstAt = b - e->first;
                }
                row(group, e->name, blocks, "", worstAt);
            }
            continue;
        }
        std::vector<size_t> blocks;
        std::string worstName;
        size_t worstAt = 0;
        // Starting below any time means the first block always becomes the worst. The pooled row
        // then names the event and offset where the group's worst block fell.
        double worst = -1.0;
        for (const auto* e : members)
            for (size_t b = e->first; b < e->first + e->count && b < least.size(); ++b)
            {
                blocks.push_back(b);
                if (least[b] > worst)
                {
                    worst = least[b];
                    worstName = e->name;
                    worstAt = b - e->first;
                }
            }
        row(group, "all " + std::to_string(members.size()), blocks, worstName, worstAt);
    }
    return 0;
}
