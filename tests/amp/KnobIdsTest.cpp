// An amplifier's laws read its knobs by handle (knobs[Knob::treble]); the
// handle's place comes from the model's id table. These tests hold that
// table to the parameter list the host and the panel see, so a list
// reordered without its table cannot move a law to another knob.
#include "amp/AmpRegistry.h"
#include "amp/KnobIds.h"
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

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    template <typename Model>
    bool isModel (const amp::AmpModel& m) { return dynamic_cast<const Model*> (&m) != nullptr; }

    template <typename Model>
    std::vector<std::string> idTableOf()
    {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < Model::knobIds.size(); ++i)
            ids.emplace_back (Model::knobIds[i]);
        return ids;
    }

    // A table's lookups, checked where the compiler evaluates them.
    constexpr amp::KnobIds<3> threeKnobs { "gain", "bass", "treble" };
    static_assert (threeKnobs.index ("gain") == 0 && threeKnobs.index ("treble") == 2);
    static_assert (threeKnobs[1] == "bass");
}

// Every amplifier the registry makes: one the rows below miss fails too.
TEST (AmpKnobIds, EveryModelsTableIsItsParameterListInOrder)
{
    struct Row { bool (*isClass) (const amp::AmpModel&); std::vector<std::string> (*table)(); };
    const Row rows[] = {
        { isModel<amp::Black65Model>, idTableOf<amp::Black65Model> },
        { isModel<amp::Chime30Model>, idTableOf<amp::Chime30Model> },
        { isModel<amp::SuperHeadModel>, idTableOf<amp::SuperHeadModel> },   // Super 59 and Super 92 70's
        { isModel<amp::Crystal120Model>, idTableOf<amp::Crystal120Model> },
        { isModel<amp::Lead2203Model>, idTableOf<amp::Lead2203Model> },
        { isModel<amp::SuperBass80Model>, idTableOf<amp::SuperBass80Model> },
        { isModel<amp::JubileeModel>, idTableOf<amp::JubileeModel> },
        { isModel<amp::Hot100Model>, idTableOf<amp::Hot100Model> },
        { isModel<amp::Dual100Model>, idTableOf<amp::Dual100Model> },
        { isModel<amp::Block120Model>, idTableOf<amp::Block120Model> },
        { isModel<amp::Bass300Model>, idTableOf<amp::Bass300Model> },
        { isModel<amp::Bass800Model>, idTableOf<amp::Bass800Model> },
        { isModel<amp::RackDiModel>, idTableOf<amp::RackDiModel> },
        { isModel<amp::NamModel>, idTableOf<amp::NamModel> },
    };

    for (auto factory : amp::ampFactories())
    {
        const auto model = factory();
        const Row* row = nullptr;
        for (const auto& r : rows)
            if (r.isClass (*model))
                row = &r;
        ASSERT_NE (row, nullptr) << model->id() << " has no id table in this test";

        std::vector<std::string> published;
        for (const auto& p : model->params())
            published.push_back (p.id);
        EXPECT_EQ (row->table(), published) << model->id() << ": the handles' places are not the parameter list's";
    }
}
