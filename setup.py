"""The build of the Python module toktxt (python/toktxt).

The library and front/ (the tool's words) are compiled from the same source lists as CMake reads
(cmake/core_sources.txt, cmake/front_sources.txt), with the C interface
(bindings/toktxt_c.cpp), into one shared library, toktxt/_library*.so. It holds no Python code:
python/toktxt/_native.py loads it with ctypes, so that the build needs only a C++20 compiler and
setuptools, and the same build serves every Python 3 version.
"""

import os
import re
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version() -> str:
    """The version of project() in CMakeLists.txt, the project's one home of it."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(toktxt VERSION (\S+)", text).group(1)


def listed_sources(*lists: str) -> list:
    sources = []
    for name in lists:
        for line in (ROOT / "cmake" / name).read_text(encoding="utf-8").splitlines():
            if line and not line.startswith("#"):
                sources.append(line)
    return sources


class BuildLibrary(build_ext):
    """build_ext for a shared library that is no extension module: its sources compiled side by
    side (one job a processor this process may run on), and the C interface exported in place of
    an init function."""

    def build_extension(self, ext):
        compile_one = self.compiler.compile

        def compile_side_by_side(sources, **options):
            jobs = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else None
            with ThreadPoolExecutor(jobs or os.cpu_count() or 1) as pool:
                objects = pool.map(lambda source: compile_one([source], **options), sources)
            return [made for made_of_one in objects for made in made_of_one]

        self.compiler.compile = compile_side_by_side
        try:
            super().build_extension(ext)
        finally:
            del self.compiler.compile

    def get_export_symbols(self, ext):
        header = (ROOT / "bindings" / "toktxt_c.h").read_text(encoding="utf-8")
        return re.findall(r"TOKTXT_C_API [^(]*?\b(toktxt_\w+)\(", header)


compile_args = ["-std=c++20", "-O2", "-g0", "-fvisibility=hidden", "-fvisibility-inlines-hidden"]
compile_args += ["-Wall", "-Wextra", "-Wconversion", "-Wsign-conversion", "-Wshadow"]
libraries = []
if sys.platform == "darwin":
    libraries.append("iconv")  # the system's code pages; glibc has iconv in the C library

library = Extension(
    "toktxt._library",
    sources=["bindings/toktxt_c.cpp"] + listed_sources("core_sources.txt", "front_sources.txt"),
    include_dirs=[".", "include"],
    define_macros=[("TOKTXT_VERSION", '"%s"' % project_version())],
    extra_compile_args=compile_args,
    libraries=libraries,
    language="c++",
)

setup(
    version=project_version(),
    packages=["toktxt"],
    package_dir={"": "python"},
    package_data={"toktxt": ["py.typed"]},
    ext_modules=[library],
    cmdclass={"build_ext": BuildLibrary},
    # The build's files go beside the CMake builds (build*/, ignored by git), not into build/.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
    zip_safe=False,
)
