#include "cli/CommandCase.h"

namespace velmora::cli {

CommandCase::CommandCase(const Case& inputs)
    : Inputs(inputs),
      Sheet(inputs.DecimalSeparator),
      Typed(inputs.DecimalSeparator),
      Console(&inputs)
{
}

std::optional<int> CommandCase::Load()
{
    if (auto failed = Inputs.Load(Sheet, State, Console)) {
        return failed;
    }
    Typed = ConvertSheet(Sheet);
    return std::nullopt;
}

}  // namespace velmora::cli
