"""Build of the Python package cohencell (see pyproject.toml).

scikit-build configures the whole CMake project one folder up with
-DCOHENCELL_PYTHON=ON, builds only the extension and the engine it links,
and installs the extension into the package through the target
install-python; setuptools adds the pure-Python files of cohencell/.
The interpreter running pip is the one the module is built for.
"""

import pathlib
import re

from skbuild import setup

here = pathlib.Path(__file__).resolve().parent
project = (here.parent / "CMakeLists.txt").read_text(encoding="utf-8")
version = re.search(r"project\(cohencell VERSION ([0-9.]+)", project).group(1)

setup(
    name="cohencell",
    version=version,
    description="Refinement of unit-cell dimensions from indexed powder-diffraction lines by Cohen's method",
    license="BSD-3-Clause",
    packages=["cohencell"],
    python_requires=">=3.8",
    install_requires=["numpy"],
    cmake_source_dir="..",
    cmake_install_target="install-python",
    cmake_args=["-DCOHENCELL_PYTHON=ON", "-DBUILD_TESTING=OFF", "-DCOHENCELL_STATIC=OFF"],
)
