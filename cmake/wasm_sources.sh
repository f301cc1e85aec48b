# Sourced by web/build.sh and npm/build.sh: wasm_sources ROOT prints, one a line, the sources of
# the library and front/ for a WebAssembly build, from the lists that CMake reads
# (cmake/*_sources.txt). Such a build has no system conversion of code pages (the C library's iconv
# would bring its tables of every character set, most of the module's size):
# codepages/system_code_page_none.cpp stands in for iconv's, as CMake takes Windows' in its place
# on Windows.
wasm_sources() {
  local root=$1 source
  while read -r source; do
    if [ "$source" = codepages/system_code_page_iconv.cpp ]; then
      source=codepages/system_code_page_none.cpp
    fi
    echo "$root/$source"
  done < <(grep -hv '^#' "$root/cmake/core_sources.txt" "$root/cmake/front_sources.txt")
}
