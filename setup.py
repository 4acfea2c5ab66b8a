"""Builds pidromes._pidromes with the project's own CMake, for the Python that runs this (pip's),
and puts it in the package of python/pidromes."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        print(f"pidromes: building the module for {sys.executable}", file=sys.stderr)
        subprocess.run(
            [
                "cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                "-DPIDROMES_PYTHON=ON", "-DPIDROMES_TESTS=OFF", "-DPIDROMES_BENCH=OFF",
                f"-DPython3_EXECUTABLE={sys.executable}",
            ],
            check=True,
        )
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "_pidromes"], check=True)
        built = build / "python" / "pidromes" / target.name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    package_dir={"": "python"},
    packages=["pidromes"],
    ext_modules=[CMakeExtension("pidromes._pidromes")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
