#include "cli/CommandCase.h"

namespace velmora::cli {

CommandCase::CommandCase(const Case& inputs)
    : Inputs(inputs),
      Sheet(inputs.DecimalSeparator),
      Console(&inputs)
{
}

std::optional<int> CommandCase::Load()
{
    return Inputs.Load(Sheet, State, Console);
}

}  // namespace velmora::cli
