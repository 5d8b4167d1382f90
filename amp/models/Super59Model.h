#pragma once

#include "amp/models/SuperCircuit.h"

namespace amp
{

// "Super 59": Late-60s British 100W head: no master volume, two inputs that can be jumped, EL34.
class Super59Model : public SuperHeadModel
{
public:
    Super59Model() : SuperHeadModel (kSuper59Voice, { 5.0f, 5.0f, 7.0f, 6.0f, 6.0f, 7.0f, 2.0f }) {}

    std::string id() const override { return "super59"; }
    std::string name() const override { return "Super 59"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    int preferredCabinet() const override { return 5; }
    int family() const override { return 0; }
};

} // namespace amp
