#include "sound/FactoryBank.h"

namespace orvo::kestil
{

const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> bank = [] {
        std::vector<FactoryPreset> b;
        b.push_back({"INIT", "INIT", {}});
        return b;
    }();
    return bank;
}

} // namespace orvo::kestil
