// Kept apart from the document builders: these call the model loader, which
// test programs that only build documents do not link.
#include "support/nam/ModelDocuments.h"

#include "nam/get_dsp.h"

#include <iostream>
#include <sstream>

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

std::string loadError (const nlohmann::json& doc, std::string* warnings)
{
    std::stringstream captured;
    auto* old = std::cerr.rdbuf (captured.rdbuf());
    auto message = messageOf ([&] { nam::get_dsp (doc); });
    std::cerr.rdbuf (old);
    if (warnings != nullptr)
        *warnings = captured.str();
    return message == "(no exception)" ? "(loaded)" : message;
}

bool endsWith (const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare (s.size() - end.size(), end.size(), end) == 0;
}

} // namespace namtest
