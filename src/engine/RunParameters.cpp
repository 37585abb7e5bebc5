#include "engine/RunParameters.h"

#include <cmath>

namespace velmora {

bool DeriveZoneValues(TRunParameters& p)
{
    p.SurfaceHeatCoeff1 = p.HeatTransCoeff1 / 36000;  // kcal/(m2.h.degC) -> cal/(cm2.s.degC)
    p.SurfaceHeatCoeff2 = p.HeatTransCoeff2 / 36000;
    if (p.HOverKx == 0) {
        return false;  // the mass-transfer coefficient would divide by zero
    }
    p.MassTransferCoeff = p.SurfaceHeatCoeff1 / p.HOverKx;
    p.ZoneEnd = p.ZoneLength + 0.0001;  // keeps the row at z = ZoneLength despite rounding in the sum of z
    return std::isfinite(p.SurfaceHeatCoeff1) && std::isfinite(p.SurfaceHeatCoeff2)
           && std::isfinite(p.MassTransferCoeff) && std::isfinite(p.ZoneEnd);
}

}  // namespace velmora
