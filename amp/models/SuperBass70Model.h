#pragma once

#include "amp/models/SuperCircuit.h"

namespace amp
{

// "Super 92 70's": 70s British 100W bass head: the same circuit as the Super 59 with a fatter voicing and no bright cap.
class SuperBass70Model : public SuperHeadModel
{
public:
    SuperBass70Model() : SuperHeadModel (kSuperBass70Voice, { 5.0f, 4.0f, 7.0f, 7.0f, 6.0f, 7.0f, 2.0f }) {}

    std::string id() const override { return "superbass70"; }
    std::string name() const override { return "Super 92 70's"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    int preferredCabinet() const override { return 7; }
    int family() const override { return 1; }
};

} // namespace amp
