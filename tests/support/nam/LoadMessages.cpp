// Kept apart from the document builders: test programs that build documents
// without linking the model loader must not pull in these two.
#include "support/nam/ModelDocuments.h"

#include "nam/get_dsp.h"

namespace namtest
{
std::string messageOf (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no exception)";
}

std::string loadError (const nlohmann::json& doc)
{
    const auto message = messageOf ([&] { nam::get_dsp (doc); });
    return message == "(no exception)" ? "(loaded)" : message;
}

} // namespace namtest
