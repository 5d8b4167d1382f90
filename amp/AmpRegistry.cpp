/*
 * Holds the table through which amplifier models are created by position. Every entry is an
 * instantiation of one template that default-constructs a concrete model and returns it as an
 * owning pointer to the common interface. Callers get a reference to the one shared table, and
 * each call of an entry yields a fresh, independent model.
 */
#include "amp/AmpRegistry.h"

#include "amp/models/Bass300Model.h"
#include "amp/models/Bass800Model.h"
#include "amp/models/Black65Model.h"
#include "amp/models/Block120Model.h"
#include "amp/models/Chime30Model.h"
#include "amp/models/Crystal120Model.h"
#include "amp/models/Dual100Model.h"
#include "amp/models/Hot100Model.h"
#include "amp/models/JubileeModel.h"
#include "amp/models/Lead2203Model.h"
#include "amp/models/NamModel.h"
#include "amp/models/RackDiModel.h"
#include "amp/models/Super59Model.h"
#include "amp/models/SuperBass70Model.h"
#include "amp/models/SuperBass80Model.h"

namespace amp
{

namespace
{
    template <typename Model>
    std::unique_ptr<AmpModel> make()
    {
        return std::make_unique<Model>();
    }
}

const std::vector<AmpFactory>& ampFactories()
{
    // Built on the first call, which allocates; later calls only return the reference.
    static const std::vector<AmpFactory> factories {
        make<Black65Model>,
        make<Chime30Model>,
        make<Super59Model>,
        make<SuperBass70Model>,
        make<Crystal120Model>,
        make<Lead2203Model>,
        make<SuperBass80Model>,
        make<JubileeModel>,
        make<Hot100Model>,
        make<Dual100Model>,
        make<Block120Model>,
        make<Bass300Model>,
        make<Bass800Model>,
        make<RackDiModel>,
        make<NamModel>,
    };
    return factories;
}

} // namespace amp
