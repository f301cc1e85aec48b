# Installs the library for other programs: libtoktxt.a, the headers of include/toktxt, a CMake
# package (find_package(toktxt) gives toktxt::toktxt) and a pkg-config file (toktxt.pc).
include(CMakePackageConfigHelpers)

set(TOKTXT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/toktxt)

install(TARGETS toktxt_core EXPORT toktxtTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/toktxt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT toktxtTargets NAMESPACE toktxt:: DESTINATION ${TOKTXT_CMAKE_DIR})

configure_package_config_file(cmake/toktxtConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/toktxtConfig.cmake INSTALL_DESTINATION ${TOKTXT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/toktxtConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/toktxtConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/toktxtConfigVersion.cmake
        DESTINATION ${TOKTXT_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so it holds wherever the install goes
# (cmake --install --prefix). The library is static, so the libraries it needs are in Libs; iconv
# is named only where it is a library of its own (never on Windows, which converts without it).
set(TOKTXT_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TOKTXT_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${TOKTXT_PC_DIR}
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TOKTXT_PC_TO_PREFIX "${TOKTXT_PC_TO_PREFIX}")
set(TOKTXT_PC_LIBS "-L\${libdir} -ltoktxt")
if(NOT WIN32 AND NOT Iconv_IS_BUILT_IN)
  string(APPEND TOKTXT_PC_LIBS " -liconv")
endif()
configure_file(cmake/toktxt.pc.in ${CMAKE_CURRENT_BINARY_DIR}/toktxt.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/toktxt.pc DESTINATION ${TOKTXT_PC_DIR})
