# The WebAssembly modules, built with emscripten (emcmake cmake) over the library and front/, the
# targets toktxt_core and toktxt_front: the page's (toktxt_page: web/toktxt_wasm.cpp) and the npm
# package's (toktxt_npm: bindings/toktxt_c.cpp, its factory an ES module), each the module
# toktxt.wasm and its factory toktxt.js in a folder of the target's name. Included by
# CMakeLists.txt under emscripten, which there takes codepages/system_code_page_none.cpp for the
# system's code pages and builds neither the tool nor the tests. web/build.sh and npm/build.sh
# build them through cmake/wasm_build.sh, once with TOKTXT_WASM_SIMD and once without.
#
# Each factory is handed the module's bytes (wasmBinary) by the JavaScript over it (toktxt_api.js,
# npm/index.js), so it never fetches nor reads a file, and the module's file name inside it,
# toktxt.wasm, the module without SIMD beside it, is never used: the two builds' factories are the
# same.

# With wasm SIMD: emscripten maps the SSE2 intrinsics of the 16-byte kernels onto SIMD
# instructions. Without, for browsers that have no SIMD.
option(TOKTXT_WASM_SIMD "Build the WebAssembly modules with wasm SIMD" OFF)

# -O2 alone (the build type's flags): the modules keep their asserts, and -O3 makes them larger
# for no speed the page measures.
set(CMAKE_CXX_FLAGS_RELEASE -O2)
# C++ exceptions are thrown and caught (emscripten's default is to abort at a throw); Debian's
# emscripten 3.1.6 needs std::bit_cast from web/compat.h.
set(toktxt_wasm_options -fexceptions)
if(TOKTXT_WASM_SIMD)
  list(APPEND toktxt_wasm_options -msimd128 -msse2)
endif()
foreach(target IN ITEMS toktxt_core toktxt_front)
  target_compile_options(${target} PRIVATE ${toktxt_wasm_options}
                         "SHELL:-include ${PROJECT_SOURCE_DIR}/web/compat.h")
endforeach()

# toktxt_wasm_module(TARGET BINDING [LINK_OPTION...]): the module of the C functions that BINDING
# exports (EMSCRIPTEN_KEEPALIVE), with the module's memory and its allocator for the JavaScript
# over it, and its factory createToktxtModule, in TARGET/toktxt.wasm and TARGET/toktxt.js. The
# factory reads nothing of the object it is given but wasmBinary.
function(toktxt_wasm_module target binding)
  add_executable(${target} ${binding})
  target_link_libraries(${target} PRIVATE toktxt_front)
  target_compile_options(${target} PRIVATE ${toktxt_wasm_options}
                         "SHELL:-include ${PROJECT_SOURCE_DIR}/web/compat.h")
  target_link_options(${target} PRIVATE ${toktxt_wasm_options} -sMODULARIZE=1
                      -sEXPORT_NAME=createToktxtModule -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1
                      -sEXPORTED_FUNCTIONS=_malloc,_free -sEXPORTED_RUNTIME_METHODS=HEAPU8
                      -sINCOMING_MODULE_JS_API=wasmBinary ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME toktxt SUFFIX .js
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target})
endfunction()

toktxt_wasm_module(toktxt_page web/toktxt_wasm.cpp -sENVIRONMENT=web)
toktxt_wasm_module(toktxt_npm bindings/toktxt_c.cpp -sEXPORT_ES6=1 -sENVIRONMENT=web,worker)
