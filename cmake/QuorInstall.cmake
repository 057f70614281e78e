# Installs the libraries, their headers, one CMake package with both the
# writer and the reader, and a pkg-config file for each.
include(CMakePackageConfigHelpers)

install(TARGETS YoltSupport QuorIR QuorBytecodeWriter QuorBytecodeReader
  EXPORT QuorBytecodeWriterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(DIRECTORY public/quor DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(DIRECTORY host/support/yolt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
# The IR's storage details and the parser's own pieces stay out of the tree;
# of the parser only its entry points are installed.
install(DIRECTORY host/ir/quor DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h"
  PATTERN "detail" EXCLUDE
  PATTERN "Parser" EXCLUDE)
install(FILES host/ir/quor/Parser/Parser.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quor/Parser)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/QuorBytecodeWriter)
install(EXPORT QuorBytecodeWriterTargets NAMESPACE Quor:: DESTINATION ${config_dir})
configure_package_config_file(cmake/QuorBytecodeWriterConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuorBytecodeWriterConfig.cmake
  INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuorBytecodeWriterConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuorBytecodeWriterConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/QuorBytecodeWriterConfigVersion.cmake
  DESTINATION ${config_dir})

file(RELATIVE_PATH QUOR_PC_INCLUDE_REL ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
  ${CMAKE_INSTALL_FULL_INCLUDEDIR})
foreach(library QuorBytecodeWriter QuorBytecodeReader)
  configure_file(cmake/${library}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${library}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${library}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
