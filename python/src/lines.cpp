// cohencell.generate_lines: the engine's line generator (every allowed h k l
// of a cell up to a largest 2-theta, one line per distinct d), for
// simulations and for checking an indexing.
#include <pybind11/numpy.h>

#include "binding.hpp"
#include "cohencell/lines.hpp"

namespace cohencell::python {

namespace {

// Generates the lines of a cell and returns them as a dict of numpy arrays. Arguments are
// converted and checked first under the GIL, the engine then runs without it, and a failure it
// throws is carried out of that block as text and raised as an InputError. The arrays come from
// one vector through column, so index i is the same line in each.
template <typename T, typename Field>
py::array_t<T> column(const std::vector<CalculatedLine>& lines, Field field) {
    py::array_t<T> array(static_cast<py::ssize_t>(lines.size()));
    auto out = array.template mutable_unchecked<1>();
    for (std::size_t i = 0; i < lines.size(); ++i) out(static_cast<py::ssize_t>(i)) = static_cast<T>(field(lines[i]));
    return array;
}

py::dict generate(py::object cellArgument, py::object wavelength, py::object maxTwoTheta, py::object lattice,
                  py::object crystalSystem) {
    LineSettings settings;
    settings.cell = cellOf(cellArgument, "cell");
    // The ties are applied after cellOf, so all six numbers must be given even when the system
    // overrides some. A tetragonal cell given with a = 4 and b = 5 is generated with b = 4.
    if (!crystalSystem.is_none()) {
        const std::int32_t code = integerOf(crystalSystem, "crystal_system");
        const std::optional<CrystalSystem> system = crystalSystemFromCode(code);
        if (!system) raiseInput("crystal_system must be 1 to 8, got " + std::to_string(code));
        settings.cell = constrainedCell(settings.cell, *system);
    }
    settings.wavelength = finiteRealOf(wavelength, "wavelength");
    const double limit = finiteRealOf(maxTwoTheta, "max_two_theta");
    // The type is tested before the cast, which would let bytes through as text.
    if (!PyUnicode_Check(lattice.ptr())) throw py::type_error("lattice must be one of 'P', 'A', 'B', 'C', 'I', 'F', 'R'");
    const std::optional<Centring> centring = centringFromLetter(lattice.cast<std::string>());
    if (!centring) throw py::value_error("lattice must be one of P A B C I F R, got " + std::string(py::repr(lattice)));
    settings.centring = *centring;

    std::vector<CalculatedLine> lines;
    // Holds the message across the end of the block: raiseInput needs the GIL, and the exception
    // caught below is gone once its handler ends.
    std::string failure;
    {
        py::gil_scoped_release released;
        const EngineCall call;
        // Just this exception type is translated. Another one would leave the block by unwinding,
        // which restores the environment and then retakes the GIL before pybind11 sees it.
        try {
            lines = generateLinesToTwoTheta(settings, limit);
        } catch (const LineGenerationError& e) {
            failure = e.what();
        }
    }
    if (!failure.empty()) raiseInput(failure);
    // When no line was generated, the dict still has all its keys, each with an array of length 0.
    py::dict out;
    out["h"] = column<std::int32_t>(lines, [](const CalculatedLine& x) { return x.hkl.h; });
    out["k"] = column<std::int32_t>(lines, [](const CalculatedLine& x) { return x.hkl.k; });
    out["l"] = column<std::int32_t>(lines, [](const CalculatedLine& x) { return x.hkl.l; });
    out["q"] = column<double>(lines, [](const CalculatedLine& x) { return x.q; });
    out["d"] = column<double>(lines, [](const CalculatedLine& x) { return x.d; });
    out["two_theta"] = column<double>(lines, [](const CalculatedLine& x) { return x.twoTheta; });
    out["multiplicity"] = column<std::int32_t>(lines, [](const CalculatedLine& x) { return x.multiplicity; });
    return out;
}

}  // namespace

void bindLines(py::module_& m) {
    // crystal_system defaults to None, which uses the cell exactly as given, without any ties.
    m.def("generate_lines", &generate, py::arg("cell"), py::arg("wavelength"), py::arg("max_two_theta"),
          py::arg("lattice") = "P", py::arg("crystal_system") = py::none(),
          "Every allowed line of the cell with 2-theta up to max_two_theta (degrees), by increasing 2-theta, one per "
          "distinct d, with the absences of the lattice centring; with crystal_system, the cell takes that system's "
          "ties first (b = a for tetragonal ...). Returns a dict of numpy arrays: h, k, l (the representative "
          "indices), q (1/A^2), d (A), two_theta (degrees), multiplicity.");
}

}  // namespace cohencell::python
