#include "report/Echo.h"

#include <string>
#include <utility>
#include <vector>

#include "report/Format.h"
#include "report/ResultFile.h"

namespace velmora {

namespace {

// The labels are padded so that the "=" of every value line of a section stands in
// the same column: byte 47 in the property lines, byte 46 in the zone lines (the
// two-byte degree sign counts as two).
const std::string Degree = DegreeCelsius;

const std::string DensityLabel = "    Density                           (g/cm3) =  ";
const std::string SpecificHeatLabel = "    Specific Heat                  (cal/g." + Degree + ") =  ";
const std::string ConductivityLabel = "    Thermal Conductivity        (cal/cm.s." + Degree + ") =  ";

const std::string ZoneLengthLabel = "    Zone Length                         (cm) =  ";
const std::string OuterTemperature1Label = "    Outer Temperature(1)                (" + Degree + ") =  ";
const std::string OuterTemperature2Label = "    Outer Temperature(2)                (" + Degree + ") =  ";
const std::string GasMolarRatioLabel = "    Molar Ratio of Solvent in Gas            =  ";
const std::string HeatTransCoeff1Label = "    Heat Trans. Coeff.(1)    (kcal/m2.hr." + Degree + ") =  ";
const std::string HeatTransCoeff2Label = "    Heat Trans. Coeff.(2)    (kcal/m2.hr." + Degree + ") =  ";

// Collects the lines of one stage, rendering numbers with the session's separator.
class EchoLines
{
public:
    explicit EchoLines(char decimalSeparator)
        : separator_(decimalSeparator)
    {
    }

    void Text(std::string line) { lines_.push_back(std::move(line)); }
    void Empty() { lines_.emplace_back(); }
    void Value(const std::string& label, double value, int precision, int decimals)
    {
        lines_.push_back(label + Fixed(value, precision, decimals));
    }
    std::string Fixed(double value, int precision, int decimals) const
    {
        return FormatFixed(value, precision, decimals, separator_);
    }

    // The lines of one zone's conditions, the same in the head and in every block.
    void ZoneConditions(const TRunParameters& p)
    {
        Value(ZoneLengthLabel, p.ZoneLength, 7, 1);
        Value(OuterTemperature1Label, p.OuterTemperature1, 5, 1);
        Value(OuterTemperature2Label, p.OuterTemperature2, 5, 1);
        Value(GasMolarRatioLabel, p.GasSolventMolarRatio, 5, 3);
        Value(HeatTransCoeff1Label, p.HeatTransCoeff1, 6, 2);
        Value(HeatTransCoeff2Label, p.HeatTransCoeff2, 6, 2);
    }

    // Opens the file, writes every line and closes it. False when it cannot be opened.
    bool WriteTo(const std::string& path, ResultFile::Mode mode) const
    {
        ResultFile file;
        if (!file.Open(path, mode)) {
            return false;
        }
        for (const std::string& line : lines_) {
            file.WriteLine(line);
        }
        file.Close();
        return true;
    }

private:
    char separator_;
    std::vector<std::string> lines_;
};

}  // namespace

bool WriteEchoHead(const std::string& path, const TRunParameters& p, char decimalSeparator)
{
    EchoLines echo(decimalSeparator);

    echo.Text("===================");
    echo.Text("PHISICAL PROPERTIES");
    echo.Text("===================");
    echo.Empty();
    echo.Text("  COATING MIXTURE");
    echo.Text("  ---------------");
    echo.Value(DensityLabel, p.CoatingDensity, 5, 3);
    echo.Value(SpecificHeatLabel, p.CoatingSpecificHeat, 5, 3);
    echo.Value(ConductivityLabel, p.CoatingConductivity, 7, 5);
    echo.Value("    Diffusion Coefficient Parameter(C1)       =  ", p.DiffusionC1, 7, 5);
    echo.Value("    Diffusion Coefficient Parameter(C2)       =  ", p.DiffusionC2, 8, 1);
    echo.Value("    Critical Weight Ratio                     =  ", p.CriticalWeightRatio, 5, 3);
    echo.Text("    Temperature Dependency n = " + echo.Fixed(p.ExponentSlope, 8, 5) + " *T + "
              + echo.Fixed(p.ExponentIntercept, 6, 3));
    echo.Value("    h/kx                                      =  ", p.HOverKx, 5, 2);
    echo.Empty();
    echo.Text("  BASE FILM");
    echo.Text("  ---------");
    echo.Value(DensityLabel, p.FilmDensity, 5, 3);
    echo.Value(SpecificHeatLabel, p.FilmSpecificHeat, 5, 3);
    echo.Value(ConductivityLabel, p.FilmConductivity, 7, 5);
    echo.Empty();
    echo.Text("  SOLVENT");
    echo.Text("  -------");
    echo.Value("    Heat of Vaporization            (cal/mol) =  ", p.HeatOfVaporization, 8, 1);
    echo.Value("    Molar Weight of Solvent           (g/mol) =  ", p.SolventMolarWeight, 6, 1);
    echo.Text("    Vapor Pressure(atm)  Ps = " + echo.Fixed(p.VaporPressureA, 9, 6) + " - (  "
              + echo.Fixed(p.VaporPressureB, 9, 3) + " /(T + " + echo.Fixed(p.VaporPressureC, 8, 3) + "))");
    echo.Empty();
    echo.Empty();

    echo.Text("===================");
    echo.Text("OPERATING CONDITION");
    echo.Text("===================");
    echo.Empty();
    echo.Text("  ------");
    echo.Text("  ZONE 1");
    echo.Text("  ------");
    echo.Value("    Coating Thickness                   (cm) =  ", p.CoatingThickness, 7, 5);
    echo.Value("    Base Film Thickness                 (cm) =  ", p.BaseFilmThickness, 7, 5);
    echo.Value("    Weight Ratio of Solvent in Mixture       =  ", p.SolventWeightRatio, 5, 3);
    echo.Value("    Speed                            (m/min) =  ", p.LineSpeed, 6, 2);
    echo.Value("    Initial Temperature                 (" + Degree + ") =  ", p.InitialTemperature, 5, 1);
    echo.ZoneConditions(p);
    echo.Empty();

    echo.Text("====================");
    echo.Text("CALCULATION ACCURACY");
    echo.Text("====================");
    echo.Text("    Number of Layers                         =  " + std::to_string(p.LayerCount));
    echo.Value("    Increment of z                      (cm) =  ", p.ZIncrement, 4, 1);
    echo.Empty();
    echo.Empty();
    echo.Empty();

    return echo.WriteTo(path, ResultFile::Mode::Create);
}

bool AppendZoneEcho(const std::string& path, const TRunParameters& p, int zone, char decimalSeparator)
{
    // The rule is as long as the zone line under it: "  ZONE 9" or "  ZONE 10".
    const std::string number = std::to_string(zone);
    const std::string rule = "  " + std::string(5 + number.size(), '-');

    EchoLines echo(decimalSeparator);
    echo.Empty();
    echo.Text(rule);
    echo.Text("  ZONE " + number);
    echo.Text(rule);
    echo.ZoneConditions(p);
    echo.Empty();
    echo.Empty();
    return echo.WriteTo(path, ResultFile::Mode::Append);
}

}  // namespace velmora
