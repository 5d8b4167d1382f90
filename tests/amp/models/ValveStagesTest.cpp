// Every triode stage of the valve amplifiers keeps its own grid-bias state:
// driven hard in the settings that route signal through it, each stage's
// operating point moves below rest and never past its floor. A stage wired
// to another stage's state would leave its own at rest in every setting.
#include "amp/models/Bass300Model.h"
#include "amp/models/Black65Model.h"
#include "amp/models/Block120Model.h"
#include "amp/models/Chime30Model.h"
#include "amp/models/Dual100Model.h"
#include "amp/models/Hot100Model.h"
#include "amp/models/JubileeModel.h"
#include "amp/models/Lead2203Model.h"
#include "amp/models/Super59Model.h"
#include "amp/models/SuperBass70Model.h"
#include "amp/models/SuperBass80Model.h"
#include "tests/amp/models/CircuitModelTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// One row of the table: a model's name, how to build it, and how to reach its bias states. Both
// functions hide the concrete type, so models with different stage members can share one array and
// one loop.
struct StageCase
{
    const char* name;
    std::function<std::unique_ptr<amp::AmpModel>()> make;
    // The pointers lead into the model passed in and are good only while it lives. Their order is
    // that of the members given to stageCase, and it is the stage number in the failure messages.
    std::function<std::vector<amp::BiasShift*> (amp::AmpModel&)> stages;
};

// The cast to Model is unchecked, so the function returned in stages may only be given a model
// that the same case's make built. The member pointers may name a base class of Model, as the two
// SuperHeadModel heads do.
template <typename Model, typename... Members>
StageCase stageCase (const char* name, Members... members)
{
    return { name, [] { return std::make_unique<Model>(); },
             [=] (amp::AmpModel& m) { auto& model = static_cast<Model&> (m); return std::vector<amp::BiasShift*> { &(model.*members)... }; } };
}

} // namespace

TEST (ValveStages, EveryStageChargesItsOwnBias)
{
    using namespace amp;
    const StageCase cases[] = {
        stageCase<Black65Model> ("Black 65", &Black65Model::triode1, &Black65Model::triode2),
        stageCase<Chime30Model> ("Chime 30", &Chime30Model::triode1, &Chime30Model::triode2, &Chime30Model::triode3),
        stageCase<Dual100Model> ("Dual 100", &Dual100Model::triode1, &Dual100Model::triode2, &Dual100Model::triode3,
                                 &Dual100Model::triode4),
        stageCase<Hot100Model> ("Hot 100", &Hot100Model::triode1, &Hot100Model::triode2, &Hot100Model::triode3,
                                &Hot100Model::triode4),
        stageCase<Lead2203Model> ("Lead 22/03", &Lead2203Model::triode1, &Lead2203Model::triode2, &Lead2203Model::triode3),
        stageCase<JubileeModel> ("Silver 25/55", &JubileeModel::triode1, &JubileeModel::triode2),
        stageCase<SuperBass80Model> ("Super 92 80's", &SuperBass80Model::triode1, &SuperBass80Model::triode2),
        stageCase<Bass300Model> ("Bass 300", &Bass300Model::triode1, &Bass300Model::triode2),
        stageCase<Block120Model> ("Block 120", &Block120Model::rhythm1, &Block120Model::rhythm2, &Block120Model::rhythm3,
                                  &Block120Model::lead1, &Block120Model::lead2, &Block120Model::lead3,
                                  &Block120Model::lead4, &Block120Model::lead5),
        stageCase<Super59Model> ("Super 59", &SuperHeadModel::triode1, &SuperHeadModel::triode2, &SuperHeadModel::triode3),
        stageCase<SuperBass70Model> ("Super 92 70's", &SuperHeadModel::triode1, &SuperHeadModel::triode2,
                                     &SuperHeadModel::triode3),
    };
    constexpr double rate = 96000.0;
    for (const auto& c : cases)
    {
        // Read only for its parameter list and its number of stages; it never plays.
        auto probe = c.make();
        const auto params = probe->params();
        // Every knob up, and in turn every value of every choice.
        std::vector<std::pair<int, float>> settings { { -1, 0.0f } };
        // A choice of three values at index 2 adds { 2, 0 }, { 2, 1 } and { 2, 2 }; a knob without
        // choices adds nothing. Choices are turned one at a time, not in combination, and the -1
        // entry leaves them all at their defaults.
        for (size_t i = 0; i < params.size(); ++i)
            for (size_t v = 0; v < params[i].choices.size(); ++v)
                settings.push_back ({ (int) i, (float) v });

        // Gathered over all settings, since one setting need not send signal through every stage.
        std::vector<bool> charged (c.stages (*probe).size(), false);
        for (const auto& [choice, value] : settings)
        {
            // A new model for each setting, so no bias is carried over from the one before.
            auto model = c.make();
            model->prepare (rate, 512);
            for (size_t i = 0; i < params.size(); ++i)
                model->setParam ((int) i, params[i].choices.empty() ? params[i].max : params[i].defaultValue);
            // Must follow the loop above, which would put the choice back to its default.
            if (choice >= 0)
                model->setParam (choice, value);
            model->reset();
            // Half a second at 96 kHz, which is 55 periods of 110 Hz.
            auto x = circuit_test::sine (48000, 110.0, rate, 1.0f);
            circuit_test::runBlocks (*model, x);
            const auto stages = c.stages (*model);
            for (size_t s = 0; s < stages.size(); ++s)
            {
                // The floor must hold in every setting, while moving below rest is needed in just
                // one. The bias read is the one left at the end of the run: -0.3 counts as moved,
                // -0.00005 still as rest.
                EXPECT_GE (stages[s]->bias, -0.8f) << c.name << " stage " << s;
                if (stages[s]->bias < -1e-4f)
                    charged[s] = true;
            }
        }
        for (size_t s = 0; s < charged.size(); ++s)
            EXPECT_TRUE (charged[s]) << c.name << ": stage " << s << " never moved its operating point";
    }
}
